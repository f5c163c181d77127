"""pytolvarin.statistic.StatisticInterface on the real observable facade:
the untagged BR(Bs -> mu mu) at NNLO against the shipped PDG 2024 average
3.34(27)e-9, with the new-physics C10 of an FLHA card's FWCOEF block as the
fit parameter. Each scenario runs in a fresh interpreter (one database per
process)."""
import json
import math
import pathlib
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"


def card_prelude(*fwcoef_entries):
    """Script lines that initialise the library on the shipped card with a
    block `FWCOEF Q= 160.0` of the given entry lines appended, read as an LHA
    spectrum with Wilson input (needs `core` imported)."""
    block = "BLOCK FWCOEF Q= 160.0\n" + "".join(entry + "\n" for entry in fwcoef_entries)
    return f"""
card = "card.flha"
with open({str(SM_CARD)!r}) as sm, open(card, "w") as out:
    out.write(sm.read() + {block!r})
config = core.TolvarinConfig()
f = config.flags
f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
f[core.ExternalFlag.HAS_WILSON_INPUT] = True
config.flags = f
core.TolvarinMaster().init(card, config)
"""


# A StatisticConfig that draws no progress bar, with the given settings.
QUIET = """
def quiet(**settings):
    c = st.StatisticConfig()
    c.print_mc_progress = False
    for k, v in settings.items():
        setattr(c, k, v)
    return c
"""

# C10 and C9 of b -> s mu mu, new-physics contribution (FLHA codes 03051313
# 4137 and 4133, contribution 1), both 0 on the card.
PRELUDE = """
import json, math, sys, threading, time
from pytolvarin import common, core, observable, statistic as st
PT, O, QO = common.ParameterType, common.Observables, common.QCDOrder
""" + card_prelude("   03051313   4137   00   1   0.0", "   03051313   4133   00   1   0.0") + """
C10 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), common.LhaID(3051313, 4137, 0, 1))
C9 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), common.LhaID(3051313, 4133, 0, 1))
oi = observable.ObservableInterface()
oi.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
""" + QUIET + """
def br_at(c10):
    oi.set_param("FWCOEF", common.LhaID(3051313, 4137, 0, 1), c10, PT.WILSON)
    value = oi.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value
    oi.set_param("FWCOEF", common.LhaID(3051313, 4137, 0, 1), 0.0, PT.WILSON)
    return value
"""


def run_json(run_python, body):
    proc = run_python(PRELUDE + textwrap.dedent(body))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


def test_c10_fitted_to_the_average_reproduces_it_with_the_propagated_error(run_python):
    r = run_json(run_python, """
        s = st.StatisticInterface(quiet(MC_draws=1000, MC_threads=4), oi)
        u = list(s.compute_uncertainties().values())[0]
        fit = s.compute_MLE([C10])
        p = fit.p_hat[C10]
        h = 1e-3
        slope = (br_at(p + h) - br_at(p - h)) / (2 * h)
        try:
            s.compute_MLE([C10, C9])
            c9 = ""
        except ValueError as e:
            c9 = str(e)
        print(json.dumps({"ok": fit.fit_ok, "p": p, "std": fit.p_hat_std[C10], "ell": fit.ell_hat, "br": br_at(p),
                          "mu": u.mu, "sigma": u.sigma, "slope": slope, "c9": c9,
                          "after": s.get_p_specs([C10])[C10], "eta": fit.eta_hat == {}}))
    """)
    assert r["ok"] and r["eta"]
    assert r["ell"] < 1e-6
    assert r["br"] == pytest.approx(3.34e-9, rel=1e-3)
    # Linear propagation: sigma(C10) = sqrt(sigma_exp^2 + sigma_MC^2) / |dBR/dC10|,
    # sigma_exp the average's 0.27e-9, sigma_MC the propagated theory width.
    linear = math.hypot(0.27e-9, r["sigma"]) / abs(r["slope"])
    assert r["std"] == pytest.approx(linear, rel=0.05)
    # The uncertainty of the SM prediction: published 3.66(14)e-9 (Beneke,
    # Bobeth, Szafron 2019); the shipped inputs give a mean within 3.3-3.8e-9
    # and a relative width of 3-7 %.
    assert 3.3e-9 < r["mu"] < 3.8e-9 and 0.03 < r["sigma"] / r["mu"] < 0.07
    assert r["c9"].startswith("Fit parameter sensitivity check failed: the selected observables are numerically "
                              "insensitive to FWCOEF:3051313_4133_0_1.")
    assert r["after"] == 0.0  # the fit left the card's value in place


