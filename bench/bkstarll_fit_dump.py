"""The chi-square compute_MLE of (C9, C10) against the ten shipped LHCb
B0 -> K*0 mu mu measurements of bench_bkstarll_fit.cpp (100 Monte Carlo
draws), in hexfloat, once per number of workers given: p-hat, its standard
deviations and correlations and the minimum. Two runs that must agree bit for
bit (worker counts, or a change that should move no number) are compared with
diff:

    PYTHONPATH=<repo>/build/python python <repo>/bench/bkstarll_fit_dump.py 1 4 2>/dev/null \\
        | grep -E '^(workers|p_hat|correlation)' > fit.txt

(The run works in a temporary directory, where the decay writes its angular
table and the fit its covariance.csv.)"""
import os
import sys
import tempfile

from pytolvarin import common, observable, statistic

from shipped_card import init_with_wilson_input

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
C9 = common.LhaID(3051313, 4133, 0, 1)
C10 = common.LhaID(3051313, 4137, 0, 1)
LOW_BINS = ((1.1, 2.5), (2.5, 4.0), (4.0, 6.0))


def main(worker_counts):
    work = tempfile.mkdtemp(prefix="tolvarin_bkstarll_fit_dump_")
    os.chdir(work)
    init_with_wilson_input(work, ["   03051313   4137   00   1   0.0", "   03051313   4133   00   1   0.0"])
    facade = observable.ObservableInterface()
    mapper = common.ObservableMapper
    chosen = [(O.F_L_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + [(O.S_5_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + \
        [(O.A_FB_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + [(O.S_4_B0__KSTAR0_MU_MU, (4.0, 6.0))]
    for obs, b in chosen:
        facade.add_observable(common.BinnedObservableId(mapper.to_id(obs), b), QO.NLO, True)
    facade.compute_all()
    c9 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), C9)
    c10 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), C10)
    for workers in worker_counts:
        config = statistic.StatisticConfig()
        config.print_mc_progress = False
        config.MC_draws = 100
        config.MC_threads = workers
        fit = statistic.StatisticInterface(config, facade)
        fit.select_experiment("LHCb")
        result = fit.compute_MLE([c9, c10])
        print(f"workers {workers} fit_ok {result.fit_ok} ell_hat {float(result.ell_hat).hex()}")
        for key, value in sorted(result.p_hat.items(), key=lambda kv: str(kv[0])):
            print(f"p_hat {key} {float(value).hex()} std {float(result.p_hat_std[key]).hex()}")
        for key, row in sorted(result.p_correlations.items(), key=lambda kv: str(kv[0])):
            for other, value in sorted(row.items(), key=lambda kv: str(kv[0])):
                print(f"correlation {key} {other} {float(value).hex()}")


if __name__ == "__main__":
    main([int(n) for n in sys.argv[1:]])
