"""B -> Xs l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bxsll.cpp that Python reaches: a cold first
computation, the branching ratio of the bin [1, 6] GeV² through the facade
once loaded (every input read again, the tables kept), its forward-backward
asymmetry, and the rate after set_param of the hadronic scale (the tables
computed again).

    PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bxsll.py"""
import pathlib
import sys
import time
import timeit

from pytolvarin import common, core, observable

QO, PT = common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent
BIN = (1.0, 6.0)


def binned(name):
    return common.BinnedObservableId(common.ObservableMapper.id_of(name), BIN)


def best_of(call, number, repeat=5):
    return min(timeit.repeat(call, number=number, repeat=repeat)) / number


def main():
    started = time.perf_counter()
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    rate, asymmetry = binned("BR_B__Xs_mu_mu"), binned("A_FB_B__Xs_mu_mu")
    facade = observable.ObservableInterface()
    facade.add_observable(rate, QO.NNLO)
    facade.add_observable(asymmetry, QO.NNLO)
    br = facade.compute_observable(rate).value
    print(f"cold first computation (init, groups, tables): {time.perf_counter() - started:.2f} s", file=sys.stderr)

    t = best_of(lambda: facade.compute_observable(rate), 50)
    print(f"BR_B__Xs_mu_mu [1, 6] once loaded: {t * 1e6:.0f} us (value {br:.4g})", file=sys.stderr)

    afb = facade.compute_observable(asymmetry).value
    t = best_of(lambda: facade.compute_observable(asymmetry), 5)
    print(f"A_FB_B__Xs_mu_mu [1, 6] once loaded: {t * 1e3:.2f} ms (value {afb:.4g}, "
          f"normalised {afb / br:.4g})", file=sys.stderr)

    mu_b = facade.get_param("B_SCALE", common.LhaID(1), PT.WILSON)
    shifts = iter(range(1, 100000))
    def new_scale_then_rate():
        facade.set_param("B_SCALE", common.LhaID(1), mu_b + 1e-9 * next(shifts), PT.WILSON)
        facade.compute_observable(rate)
    t = best_of(new_scale_then_rate, 3)
    print(f"set_param B_SCALE then the rate (tables computed again): {t * 1e3:.1f} ms", file=sys.stderr)


if __name__ == "__main__":
    main()
