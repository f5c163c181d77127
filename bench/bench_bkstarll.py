"""B -> K* l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bkstarll.cpp that Python reaches: the binned rate
through the facade (a reload of the decay that keeps its q² grid), the same
after set_param of a power-correction magnitude, every binned kind of one
channel for one bin, grid fills at 1, 2 and 4 threads (a new hadronic-scale
input each time, so that no kept grid matches; medians of refills taken in
turns) and a cold first computation.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bkstarll.py

(The decay writes its angular table into the working directory whenever a
load changes its text.)"""
import statistics
import time

from pytolvarin import common, observable
from rare_decay_bench import PT, best_of, binned, every_observable, report, set_param_then_rate, start

BIN = (1.1, 6.0)
REFILLS = 30


def main():
    rate = binned("dBR_dq2_B0__K*0_mu_mu", BIN)
    facade = start(rate)

    t = best_of(lambda: facade.compute_observable(rate), 20)
    report(f"binned rate through the facade, grid kept: {t * 1e3:.2f} ms")

    set_then_rate = set_param_then_rate(facade, rate, "B_Ks", (18, 1, 1), [0.01, 0.0] * 1000)
    t = best_of(set_then_rate, 20)
    report(f"set_param B_Ks 18_1_1 then the rate: {t * 1e3:.2f} ms")

    # The zero of A_FB (278) has no bin.
    kinds = every_observable(binned(str(common.ObservableMapper.to_id(common.Observables(value))), BIN)
                             for value in range(274, 333) if value != 278)
    t = best_of(kinds.compute_all, 3)
    report(f"every binned kind of B0 -> K*0 mu mu (one load): {t * 1e3:.2f} ms")

    # One facade per thread count, refilled in turns (1, 2, 4, 1, 2, 4, ...):
    # a swing of the machine's speed then reaches every count alike, and the
    # median of many refills is not one lucky or unlucky run.
    facades = {}
    for threads in (1, 2, 4):
        cfg = observable.BKstarllConfig()
        cfg.charge = observable.BKstarllConfig.BCharge.B_0
        cfg.n_threads = threads
        made = observable.ObservableInterface()
        made.add_observable(rate, common.QCDOrder.NNLO)
        made.set_decay_config(common.Decays.B__Kstar_l_l, cfg)
        made.compute_observable(rate)
        facades[threads] = made
    wall = {threads: [] for threads in facades}
    cpu = {threads: [] for threads in facades}
    step = 0
    for _ in range(REFILLS):
        for threads, made in facades.items():
            # A value of no other fill: no kept grid matches.
            step += 1
            made.set_param("B_Ks", common.LhaID(14), 0.5 + 1e-6 * step, PT.DECAY)
            wall_before, cpu_before = time.perf_counter(), time.process_time()
            made.compute_observable(rate)
            wall[threads].append(time.perf_counter() - wall_before)
            # The CPU of every thread of the process: what the threads cost
            # beyond the serial refill.
            cpu[threads].append(time.process_time() - cpu_before)
    serial = statistics.median(wall[1])
    for threads in facades:
        t = statistics.median(wall[threads])
        report(f"grid fill and reload at {threads} thread(s): {t * 1e3:.1f} ms "
               f"(process CPU {statistics.median(cpu[threads]) * 1e3:.1f} ms, "
               f"{serial / (threads * t):.2f} of linear), median of {REFILLS}")


if __name__ == "__main__":
    main()
