"""The statistics facade from Python on BR(Bs -> mu mu) at NNLO, with the
new-physics C10 of an FLHA card's FWCOEF block as the fit parameter:
facade construction, compute_uncertainties with 1,000 draws on 1 and 4
workers (the speed-up against linear), and the chi-square compute_MLE of
C10 with 100 MC draws. Runs in a temporary directory (the facade rewrites
covariance.csv in the working directory).

    PYTHONPATH=build/python python bench/bench_statistic.py > /dev/null

(the figures go to standard error)"""
import os
import pathlib
import sys
import tempfile
import time

from pytolvarin import common, core, observable, statistic as st

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent
C10_CODE = common.LhaID(3051313, 4137, 0, 1)


def best_of(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def config(draws, threads):
    c = st.StatisticConfig()
    c.print_mc_progress = False
    c.MC_draws = draws
    c.MC_threads = threads
    return c


def main():
    work = tempfile.mkdtemp(prefix="tolvarin_bench_statistic_")
    os.chdir(work)
    card = pathlib.Path(work) / "card.flha"
    card.write_text((REPO / "assets" / "input_files" / "sm.slha").read_text() +
                    "BLOCK FWCOEF Q= 160.0\n   03051313   4137   00   1   0.0\n")
    tolvarin = core.TolvarinConfig()
    flags = tolvarin.flags
    flags[core.ExternalFlag.IS_LHA_SPECTRUM] = True
    flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
    tolvarin.flags = flags
    core.TolvarinMaster().init(str(card), tolvarin)
    oi = observable.ObservableInterface()
    oi.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
    oi.compute_all()
    c10 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), C10_CODE)

    construction = best_of(lambda: st.StatisticInterface(config(100, 1), oi), 5)
    print(f"facade construction: {construction * 1e3:.1f} ms", file=sys.stderr)
    draws = {}
    for threads in (1, 4):
        facade = st.StatisticInterface(config(1000, threads), oi)
        draws[threads] = best_of(facade.compute_uncertainties, 3)
        print(f"compute_uncertainties, 1000 draws, {threads} thread(s): {draws[threads]:.3f} s", file=sys.stderr)
    print(f"speed-up on 4 threads: {draws[1] / draws[4]:.2f} (fraction of linear {draws[1] / draws[4] / 4:.2f})",
          file=sys.stderr)
    facade = st.StatisticInterface(config(100, 1), oi)
    fit = best_of(lambda: facade.compute_MLE([c10]), 3)
    print(f"chi-square compute_MLE of C10, 100 MC draws: {fit:.3f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
