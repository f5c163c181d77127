"""Lambda_b -> Lambda l l from Python on the shipped Standard-Model defaults,
the measurements of bench_lblll.cpp that Python reaches: the branching
fraction in [15, 20] through the facade (a reload of the decay with one bin
integrated: alpha_Lambda gets a new value each time, so that no kept table
matches), the same with the tables kept, all seven muon observables of that
bin, and 40 bins at 1, 2 and 4 threads.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python python <repo>/bench/bench_lblll.py"""
import itertools
import pathlib
import sys
import time
import timeit

from pytolvarin import common, core, observable

QO, PT = common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent
BIN = (15.0, 20.0)


def binned(name, bin=BIN):
    return common.BinnedObservableId(common.ObservableMapper.id_of(name), bin)


def best_of(call, number, repeat=5):
    return min(timeit.repeat(call, number=number, repeat=repeat)) / number


def main():
    started = time.perf_counter()
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    branching = binned("dG_dq2_CPA_Lambda_b__Lambda_mu_mu")
    facade = observable.ObservableInterface()
    facade.add_observable(branching, QO.NNLO)
    facade.compute_observable(branching)
    print(f"cold first computation: {time.perf_counter() - started:.2f} s", file=sys.stderr)

    alphas = (0.75 + 1e-9 * k for k in itertools.count(1))
    def set_then_branching():
        facade.set_param("Lb_L", common.LhaID(8), next(alphas), PT.DECAY)
        facade.compute_observable(branching)
    t = best_of(set_then_branching, 200)
    print(f"set_param Lb_L 8 (new value) then dBR [15, 20]: {t * 1e6:.0f} us", file=sys.stderr)

    t = best_of(lambda: facade.compute_observable(branching), 200)
    print(f"dBR [15, 20] through the facade, tables kept: {t * 1e6:.0f} us", file=sys.stderr)

    names = ["dGamma_dq2", "dG_dq2_CPA", "A_FB_l", "A_FB_h", "A_FB_lh", "F_L", "F_T"]
    every = observable.ObservableInterface()
    ids = [binned(f"{name}_Lambda_b__Lambda_mu_mu") for name in names]
    for obs in ids:
        every.add_observable(obs, QO.NNLO)
    every.compute_all()
    t = best_of(every.compute_all, 50)
    print(f"all seven muon observables of [15, 20] (compute_all): {t * 1e6:.0f} us", file=sys.stderr)

    forty = observable.ObservableInterface()
    bins = [(0.1 + 0.5 * i, 0.6 + 0.5 * i) for i in range(40)]
    rates = [binned("dG_dq2_CPA_Lambda_b__Lambda_mu_mu", b) for b in bins]
    for obs in rates:
        forty.add_observable(obs, QO.NNLO)
    for threads in (1, 2, 4):
        cfg = observable.LbLllConfig()
        cfg.n_threads = threads
        forty.set_decay_config(common.Decays.Lambda_b__Lambda_l_l, cfg)
        def forty_bins():
            forty.set_param("Lb_L", common.LhaID(8), next(alphas), PT.DECAY)
            forty.compute_observable(rates[0])
        t = best_of(forty_bins, 5)
        print(f"40 bins integrated at {threads} thread(s): {t * 1e3:.2f} ms", file=sys.stderr)


if __name__ == "__main__":
    main()
