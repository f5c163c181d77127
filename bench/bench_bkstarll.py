"""B -> K* l l from Python on the shipped Standard-Model defaults, the
measurements of bench_bkstarll.cpp that Python reaches: the binned rate
through the facade (a reload of the decay that keeps its q² grid), the same
after set_param of a power-correction magnitude, every binned kind of one
channel for one bin, grid fills at 1, 2 and 4 threads (a new hadronic-scale
input each time, so that no kept grid matches; medians of refills taken in
turns) and a cold first computation. Also the rate after set_param of the
top mass and of a form-factor coefficient (a0 of V), a new value each time;
R_mu/e - 1 of B0 -> K*0 l l with nothing changed and after a0 of V; and
1,000 Monte Carlo draws of the rate over the shipped nuisances on one worker
(compute_uncertainties). CPU times of this process, medians.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bkstarll.py

(The decay writes its angular table into the working directory whenever a
load changes its text.)"""
import os
import statistics
import tempfile
import time

from pytolvarin import common, observable, statistic
from rare_decay_bench import PT, best_of, binned, every_observable, median_cpu, report, set_param_then_rate, start

BIN = (1.1, 6.0)
REFILLS = 30
TOP = ("SMINPUTS", common.LhaID(6), PT.SM)
A0_V = ("B_Ks", common.LhaID(1, 4, 0), PT.DECAY)


def moves_then(facade, observable_id, entry):
    """A call that sets `entry` to a value of no other call (a relative step
    of 1e-6 each time) and computes `observable_id` through the facade, and
    one that puts the entry back."""
    block, code, kind = entry
    original = facade.get_param(block, code, kind)
    step = [0]

    def call():
        step[0] += 1
        facade.set_param(block, code, original * (1 + 1e-6 * step[0]), kind)
        facade.compute_observable(observable_id)

    return call, lambda: facade.set_param(block, code, original, kind)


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

    for what, entry, number in (("the top mass", TOP, 20), ("a0 of V", A0_V, 200)):
        call, restore = moves_then(facade, rate, entry)
        t = median_cpu(call, number, repeat=7)
        restore()
        report(f"set_param of {what} (a new value each time) then the rate: {t * 1e3:.3f} ms")

    ratio_id = binned("R-1_B0__K*0_l_l", BIN)
    ratio = observable.ObservableInterface()
    ratio.add_observable(ratio_id, common.QCDOrder.NNLO)
    ratio.compute_observable(ratio_id)
    t = median_cpu(lambda: ratio.compute_observable(ratio_id), 200, repeat=7)
    report(f"R_mu/e - 1 of B0 -> K*0 l l, nothing changed: {t * 1e6:.1f} us")
    call, restore = moves_then(ratio, ratio_id, A0_V)
    t = median_cpu(call, 100, repeat=7)
    restore()
    report(f"R_mu/e - 1 of B0 -> K*0 l l after a0 of V: {t * 1e3:.3f} ms")

    # The statistics facade rewrites covariance.csv in the working directory.
    here = os.getcwd()
    os.chdir(tempfile.mkdtemp(prefix="tolvarin_bench_bkstarll_mc_"))
    config = statistic.StatisticConfig()
    config.print_mc_progress = False
    config.MC_draws = 1000
    config.MC_threads = 1
    drawn = observable.ObservableInterface()
    drawn.add_observable(rate, common.QCDOrder.NNLO, True)
    drawn.compute_all()
    uncertainties = statistic.StatisticInterface(config, drawn)
    start_cpu = time.process_time()
    uncertainties.compute_uncertainties()
    report(f"1,000 Monte Carlo draws of the rate over the shipped nuisances, one worker: "
           f"{time.process_time() - start_cpu:.2f} s")
    os.chdir(here)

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
