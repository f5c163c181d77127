"""B -> K l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bkll.cpp that Python reaches: the branching ratio
through the facade (a reload that keeps the T_P grid and the bin integrals),
the same after set_param of the correction a_1 (the bin integrated again),
every observable of one lepton for one bin, and grid fills at 1, 2 and 4
threads (a new Lambda_h each time, so that no kept grid matches).

    PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bkll.py
"""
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
    rate = binned("dBR_dq2_B+__K+_mu_mu")
    facade = observable.ObservableInterface()
    facade.add_observable(rate, QO.NNLO)
    facade.compute_observable(rate)
    print(f"cold first computation (init, groups, grid): {time.perf_counter() - started:.2f} s", file=sys.stderr)

    t = best_of(lambda: facade.compute_observable(rate), 50)
    print(f"(1) branching ratio through the facade, tables kept: {t * 1e6:.0f} us", file=sys.stderr)

    shifts = iter([1e-9 * k for k in range(1, 100000)])
    def set_then_rate():
        facade.set_param("B_K", common.LhaID(18, 1, 1), next(shifts), PT.DECAY)
        facade.compute_observable(rate)
    t = best_of(set_then_rate, 20)
    print(f"(3) set_param B_K 18_1_1 then the branching ratio: {t * 1e6:.0f} us", file=sys.stderr)

    every = observable.ObservableInterface()
    for name in ("dGamma_dq2_B+__K+_mu_mu", "dBR_dq2_B+__K+_mu_mu", "A_FB_B+__K+_mu_mu", "F_H_B+__K+_mu_mu"):
        every.add_observable(binned(name), QO.NNLO)
    every.compute_all()
    t = best_of(every.compute_all, 10)
    print(f"(2) every observable of B+ -> K+ mu mu in one bin: {t * 1e6:.0f} us", file=sys.stderr)

    for threads in (1, 2, 4):
        cfg = observable.BKllConfig()
        cfg.n_threads = threads
        facade.set_decay_config(common.Decays.B__K_l_l, cfg)
        scale = iter([0.5 + 1e-6 * (100 * threads + k) for k in range(1, 100)])
        def refill():
            facade.set_param("B_K", common.LhaID(14), next(scale), PT.DECAY)
            facade.compute_observable(rate)
        t = best_of(refill, 1, repeat=3)
        print(f"(4) grid fill and reload at {threads} thread(s): {t * 1e3:.1f} ms", file=sys.stderr)


if __name__ == "__main__":
    main()
