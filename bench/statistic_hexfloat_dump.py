"""The statistics facade's numbers on BR(Bs -> mu mu) at NNLO, in hexfloat,
for comparing two builds that must agree bit for bit: the nuisances it keeps
and their correlations, the Monte Carlo summaries on 1 and 4 workers (with
the Gaussian and the Student-t copula, a nuisance overridden to a flat
marginal), a sampling run's covariance and draws, the chi-square fits of C10
and of (C10, f_Bs) with a confidence contour and a likelihood scan around
the minimum, the profiled fit of C10, and likelihood scans of (C10, f_Bs)
around a prepared and a manual point with the scan's CSV file. The facades
print their [MC CONFIG], [FIT], [SCAN] and [DEBUG] summaries between the
lines of this script.

    PYTHONPATH=<repo>/build/python python <repo>/bench/statistic_hexfloat_dump.py 2>/dev/null \\
        | grep -v '^  LHA input' | sed 's/^\\[20[-0-9_]*\\] //' > statistic.txt

(The run works in a temporary directory, where the facade writes its
covariance.csv and the scan its CSV file; the grep drops the card's temporary
path, the sed the time stamps of the log lines.)"""
import hashlib
import os
import sys
import tempfile

from pytolvarin import common, observable, statistic as st

from shipped_card import init_with_wilson_input

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
C10 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), common.LhaID(3051313, 4137, 0, 1))
F_BS = common.ParamId(PT.FLAVOR, common.BlockName("FCONST"), common.LhaID(531, 1))


def say(*parts):
    # The facades write to the same standard output from C++: each line of
    # this script goes out before the next call can print.
    print(*parts, flush=True)


def hx(value):
    return float(value).hex()


def config(draws, threads, chatty=False):
    c = st.StatisticConfig()
    c.print_mc_progress = False
    c.MC_draws = draws
    c.MC_threads = threads
    c.print_mc_config = chatty
    c.print_fit_summary = chatty
    c.print_scan_summary = chatty
    c.print_cache_summary = chatty
    return c


def by_name(mapping):
    return sorted(mapping.items(), key=lambda kv: str(kv[0]))


def dump_summaries(label, summaries):
    for key, s in by_name(summaries):
        say(f"{label} {key} mu {hx(s.mu)} sigma {hx(s.sigma)} sigma_p {hx(s.sigma_p)} sigma_m {hx(s.sigma_m)} "
            f"mode {hx(s.mode)} skew {hx(s.skew)} symmetric {s.symmetric}")


def dump_fit(label, fit):
    say(f"{label} fit_ok {fit.fit_ok} status '{fit.status}' ell_hat {hx(fit.ell_hat)}")
    for key, value in by_name(fit.p_hat):
        say(f"{label} p_hat {key} {hx(value)} std {hx(fit.p_hat_std[key])}")
    for key, row in by_name(fit.p_correlations):
        for other, value in by_name(row):
            say(f"{label} correlation {key} {other} {hx(value)}")
    for key, value in by_name(fit.eta_hat):
        say(f"{label} eta_hat {key} {hx(value)}")


def dump_grid(label, grid):
    say(f"{label} centre {hx(grid.x_center)} {hx(grid.y_center)} nx {grid.nx} ny {grid.ny}")
    for p in grid.points:
        say(f"{label} point {hx(p.x)} {hx(p.y)} nll {hx(p.nll)} delta {hx(p.delta_nll)}")


