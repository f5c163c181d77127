"""B -> K* gamma and B -> Xs gamma from Python on the shipped Standard-Model
defaults, the measurements of bench_radiative.cpp: a cold first computation
of each, BR(B -> Xs gamma) after set_param of lambda_2 (B_Xs 6, the
spectrum integrals kept) and the isospin asymmetry after set_param of its
normalisation (B_Ks 16); then BR(B0 -> K*0 gamma) after set_param of a0 of
T1 (B_Ks 1_5_0, a new value each time as in a Monte Carlo draw), and the
first computation of BR(B -> K* gamma) in a process of its own, right after
init.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python python <repo>/bench/bench_radiative.py"""
import pathlib
import statistics
import subprocess
import sys
import time
import timeit

from pytolvarin import common, core, observable

QO, PT = common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent


def best_of(call, number, repeat=5):
    return min(timeit.repeat(call, number=number, repeat=repeat)) / number


def cold(name):
    obs = common.ObservableMapper.id_of(name)
    started = time.perf_counter()
    facade = observable.ObservableInterface()
    facade.add_observable(obs, QO.NNLO)
    facade.compute_observable(obs)
    print(f"cold first computation of {name}: {(time.perf_counter() - started) * 1e3:.1f} ms", file=sys.stderr)
    return facade, obs


def after_set_param(facade, obs, block, entry, values, label):
    cycle = iter(values * 10000)

    def step():
        facade.set_param(block, common.LhaID(entry), next(cycle), PT.DECAY)
        facade.compute_observable(obs)
    t = best_of(step, 200)
    print(f"{label}: {t * 1e6:.1f} us", file=sys.stderr)


def after_fresh_values(facade, obs, block, entry, label):
    central = facade.get_param(block, common.LhaID(*entry), PT.DECAY)
    steps = iter(range(1, 10 ** 6))

    def step():
        facade.set_param(block, common.LhaID(*entry), central * (1.0 + 1e-7 * next(steps)), PT.DECAY)
        facade.compute_observable(obs)
    t = best_of(step, 200)
    facade.set_param(block, common.LhaID(*entry), central, PT.DECAY)
    print(f"{label}: {t * 1e6:.1f} us", file=sys.stderr)


# Run in a process of its own: the first computation after init, with
# nothing computed before it.
COLD_CHILD = """
import sys, time
from pytolvarin import common, core, observable
core.TolvarinMaster().init(sys.argv[1])
obs = common.ObservableMapper.id_of(sys.argv[2])
started = time.perf_counter()
facade = observable.ObservableInterface()
facade.add_observable(obs, common.QCDOrder.NNLO)
facade.compute_observable(obs)
print(time.perf_counter() - started)
"""


def cold_in_own_process(name, runs=5):
    card = str(REPO / "assets" / "input_files" / "sm.slha")
    times = [float(subprocess.run([sys.executable, "-c", COLD_CHILD, card, name], check=True, capture_output=True,
                                  text=True).stdout.split()[-1]) for _ in range(runs)]
    print(f"first computation of {name} after init, own process: {statistics.median(times) * 1e3:.1f} ms "
          f"(median of {runs})", file=sys.stderr)


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    inclusive, br = cold("BR_B__Xs_gamma")
    asymmetry, ia = cold("IA_B0__K0*_gamma")
    after_set_param(inclusive, br, "B_Xs", 6, [0.13, 0.12], "BR_B__Xs_gamma after set_param B_Xs 6")
    after_set_param(asymmetry, ia, "B_Ks", 16, [0.32, 0.312055], "IA_B0__K0*_gamma after set_param B_Ks 16")
    neutral, br0 = cold("BR_B0__K0*_gamma")
    after_fresh_values(neutral, br0, "B_Ks", (1, 5, 0), "BR_B0__K0*_gamma after set_param B_Ks 1_5_0 (a0 of T1)")
    cold_in_own_process("BR_B__K*_gamma")


if __name__ == "__main__":
    main()