def test_one_seed_gives_one_result_whatever_the_worker_count(run_python):
    r = run_json(run_python, """
        out = {}
        for threads in (1, 2, 4, 8, 1):
            s = st.StatisticInterface(quiet(MC_draws=64, MC_threads=threads, MC_seed=2024), oi)
            u = list(s.compute_uncertainties().values())[0]
            fit = s.compute_MLE([C10])
            out.setdefault("summaries", []).append([u.mu, u.sigma, u.skew, u.mode, u.sigma_p, u.sigma_m])
            out.setdefault("fits", []).append([fit.p_hat[C10], fit.p_hat_std[C10]])
            out.setdefault("after", []).append(s.get_p_specs([C10])[C10])
            out.setdefault("centres", []).append(sorted(s.get_all_obss_deps().values()))
        print(json.dumps(out))
    """)
    first = r["summaries"][0]
    assert all(s == first for s in r["summaries"])  # bit for bit
    for fit in r["fits"]:
        assert fit == pytest.approx(r["fits"][0], abs=1e-9)
    assert r["fits"][-1] == r["fits"][0]  # a serial rerun repeats itself exactly
    assert r["after"] == [0.0] * 5
    assert all(c == r["centres"][0] for c in r["centres"])


def test_a_poller_sees_the_stages_of_both_workflows(run_python):
    r = run_json(run_python, """
        monitor = st.StatisticProgressMonitor()
        s = st.StatisticInterface(quiet(MC_draws=400, MC_threads=4, progress_monitor=monitor), oi)
        seen, stop = [], threading.Event()
        def poll():
            while not stop.is_set():
                e = monitor.snapshot()
                if not seen or seen[-1][0] != e.sequence:
                    seen.append((e.sequence, e.phase, e.completed, e.finished))
                time.sleep(0.0005)
        poller = threading.Thread(target=poll)
        poller.start()
        s.compute_uncertainties()
        s.compute_MLE([C10])
        time.sleep(0.01)
        stop.set()
        poller.join()
        print(json.dumps(seen))
    """)
    sequences = [e[0] for e in r]
    assert sequences == sorted(sequences)
    phases = [e[1] for e in r]
    assert "preparing" in phases and "monte_carlo" in phases
    chi2 = [e for e in r if e[1] == "chi2_pipeline"]
    assert chi2 and chi2[-1][3]  # the last stage is marked finished
    # The chi-square stages come in order after the fit's own preparation.
    last_preparing = max(i for i, p in enumerate(phases) if p == "preparing")
    assert any(p == "chi2_pipeline" for p in phases[last_preparing:])
    assert [e[2] for e in chi2] == sorted(e[2] for e in chi2)


