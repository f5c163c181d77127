"""B -> Xs l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bxsll.cpp that Python reaches: a cold first
computation, the branching ratio of the bin [1, 6] GeV² through the facade
once loaded (every input read again, the tables kept), its forward-backward
asymmetry, and the rate after set_param of the hadronic scale (the tables
computed again).

    PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bxsll.py"""
from pytolvarin import common
from rare_decay_bench import PT, best_of, binned, report, start

BIN = (1.0, 6.0)


def main():
    rate, asymmetry = binned("BR_B__Xs_mu_mu", BIN), binned("A_FB_B__Xs_mu_mu", BIN)
    facade = start(rate, asymmetry, kept="tables")
    br = facade.compute_observable(rate).value

    t = best_of(lambda: facade.compute_observable(rate), 50)
    report(f"BR_B__Xs_mu_mu [1, 6] once loaded: {t * 1e6:.0f} us (value {br:.4g})")

    afb = facade.compute_observable(asymmetry).value
    t = best_of(lambda: facade.compute_observable(asymmetry), 5)
    report(f"A_FB_B__Xs_mu_mu [1, 6] once loaded: {t * 1e3:.2f} ms (value {afb:.4g}, normalised {afb / br:.4g})")

    mu_b = facade.get_param("B_SCALE", common.LhaID(1), PT.WILSON)
    shifts = iter(range(1, 100000))
    def new_scale_then_rate():
        facade.set_param("B_SCALE", common.LhaID(1), mu_b + 1e-9 * next(shifts), PT.WILSON)
        facade.compute_observable(rate)
    t = best_of(new_scale_then_rate, 3)
    report(f"set_param B_SCALE then the rate (tables computed again): {t * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
