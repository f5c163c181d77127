"""The statistics facade from Python on BR(Bs -> mu mu) at NNLO, with the
new-physics C10 of an FLHA card's FWCOEF block as the fit parameter:
facade construction, compute_uncertainties with 1,000 draws on 1, 2 and 4
workers in alternating rounds (the speed-up against linear, of the best
times and round by round, and the CPU time of all threads: near the
1-worker one when the workers neither wait for nor slow down one another;
bench_statistic's BM_ArithmeticOnWorkers gives the machine's own ceiling),
the chi-square compute_MLE of C10 with 100 MC draws, and the chi-square
compute_MLE of (C9, C10) with 100 MC draws on 1, 4 and 8 workers against
ten of LHCb's shipped binned B0 -> K*0 mu mu measurements (F_L, S_5 and
A_FB in [1.1, 2.5], [2.5, 4] and [4, 6] GeV^2, S_4 in [4, 6]), and the
profiled compute_MLE of (C9, C10) against the same ten.
Runs in a temporary directory (the facade rewrites covariance.csv in the
working directory).

    PYTHONPATH=build/python python bench/bench_statistic.py > /dev/null

(the figures go to standard error)"""
import os
import sys
import tempfile
import time

from pytolvarin import common, observable, statistic as st

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
from shipped_card import init_with_wilson_input  # noqa: E402

C10_CODE = common.LhaID(3051313, 4137, 0, 1)
C9_CODE = common.LhaID(3051313, 4133, 0, 1)
LOW_BINS = ((1.1, 2.5), (2.5, 4.0), (4.0, 6.0))
ROUNDS = 7


def best_of(call, repeat):
    return timed(call, repeat)[0]


def timed(call, repeat):
    """The best wall time of `repeat` calls and the process CPU time (all
    threads) of that call."""
    best = None
    for _ in range(repeat):
        wall, cpu = time.perf_counter(), time.process_time()
        call()
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        if best is None or wall < best[0]:
            best = (wall, cpu)
    return best


def config(draws, threads):
    c = st.StatisticConfig()
    c.print_mc_progress = False
    c.MC_draws = draws
    c.MC_threads = threads
    return c


def main():
    work = tempfile.mkdtemp(prefix="tolvarin_bench_statistic_")
    os.chdir(work)
    init_with_wilson_input(work, ["   03051313   4137   00   1   0.0", "   03051313   4133   00   1   0.0"], lha_spectrum=True)
    oi = observable.ObservableInterface()
    oi.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
    oi.compute_all()
    c10 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), C10_CODE)

    construction = best_of(lambda: st.StatisticInterface(config(100, 1), oi), 5)
    print(f"facade construction: {construction * 1e3:.1f} ms", file=sys.stderr)
    # The counts take turns, round after round: the speed of a shared machine
    # drifts within minutes, and best times taken minutes apart would set a
    # fast moment against a slow one.
    facades = {threads: st.StatisticInterface(config(1000, threads), oi) for threads in (1, 2, 4)}
    rounds = {threads: [] for threads in facades}
    for _ in range(ROUNDS):
        for threads, facade in facades.items():
            rounds[threads].append(timed(facade.compute_uncertainties, 1))
    draws = {threads: min(wall for wall, _ in runs) for threads, runs in rounds.items()}
    for threads, runs in rounds.items():
        wall, cpu = min(runs)
        print(f"compute_uncertainties, 1000 draws, {threads} thread(s): {wall:.3f} s "
              f"(CPU of all threads {cpu:.3f} s, load average {os.getloadavg()[0]:.2f})", file=sys.stderr)
    for threads in (2, 4):
        per_round = sorted(one[0] / many[0] / threads for one, many in zip(rounds[1], rounds[threads]))
        print(f"speed-up on {threads} threads: {draws[1] / draws[threads]:.2f} "
              f"(fraction of linear {draws[1] / draws[threads] / threads:.2f} of the best times; "
              f"round by round {per_round[0]:.2f} to {per_round[-1]:.2f}, "
              f"median {per_round[len(per_round) // 2]:.2f})", file=sys.stderr)
    facade = st.StatisticInterface(config(100, 1), oi)
    fit = best_of(lambda: facade.compute_MLE([c10]), 3)
    print(f"chi-square compute_MLE of C10, 100 MC draws: {fit:.3f} s", file=sys.stderr)

    c9 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), C9_CODE)
    rare = observable.ObservableInterface()
    mapper = common.ObservableMapper
    bins = [(O.F_L_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + [(O.S_5_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + \
        [(O.A_FB_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + [(O.S_4_B0__KSTAR0_MU_MU, (4.0, 6.0))]
    for obs, b in bins:
        rare.add_observable(common.BinnedObservableId(mapper.to_id(obs), b), QO.NLO, True)
    rare.compute_all()
    # The draws and the sensitivity probes of this fit each fill the
    # B -> K* l l grid cold (about 190 fills), so its time falls with the
    # workers; one worker is timed once, it takes seconds.
    for threads, repeat in ((1, 1), (4, 3), (8, 3)):
        facade = st.StatisticInterface(config(100, threads), rare)
        facade.select_experiment("LHCb")
        fit = best_of(lambda: facade.compute_MLE([c9, c10]), repeat)
        print(f"chi-square compute_MLE of (C9, C10) against {len(bins)} LHCb binned measurements, "
              f"100 MC draws, {threads} worker(s): {fit:.3f} s", file=sys.stderr)
    # The same fit with the nuisances profiled, on the default settings: one
    # run, minutes long (the errors come from the profile itself where flat
    # nuisances leave Minuit's covariance forced positive-definite).
    profiled = config(100, 1)
    profiled.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
    facade = st.StatisticInterface(profiled, rare)
    facade.select_experiment("LHCb")
    start = time.perf_counter()
    result = facade.compute_MLE([c9, c10])
    print(f"profiled compute_MLE of (C9, C10) against {len(bins)} LHCb binned measurements, "
          f"{len(result.eta_hat)} nuisances: {time.perf_counter() - start:.1f} s, {result!r}", file=sys.stderr)


if __name__ == "__main__":
    main()
