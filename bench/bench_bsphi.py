"""Bs -> phi l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bsphi.cpp that Python reaches: the binned rate through
the facade (a reload of the decay that keeps its q² grid), the same after
set_param of a power-correction parameter, every observable of the muons for
one bin, and grid fills at 1, 2 and 4 threads (a new end of the grid each
time, so that no kept grid matches). Also the rate after set_param of the top
mass, a new value each time (CPU time of this process, median of 7 runs of 20
calls), which moves the Wilson coefficients the grid's kernels read.

    PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bsphi.py
"""
import os
import time
import timeit

from pytolvarin import common, observable
from rare_decay_bench import (PT, best_of, binned, every_observable, grid_refills, median_cpu, report,
                              set_param_then_rate, start)

BIN = (1.1, 6.0)


def cpu_best_of(call, number, repeat=5):
    # CPU time of this process (its worker threads included): the machine may
    # be shared, and wall time would count the other users' load. The grid
    # rows give the wall time beside it, the time their threads save.
    return best_of(call, number, repeat, timer=time.process_time)


def main():
    rate = binned("dBR_dq2_Bs__phi_mu_mu", BIN)
    facade = start(rate)

    t = cpu_best_of(lambda: facade.compute_observable(rate), 20)
    report(f"binned rate through the facade, grid kept: {t * 1e6:.0f} us")

    set_then_rate = set_param_then_rate(facade, rate, "B_phi", (18, 1, 1), [0.01, 0.0] * 1000)
    t = cpu_best_of(set_then_rate, 20)
    report(f"set_param B_phi 18_1_1 then the rate: {t * 1e6:.0f} us")

    kinds = every_observable(binned(str(common.ObservableMapper.to_id(common.Observables(value))), BIN)
                             for value in range(418, 442))
    t = cpu_best_of(kinds.compute_all, 3)
    report(f"every observable of Bs -> phi mu mu (one load each): {t * 1e3:.2f} ms")

    top = common.LhaID(6)
    m_t = facade.get_param("SMINPUTS", top, PT.SM)
    steps = iter(range(1, 1000000))

    def top_then_rate():
        facade.set_param("SMINPUTS", top, m_t * (1 + 1e-6 * next(steps)), PT.SM)
        facade.compute_observable(rate)

    t = median_cpu(top_then_rate, 20, repeat=7)
    facade.set_param("SMINPUTS", top, m_t, PT.SM)
    report(f"set_param of the top mass (a new value each time) then the rate: {t * 1e3:.3f} ms")

    load = os.getloadavg()[0]
    report(f"(load average {load:.2f}, {len(os.sched_getaffinity(0))} cores usable)")
    for threads, refill in grid_refills(facade, rate, common.Decays.Bs__phi_l_l, observable.BsPhiConfig, "B_phi",
                                        (15, 2), 14.18):
        cpu = cpu_best_of(refill, 1, repeat=3)
        wall = min(timeit.repeat(refill, number=1, repeat=3))
        report(f"grid fill and reload at {threads} thread(s): {wall * 1e3:.0f} ms wall, {cpu * 1e3:.0f} ms CPU")


if __name__ == "__main__":
    main()
