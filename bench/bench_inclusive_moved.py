"""The measurements of bench_inclusive_moved.cpp from Python, on the shipped
Standard-Model defaults: BR(B -> Xs mu mu) of the bin [1, 6] GeV² after a
set_param of the top mass (median CPU time of the process), and the first
computation of BR(B -> Xs gamma) and of BR(Bs -> mu mu), each on a new
facade in a process of its own right after init.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python taskset -c 3 python <repo>/bench/bench_inclusive_moved.py"""
import os
import pathlib
import statistics
import subprocess
import sys
import time

from pytolvarin import common, core, observable

QO, PT = common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent
CARD = str(REPO / "assets" / "input_files" / "sm.slha")


def xsll_after_top_mass(draws=300):
    core.TolvarinMaster().init(CARD)
    rate = common.BinnedObservableId(common.ObservableMapper.id_of("BR_B__Xs_mu_mu"), (1.0, 6.0))
    facade = observable.ObservableInterface()
    facade.add_observable(rate, QO.NNLO)
    facade.compute_observable(rate)
    top = common.LhaID(6)
    m_t = facade.get_param("SMINPUTS", top, PT.SM)
    times = []
    for i in range(draws):
        facade.set_param("SMINPUTS", top, m_t * (1 + 1e-4 * (i % 7 - 3)), PT.SM)
        t0 = time.process_time()
        facade.compute_observable(rate)
        times.append(time.process_time() - t0)
    facade.set_param("SMINPUTS", top, m_t, PT.SM)
    return statistics.median(times)


def cold(name):
    core.TolvarinMaster().init(CARD)
    obs = common.ObservableMapper.id_of(name)
    t0 = time.process_time()
    facade = observable.ObservableInterface()
    facade.add_observable(obs, QO.NNLO)
    facade.compute_observable(obs)
    return time.process_time() - t0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--cold":
        print(cold(sys.argv[2]))
        return
    print(f"BR_B__Xs_mu_mu [1, 6] after set_param of m_t: {xsll_after_top_mass() * 1e6:.0f} us", file=sys.stderr)
    for name in ("BR_B__Xs_gamma", "BRuntag_Bs__mu_mu"):
        runs = [float(subprocess.run([sys.executable, __file__, "--cold", name], check=True, capture_output=True,
                                     text=True, env=os.environ).stdout.split()[-1]) for _ in range(5)]
        print(f"first {name} after init (median of 5 processes): {statistics.median(runs) * 1e3:.2f} ms",
              file=sys.stderr)


if __name__ == "__main__":
    main()
