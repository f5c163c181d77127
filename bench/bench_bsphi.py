"""Bs -> phi l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bsphi.cpp that Python reaches: the binned rate through
the facade (a reload of the decay that keeps its q² grid), the same after
set_param of a power-correction parameter, every observable of the muons for
one bin, and grid fills at 1, 2 and 4 threads (a new end of the grid each
time, so that no kept grid matches).

    PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bsphi.py
"""
import os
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
    # CPU time of this process (its worker threads included): the machine may
    # be shared, and wall time would count the other users' load. The grid
    # rows give the wall time beside it, the time their threads save.
    return min(timeit.repeat(call, number=number, repeat=repeat, timer=time.process_time)) / number


def main():
    started = time.perf_counter()
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    rate = binned("dBR_dq2_Bs__phi_mu_mu")
    facade = observable.ObservableInterface()
    facade.add_observable(rate, QO.NNLO)
    facade.compute_observable(rate)
    print(f"cold first computation (init, groups, grid): {time.perf_counter() - started:.2f} s", file=sys.stderr)

    t = best_of(lambda: facade.compute_observable(rate), 20)
    print(f"binned rate through the facade, grid kept: {t * 1e6:.0f} us", file=sys.stderr)

    shifts = iter([0.01, 0.0] * 1000)
    def set_then_rate():
        facade.set_param("B_phi", common.LhaID(18, 1, 1), next(shifts), PT.DECAY)
        facade.compute_observable(rate)
    t = best_of(set_then_rate, 20)
    print(f"set_param B_phi 18_1_1 then the rate: {t * 1e6:.0f} us", file=sys.stderr)

    kinds = observable.ObservableInterface()
    for value in range(418, 442):
        kinds.add_observable(binned(str(common.ObservableMapper.to_id(O(value)))), QO.NNLO)
    kinds.compute_all()
    t = best_of(kinds.compute_all, 3)
    print(f"every observable of Bs -> phi mu mu (one load each): {t * 1e3:.2f} ms", file=sys.stderr)

    load = os.getloadavg()[0]
    print(f"(load average {load:.2f}, {len(os.sched_getaffinity(0))} cores usable)", file=sys.stderr)
    for threads in (1, 2, 4):
        cfg = observable.BsPhiConfig()
        cfg.n_threads = threads
        facade.set_decay_config(common.Decays.Bs__phi_l_l, cfg)
        # Values of no other fill: no kept grid matches.
        end = iter([14.18 + 1e-6 * (100 * threads + k) for k in range(1, 100)])
        def refill():
            facade.set_param("B_phi", common.LhaID(15, 2), next(end), PT.DECAY)
            facade.compute_observable(rate)
        cpu = best_of(refill, 1, repeat=3)
        wall = min(timeit.repeat(refill, number=1, repeat=3))
        print(f"grid fill and reload at {threads} thread(s): {wall * 1e3:.0f} ms wall, {cpu * 1e3:.0f} ms CPU",
              file=sys.stderr)


if __name__ == "__main__":
    main()