# With its output in a pipe (as here) or a file, a progress bar is not
# redrawn: 1,000 draws and a scan of 400 grid points each leave a line per
# tenth and a closing line, whatever the speed of the draws.
def test_progress_into_a_pipe_leaves_a_line_per_tenth(run_python):
    proc = run_python(PRELUDE + textwrap.dedent("""
        shown = quiet(MC_draws=1000, MC_threads=2, MC_seed=3, print_mc_progress=True)
        st.StatisticInterface(shown, oi).compute_uncertainties()
        shown.MC_draws = 50
        shown.advanced.fit_parameter_sensitivity_check = False
        s = st.StatisticInterface(shown, oi)
        s.prepare_likelihood_for_scan([C10, C9])
        s.scan_likelihood_around_current_point(C10, C9, 0.5, 0.5, 20, 20)
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    assert "\r" not in proc.stdout and "\x1b" not in proc.stdout
    lines = proc.stdout.splitlines()
    draws = [line for line in lines if line.startswith("[Monte-Carlo] ") and "/1000 accepted" in line]
    assert len(draws) == 10, draws
    assert "1000/1000 accepted completed in " in draws[-1]
    scan = [line for line in lines if line.startswith("[Likelihood scan] ")]
    assert len(scan) == 10, scan
    assert [line.split("] ")[2].split()[0] for line in scan[:9]] == [f"{40 * k}/400" for k in range(1, 10)]
    assert "400/400 grid points completed in " in scan[-1]


def test_bad_input_is_refused_with_its_error(run_python):
    r = run_json(run_python, """
        out = {}
        def error(call):
            try:
                call()
                return None
            except Exception as e:
                return [type(e).__name__, str(e)]
        try:
            st.StatisticInterface(quiet(), None)
        except TypeError as e:
            out["none_facade"] = str(e)
        s = st.StatisticInterface(quiet(), oi)
        out["three_bounds"] = error(lambda: s.compute_confidence_contour(C10, C9, 1.0, [0, 1, 2]))
        out["none_bounds"] = error(lambda: s.compute_confidence_contour(C10, C9, 1.0, None))
        out["str_list"] = error(lambda: s.select_experiments("DEFAULT"))
        out["negative_nx"] = error(lambda: s.scan_likelihood_around_current_point(C10, C9, 1, 1, -1, 2))
        out["contour_first"] = error(lambda: s.compute_confidence_contour(C10, C9, 1.0, (0, 1, 0, 1)))
        before = len(s.get_obs_exp())
        out["unknown_experiment"] = error(lambda: s.select_experiment("NOPE"))
        out["unknown_experiment_obs"] = [before, len(s.get_obs_exp()), s.has_experiment_selection()]
        s.select_experiments_all()
        out["update_default"] = error(lambda: s.update_cache())
        print(json.dumps(out))
    """)
    assert r["none_facade"] == "StatisticInterface: observable_interface must not be None"
    for key in ("three_bounds", "none_bounds", "str_list", "negative_nx"):
        assert r[key][0] == "TypeError", key
    assert r["contour_first"] == ["RuntimeError", "Please run compute_MLE before requesting a confidence contour."]
    # An experiment that no measurement carries is refused at once, naming
    # those the shipped files measure, and the selection stays as it was.
    assert r["unknown_experiment"] == [
        "ValueError", "StatisticManager::select_experiments: unknown experiment 'NOPE'; the database holds "
                      "measurements of: ATLAS, BaBar, Belle, CDF, CMS, DEFAULT, LHCb"]
    before, after, selected = r["unknown_experiment_obs"]
    assert before > 0 and after == before and not selected
    assert r["update_default"] is None


# The Monte Carlo's observable holds each of its draws until the main thread
# has been refused once, so that the second call meets a running one
# whatever the machine's speed (a fast run once ended before the first try).
def test_a_second_call_on_a_busy_facade_is_refused_not_queued(run_python):
    proc = run_python(LINEAR_PRELUDE + textwrap.dedent("""
        import threading
        refused = threading.Event()
        def held(ctx, _id):
            # Not refused within 10 s: the call was queued; the draws go on
            # (the event set) and the test fails on the refusals.
            if threading.current_thread() is not threading.main_thread() and not refused.wait(10):
                refused.set()
            return ctx.get_sm_param(MZ).real()
        oi = linear_facade(held)
        s = st.StatisticInterface(quiet(MC_draws=200, MC_threads=2), oi)
        result = {}
        def long_run():
            result["summary"] = len(s.compute_uncertainties())
        worker = threading.Thread(target=long_run)
        worker.start()
        refusals = []
        while worker.is_alive():
            try:
                s.get_obs_exp()
            except RuntimeError as e:
                refusals.append(str(e))
                refused.set()
            refused.wait(0.001)
        worker.join()
        print(json.dumps({"refusals": sorted(set(refusals)), "summary": result.get("summary"),
                          "after": len(s.get_obs_exp())}))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["refusals"] == ["StatisticInterface: another call on this object is running"]
    assert r["summary"] == 1 and r["after"] == 1


def test_two_facades_on_two_threads_agree(run_python):
    r = run_json(run_python, """
        def facade():
            own = observable.ObservableInterface()
            own.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
            return st.StatisticInterface(quiet(MC_draws=200, MC_threads=2), own)
        a, b = facade(), facade()
        results = {}
        def run(key, f):
            results[key] = list(f.compute_uncertainties().values())[0].mu
        threads = [threading.Thread(target=run, args=(k, f)) for k, f in (("a", a), ("b", b))]
        for t in threads: t.start()
        for t in threads: t.join()
        print(json.dumps(results))
    """)
    assert r["a"] == r["b"]


# A linear decay written in Python: Y = A m_t + B M_Z, measured 9290.8 +- 0.5
# (a user observables file), with m_t (SMINPUTS 6) the fit parameter and
# M_Z (SMINPUTS 4, 91.188 with its shipped uncertainty) the one nuisance.
# Profiling M_Z gives m_t_hat = (y0 - B M_Z) / A = 172.0 and
# sigma = sqrt(s^2 + B^2 sigma_MZ^2) / A exactly.
LINEAR_PRELUDE = f"""
import json, math
from pytolvarin import common, core, observable, statistic as st
PT = common.ParameterType
with open("obs.yaml", "w") as f:
    f.write("FOBS:\\n  DEFAULT:\\n    9901_1_0_0_0_0_0_0_1_22:\\n      central_value: 9290.8\\n      stat_error: 0.5\\n")
core.TolvarinMaster().pre_init_set_paths({{core.APIPath.USER_OBS_VALUES: "obs.yaml"}})
core.TolvarinMaster().init({str(SM_CARD)!r})
def pid(code):
    return common.ParamId(PT.SM, common.BlockName("SMINPUTS"), common.LhaID(code))
MT, MZ = pid(6), pid(4)
A, B = 1.0, 100.0
def linear_facade(compute=None):
    obs = observable.LambdaObservableConfig.scalar(
        "Lin_Y", compute or (lambda ctx, _id: A * ctx.get_sm_param(MT).real() + B * ctx.get_sm_param(MZ).real()))
    obs.flha = common.LhaID(9901, 1, 1, 22)
    obs.dependencies = {{MT, MZ}}
    config = observable.LambdaDecayConfig()
    config.canonical = "Lin_Decay"
    config.observables = [obs]
    oi = observable.ObservableInterface()
    oi.add_lambda_decay(config)
    return oi
""" + QUIET + """
sigma_mz = st.MarginalConfigFactory().create(MZ, st.MarginalType.GAUSSIAN).sigma
"""


# A nuisance file's bounds, here 0.0004 GeV wide around M_Z = 91.1880(20):
# flat draws are uniform between them (sigma = width / sqrt(12)), Gaussian
# draws keep the database's uncertainty, their tails drawn in full.
def test_the_bounds_of_a_nuisance_entry_bound_its_flat_draws_only(run_python):
    proc = run_python(LINEAR_PRELUDE + textwrap.dedent("""
        oi = linear_facade(lambda ctx, _id: ctx.get_sm_param(MZ).real())
        out = {"sigma_mz": sigma_mz}
        for kind in ("gaussian", "flat"):
            with open(kind + ".yaml", "w") as f:
                f.write("nuisances:\\n  - block: SMINPUTS\\n    code: 4\\n    min_val: 91.1878\\n"
                        "    max_val: 91.1882\\n    distribution: " + kind + "\\n")
            s = st.StatisticInterface(quiet(MC_draws=4000, MC_seed=11), oi)
            s.set_nuisance_user_file(kind + ".yaml")
            summary = list(s.compute_uncertainties().values())[0]
            out[kind] = [summary.mu, summary.sigma]
        print(json.dumps(out))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["sigma_mz"] == pytest.approx(0.0020, rel=1e-9)
    assert r["gaussian"][1] == pytest.approx(0.0020, rel=0.05)
    assert r["flat"][1] == pytest.approx(0.0004 / math.sqrt(12), rel=0.05)
    assert r["flat"][0] == pytest.approx(91.1880, abs=2e-5)


def test_a_linear_python_decay_fits_to_the_closed_form(run_python):
    proc = run_python(LINEAR_PRELUDE + textwrap.dedent("""
        oi = linear_facade()
        profiled = quiet()
        profiled.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
        p = st.StatisticInterface(profiled, oi).compute_MLE([MT])
        chi2 = st.StatisticInterface(quiet(MC_draws=4000, MC_threads=2), oi).compute_MLE([MT])
        print(json.dumps({"sigma_mz": sigma_mz, "ok": [p.fit_ok, chi2.fit_ok],
                          "p": [p.p_hat[MT], chi2.p_hat[MT]], "std": [p.p_hat_std[MT], chi2.p_hat_std[MT]],
                          "eta": p.eta_hat.get(MZ)}))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["ok"] == [True, True]
    sigma = math.hypot(0.5, 100.0 * r["sigma_mz"])
    assert r["p"][0] == pytest.approx(172.0, abs=1e-4 * sigma)
    assert r["std"][0] == pytest.approx(sigma, rel=1e-3)
    assert r["eta"] == pytest.approx(91.188, abs=1e-4 * r["sigma_mz"])
    # Chi-square mode: the same centre, the theory part of the width from
    # 4,000 Monte Carlo draws.
    assert r["p"][1] == pytest.approx(172.0, abs=1e-4 * sigma)
    assert r["std"][1] == pytest.approx(sigma, rel=0.03)


def test_a_python_decay_failing_sometimes_or_always(run_python):
    proc = run_python(LINEAR_PRELUDE + textwrap.dedent("""
        import sys
        def sometimes(ctx, _id):
            mz = ctx.get_sm_param(MZ).real()
            return float("nan") if mz > 91.188 + sigma_mz else A * ctx.get_sm_param(MT).real() + B * mz
        u = st.StatisticInterface(quiet(MC_draws=200), linear_facade(sometimes)).compute_uncertainties()
        summary = list(u.values())[0]
        try:
            st.StatisticInterface(quiet(MC_draws=20), linear_facade(lambda ctx, _id: float("nan"))).compute_uncertainties()
            always = None
        except Exception as e:
            always = [type(e).__name__, str(e)]
        sm = core.ParameterProvider(PT.SM)
        central = A * sm("SMINPUTS", common.LhaID(6)).real() + B * sm("SMINPUTS", common.LhaID(4)).real()
        print(json.dumps({"mu": summary.mu, "sigma": summary.sigma, "always": always, "central": central}))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert "[WARN]" in proc.stdout  # the rejected draws are reported
    # Draws above M_Z + sigma are rejected: the kept ones lie below, so the
    # mean sits below the central value A m_t + B M_Z.
    assert r["mu"] < r["central"]
    assert r["always"] is not None and r["always"][0] == "RuntimeError"


def test_the_one_sigma_contour_of_two_python_observables_is_the_analytic_ellipse(run_python):
    # Y = m_t + 100 M_Z (9290.8 +- 0.5) and W = m_t - M_Z (81.0 +- 0.4), both
    # fitted, no nuisance left: the likelihood is Gaussian with Fisher matrix
    # F = J^T C^-1 J, and the z = 1 contour is (d^T F d) / 2 = -ln(1 - 0.6827).
    two_measurements = LINEAR_PRELUDE.replace(
        'stat_error: 0.5\\n")',
        'stat_error: 0.5\\n    9902_1_0_0_0_0_0_0_1_22:\\n      central_value: 81.0\\n      stat_error: 0.4\\n")')
    assert two_measurements != LINEAR_PRELUDE
    proc = run_python(two_measurements + textwrap.dedent("""
        y = observable.LambdaObservableConfig.scalar(
            "Lin_Y", lambda ctx, _id: ctx.get_sm_param(MT).real() + 100.0 * ctx.get_sm_param(MZ).real())
        y.flha = common.LhaID(9901, 1, 1, 22)
        y.dependencies = {MT, MZ}
        w = observable.LambdaObservableConfig.scalar(
            "Lin_W", lambda ctx, _id: ctx.get_sm_param(MT).real() - ctx.get_sm_param(MZ).real())
        w.flha = common.LhaID(9902, 1, 1, 22)
        w.dependencies = {MT, MZ}
        config = observable.LambdaDecayConfig()
        config.canonical = "Lin_Pair"
        config.observables = [y, w]
        oi = observable.ObservableInterface()
        oi.add_lambda_decay(config)
        s = st.StatisticInterface(quiet(), oi)
        fit = s.compute_MLE([MT, MZ])
        t, z = fit.p_hat[MT], fit.p_hat[MZ]
        contour = s.compute_confidence_contour(MT, MZ, 1.0, [t - 2, t + 2, z - 0.05, z + 0.05])
        print(json.dumps({"ok": fit.fit_ok, "t": t, "z": z, "success": contour.success, "level": contour.level,
                          "points": [p for path in contour.paths for p in path]}))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["ok"] and r["success"]
    # Solving m_t + 100 M_Z = 9290.8 and m_t - M_Z = 81.0.
    z_hat = (9290.8 - 81.0) / 101.0
    assert r["z"] == pytest.approx(z_hat, abs=1e-6)
    assert r["t"] == pytest.approx(81.0 + z_hat, abs=1e-4)
    level = -math.log(1.0 - math.erf(1.0 / math.sqrt(2.0)))
    assert r["level"] == pytest.approx(level, rel=1e-6)
    F_tt = 1 / 0.25 + 1 / 0.16
    F_tz = 100 / 0.25 - 1 / 0.16
    F_zz = 100 ** 2 / 0.25 + 1 / 0.16
    assert len(r["points"]) > 8
    for x, y in r["points"]:
        dx, dy = x - r["t"], y - r["z"]
        # Minuit places contour points to about 1 % of the level.
        assert 0.5 * (F_tt * dx * dx + 2 * F_tz * dx * dy + F_zz * dy * dy) == pytest.approx(level, rel=0.02)
