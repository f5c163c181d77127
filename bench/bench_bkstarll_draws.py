"""Monte Carlo propagation from Python on one B -> K* mu mu bin: the
statistics facade's compute_uncertainties of dBR/dq2(B0 -> K*0 mu mu) in
[1.1, 6] GeV^2 at NNLO over the shipped nuisances on one worker, the Python
twin of bench_statistic's BM_StatisticFacadeBKstarMuMuUncertainty (a row of
bench_bkstarll.py too, which prints no summary), alone and repeatable. Every
draw moves masses, couplings, scales, distribution-amplitude inputs and form
factors at once. The wall and CPU time of each run go to standard error with
the load average; the summary goes to standard output in hexfloat, beside
the library's start-up banner, so that two builds that must agree bit for
bit can be compared with cmp:

    cd $(mktemp -d)  # the facade writes covariance.csv, the decay its angular table
    PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bkstarll_draws.py [draws] [runs] \\
        | grep ' mu 0x' > summary.txt

(draws: 1000 by default; runs: 1 by default.)"""
import os
import sys
import time

from pytolvarin import common, core, observable, statistic as st

from rare_decay_bench import REPO, binned, report

QO = common.QCDOrder


def main(draws, runs):
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    facade = observable.ObservableInterface()
    facade.add_observable(binned("dBR_dq2_B0__K*0_mu_mu", (1.1, 6.0)), QO.NNLO, True)
    facade.compute_all()
    config = st.StatisticConfig()
    config.print_mc_progress = False
    config.MC_draws = draws
    config.MC_threads = 1
    statistic = st.StatisticInterface(config, facade)
    for _ in range(runs):
        wall, cpu = time.perf_counter(), time.process_time()
        summaries = statistic.compute_uncertainties()
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        report(f"compute_uncertainties of dBR/dq2(B0 -> K*0 mu mu) [1.1, 6], {draws} draws, 1 worker: "
               f"{wall:.3f} s (CPU {cpu:.3f} s, load average {os.getloadavg()[0]:.2f})")
    for key, s in sorted(summaries.items(), key=lambda kv: str(kv[0])):
        print(f"{key} mu {s.mu.hex()} sigma {s.sigma.hex()} sigma_p {s.sigma_p.hex()} sigma_m {s.sigma_m.hex()} "
              f"mode {s.mode.hex()} skew {s.skew.hex()}", flush=True)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 1000, int(sys.argv[2]) if len(sys.argv) > 2 else 1)
