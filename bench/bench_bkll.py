"""B -> K l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bkll.cpp that Python reaches: the branching ratio
through the facade (a reload that keeps the T_P grid and the bin integrals),
the same after set_param of the correction a_1 (the bin integrated again),
every observable of one lepton for one bin, grid fills at 1, 2 and 4
threads (a new Lambda_h each time, so that no kept grid matches), and the
branching ratio after set_param of a0 of f+ (a new value each time, as in a
Monte Carlo draw).

    PYTHONPATH=<repo>/build/python taskset -c 3 python <repo>/bench/bench_bkll.py
"""
from pytolvarin import common, observable
from rare_decay_bench import PT, best_of, binned, every_observable, grid_refills, report, set_param_then_rate, start

BIN = (1.1, 6.0)


def main():
    rate = binned("dBR_dq2_B+__K+_mu_mu", BIN)
    facade = start(rate)

    t = best_of(lambda: facade.compute_observable(rate), 50)
    report(f"(1) branching ratio through the facade, tables kept: {t * 1e6:.0f} us")

    set_then_rate = set_param_then_rate(facade, rate, "B_K", (18, 1, 1), [1e-9 * k for k in range(1, 100000)])
    t = best_of(set_then_rate, 20)
    report(f"(3) set_param B_K 18_1_1 then the branching ratio: {t * 1e6:.0f} us")

    a0 = facade.get_param("B_K", common.LhaID(3, 1, 0), PT.DECAY)
    after_a0 = set_param_then_rate(facade, rate, "B_K", (3, 1, 0), [a0 * (1.0 + 1e-7 * k) for k in range(1, 100000)])
    t = best_of(after_a0, 20)
    facade.set_param("B_K", common.LhaID(3, 1, 0), a0, PT.DECAY)
    report(f"(5) set_param of a0 of f+ (B_K 3_1_0) then the branching ratio: {t * 1e6:.0f} us")

    every = every_observable(binned(name, BIN) for name in (
        "dGamma_dq2_B+__K+_mu_mu", "dBR_dq2_B+__K+_mu_mu", "A_FB_B+__K+_mu_mu", "F_H_B+__K+_mu_mu"))
    t = best_of(every.compute_all, 10)
    report(f"(2) every observable of B+ -> K+ mu mu in one bin: {t * 1e6:.0f} us")

    for threads, refill in grid_refills(facade, rate, common.Decays.B__K_l_l, observable.BKllConfig, "B_K", (14,), 0.5):
        t = best_of(refill, 1, repeat=3)
        report(f"(4) grid fill and reload at {threads} thread(s): {t * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
