"""B -> K* l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bkstarll.cpp that Python reaches: the binned rate
through the facade (a reload of the decay that keeps its q² grid), the same
after set_param of a power-correction magnitude, every binned kind of one
channel for one bin, grid fills at 1, 2 and 4 threads (a new hadronic-scale
input each time, so that no kept grid matches) and a cold first computation.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bkstarll.py

(The decay writes its angular table into the working directory whenever a
load changes its text.)"""
import pathlib
import sys
import time
import timeit

from pytolvarin import common, core, observable

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent
BIN = (1.1, 6.0)


def binned(name):
    return common.BinnedObservableId(common.ObservableMapper.id_of(name), BIN)


def best_of(call, number, repeat=5):
    return min(timeit.repeat(call, number=number, repeat=repeat)) / number


def main():
    started = time.perf_counter()
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    rate = binned("dBR_dq2_B0__K*0_mu_mu")
    facade = observable.ObservableInterface()
    facade.add_observable(rate, QO.NNLO)
    facade.compute_observable(rate)
    print(f"cold first computation (init, groups, grid): {time.perf_counter() - started:.2f} s", file=sys.stderr)

    t = best_of(lambda: facade.compute_observable(rate), 20)
    print(f"binned rate through the facade, grid kept: {t * 1e3:.2f} ms", file=sys.stderr)

    shifts = iter([0.01, 0.0] * 1000)
    def set_then_rate():
        facade.set_param("B_Ks", common.LhaID(18, 1, 1), next(shifts), PT.DECAY)
        facade.compute_observable(rate)
    t = best_of(set_then_rate, 20)
    print(f"set_param B_Ks 18_1_1 then the rate: {t * 1e3:.2f} ms", file=sys.stderr)

    kinds = observable.ObservableInterface()
    ids = []
    for value in range(274, 333):
        if value == 278:  # the zero of A_FB has no bin
            continue
        name = str(common.ObservableMapper.to_id(O(value)))
        ids.append(binned(name))
        kinds.add_observable(ids[-1], QO.NNLO)
    kinds.compute_all()
    t = best_of(kinds.compute_all, 3)
    print(f"every binned kind of B0 -> K*0 mu mu (one load): {t * 1e3:.2f} ms", file=sys.stderr)

    for threads in (1, 2, 4):
        cfg = observable.BKstarllConfig()
        cfg.charge = observable.BKstarllConfig.BCharge.B_0
        cfg.n_threads = threads
        facade.set_decay_config(common.Decays.B__Kstar_l_l, cfg)
        # Values of no other fill: no kept grid matches.
        scale = iter([0.5 + 1e-6 * (100 * threads + k) for k in range(1, 100)])
        def refill():
            facade.set_param("B_Ks", common.LhaID(14), next(scale), PT.DECAY)
            facade.compute_observable(rate)
        cpu_before = time.process_time()
        t = best_of(refill, 1, repeat=3)
        # The CPU of every thread of the process, per refill: what the threads
        # cost beyond the serial refill.
        cpu = (time.process_time() - cpu_before) / 3
        print(f"grid fill and reload at {threads} thread(s): {t * 1e3:.0f} ms (process CPU {cpu * 1e3:.0f} ms)",
              file=sys.stderr)


if __name__ == "__main__":
    main()