def main():
    work = tempfile.mkdtemp(prefix="tolvarin_statistic_dump_")
    os.chdir(work)
    init_with_wilson_input(work, ["   03051313   4137   00   1   0.0", "   03051313   4133   00   1   0.0"],
                           lha_spectrum=True)
    oi = observable.ObservableInterface()
    oi.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
    oi.compute_all()

    facade = st.StatisticInterface(config(400, 1, chatty=True), oi)
    for key, value in by_name(facade.get_all_obss_deps()):
        say(f"nuisance {key} {hx(value)}")
    for key, row in by_name(facade.get_all_correlations()):
        say(f"nuisance correlations {key} " + " ".join(hx(v) for _, v in by_name(row)))
    for key, value in by_name(facade.get_obs_exp()):
        say(f"measurement {key} {hx(value)}")
    with open("covariance.csv") as f:
        say("covariance.csv sha256 " + hashlib.sha256(f.read().encode()).hexdigest())

    for threads in (1, 4):
        dump_summaries(f"summary workers {threads}", st.StatisticInterface(config(400, threads), oi)
                       .compute_uncertainties())
    student = config(400, 4, chatty=True)
    student.advanced.nuisance_copula_type = st.CopulaType.STUDENT_T
    student.advanced.override_nuisance_marginals = {F_BS: st.MarginalType.FLAT}
    dump_summaries("summary student-t", st.StatisticInterface(student, oi).compute_uncertainties())
    # The debug listing of the nuisance registry; the fits below would add
    # their timings to it.
    debug = config(100, 1)
    debug.print_debug = True
    dump_summaries("summary debug", st.StatisticInterface(debug, oi).compute_uncertainties())

    sampled = st.StatisticInterface(config(200, 4), oi).compute_uncertainties_and_sampling()
    dump_summaries("sampling summary", {s.id: s for s in sampled.summary})
    matrix = sampled.covariance.covariance
    for i in range(matrix.rows):
        say("sampling covariance " + " ".join(hx(matrix[i, j]) for j in range(matrix.cols)))
    draws = hashlib.sha256()
    for draw in sampled.mc_real.sampled_obss:
        for key, value in by_name(draw):
            draws.update(f"{key} {hx(value)}\n".encode())
    for draw in sampled.mc_real.sampled_params:
        for key, value in by_name(draw):
            draws.update(f"{key} {hx(value)}\n".encode())
    say(f"sampling draws {len(sampled.mc_real.sampled_obss)} sha256 {draws.hexdigest()}")

    chi2 = st.StatisticInterface(config(100, 4, chatty=True), oi)
    dump_fit("chi2 C10", chi2.compute_MLE([C10]))
    dump_fit("chi2 C10 f_Bs", chi2.compute_MLE([C10, F_BS]))
    fit = chi2.compute_MLE([C10, F_BS])
    c, f = fit.p_hat[C10], fit.p_hat[F_BS]
    contour = chi2.compute_confidence_contour(C10, F_BS, 1.0, [c - 2.0, c + 2.0, f - 0.02, f + 0.02])
    say(f"contour success {contour.success} level {hx(contour.level)} paths {len(contour.paths)}")
    for path in contour.paths:
        say("contour path " + " ".join(f"{hx(x)},{hx(y)}" for x, y in path))
    dump_grid("scan around the fit", chi2.scan_likelihood_around_current_point(C10, F_BS, 1.0, 0.01, 4, 3))

    profiled_config = config(100, 4, chatty=True)
    profiled_config.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
    profiled = st.StatisticInterface(profiled_config, oi)
    dump_fit("profiled C10", profiled.compute_MLE([C10]))
    profiled.prepare_likelihood_for_scan([C10, F_BS])
    dump_grid("scan prepared", profiled.scan_likelihood_around_current_point(C10, F_BS, 0.5, 0.005, 3, 3))
    eta = {key: value for key, value in profiled.get_all_obss_deps().items()}
    profiled.set_manual_scan_point({C10: 0.25, F_BS: 0.23}, eta)
    grid = profiled.scan_likelihood_around_current_point(C10, F_BS, 0.5, 0.005, 2, 1)
    dump_grid("scan manual", grid)
    profiled.save_likelihood_scan_csv("scan.csv", grid)
    with open("scan.csv") as f:
        for line in f:
            say("scan.csv " + line.rstrip("\n"))


if __name__ == "__main__":
    main()
    sys.stdout.flush()
