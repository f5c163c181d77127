"""What a fit reports from Python: its errors where a flat nuisance opens a
valley, fits that must not pass for converged, settings refused by name,
what it writes on the terminal, and how a result shows itself. Each script
runs in a fresh interpreter (one database per process)."""
import json
import math
import textwrap

import pytest

from pytolvarin import common, statistic as st
from test_statistic_interface import LINEAR_PRELUDE, PRELUDE, REPO, run_json


# BR(Bs -> mu mu) against the shipped average 3.34(27)e-9, C10 fitted, the
# nuisances profiled. The hadronic-scale exponent SCALE_NUIS 2 is flat on
# [0, 1]: along it a C10 range of width |shift| fits the average exactly (a
# valley), so the Delta(-log L) = 1/2 interval is the Gaussian one widened by
# |shift| / 2 on either side. The Gaussian half-width is the linear
# propagation sqrt(sigma_exp^2 + sigma_MC^2) / |dBR/dC10|.
def test_a_profiled_fit_on_the_shipped_data_gives_the_profile_interval(run_python):
    proc = run_python(PRELUDE + textwrap.dedent("""
        import glob
        SCALE = common.LhaID(2)
        def br(c10, s):
            oi.set_param("SCALE_NUIS", SCALE, s, PT.WILSON)
            value = br_at(c10)
            oi.set_param("SCALE_NUIS", SCALE, 0.0, PT.WILSON)
            return value
        u = list(st.StatisticInterface(quiet(MC_draws=1000, MC_threads=4), oi).compute_uncertainties().values())[0]
        profiled = quiet(print_mc_progress=True)
        profiled.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
        print("FIT STARTS")
        fit = st.StatisticInterface(profiled, oi).compute_MLE([C10])
        print("FIT ENDS")
        p, h = fit.p_hat[C10], 1e-3
        slope = (br(p + h, 0.5) - br(p - h, 0.5)) / (2 * h)
        shift = (br(p, 1.0) - br(p, 0.0)) / slope
        scale = [v for k, v in fit.eta_hat.items() if str(k.block) == "SCALE_NUIS"]
        log = "".join(open(f).read() for f in glob.glob("logs/*.log"))
        print(json.dumps({"ok": fit.fit_ok, "status": fit.status, "std": fit.p_hat_std[C10], "sigma": u.sigma,
                          "slope": slope, "shift": shift, "scale": scale,
                          "logged": "[FIT] Minuit diagnostics" in log}))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["ok"] and r["status"] == ""
    gaussian = math.hypot(0.27e-9, r["sigma"]) / abs(r["slope"])
    assert r["std"] == pytest.approx(gaussian + abs(r["shift"]) / 2, rel=0.05)
    assert len(r["scale"]) == 1 and 0.0 < r["scale"][0] < 1.0
    # On the terminal: the fit's progress, not its diagnostics (in the log).
    during = proc.stdout.split("FIT STARTS")[1].split("FIT ENDS")[0]
    assert "[Profiled fit] " in during and " likelihood evaluations completed in " in during
    assert "[FIT]" not in proc.stdout and r["logged"]


# Fits that used to report success: every prediction NaN or infinite, a
# third of them NaN, the solution beyond the fit parameter's limits.
def test_fits_on_nonsense_are_not_converged_and_say_why(run_python):
    proc = run_python(LINEAR_PRELUDE + textwrap.dedent("""
        line = lambda ctx, _id: A * ctx.get_sm_param(MT).real() + B * ctx.get_sm_param(MZ).real()
        cases = {
            "every prediction NaN": (lambda ctx, _id: float("nan"), {}),
            "every prediction infinite": (lambda ctx, _id: float("inf"), {}),
            "a third NaN": (lambda ctx, _id: float("nan") if math.sin(1e4 * ctx.get_sm_param(MT).real()) > 0.4
                            else line(ctx, _id), {}),
            "beyond the limits": (line, {MT: (100.0, 150.0)}),
        }
        out = {}
        for name, (compute, bounds) in cases.items():
            for mode in (st.StatisticLikelihoodMode.CHI2_MC_COVARIANCE, st.StatisticLikelihoodMode.PROFILED_NUISANCE):
                c = quiet(fit_parameter_bounds=bounds)
                c.advanced.likelihood_mode = mode
                fit = st.StatisticInterface(c, linear_facade(compute)).compute_MLE([MT])
                out[name + " " + str(int(mode))] = [fit.fit_ok, fit.status]
        print(json.dumps(out))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    reasons = {
        "every prediction NaN": "the likelihood could not be evaluated at the minimum",
        "every prediction infinite": "the likelihood could not be evaluated at the minimum",
        "a third NaN": "no covariance of the fit parameters could be built",
        "beyond the limits": "fit parameter SMINPUTS:6 sits on its limit 150",
    }
    assert len(r) == 2 * len(reasons)
    for key, (ok, status) in r.items():
        assert not ok, key
        assert reasons[key.rsplit(" ", 1)[0]] in status, (key, status)
    assert "[WARN]" in proc.stdout and "compute_MLE: the fit did not converge:" in proc.stdout


# Fits whose errors the likelihood does not fix, which used to report
# success with made-up errors: Y = m_t + 100 M_Z measured once, with m_t and
# M_Z both fitted (flat along (100, -1)); and, without the sensitivity
# check, C10 and C9 against BR(Bs -> mu mu), which does not depend on C9.
# One standard deviation along each reported error must raise -log L by
# about 1/2; along these it does not rise at all.
def test_fits_the_measurements_do_not_fix_are_not_converged_and_name_the_parameter(run_python):
    flat = run_python(LINEAR_PRELUDE + textwrap.dedent("""
        out = {}
        for mode in (st.StatisticLikelihoodMode.CHI2_MC_COVARIANCE, st.StatisticLikelihoodMode.PROFILED_NUISANCE):
            c = quiet(MC_draws=200)
            c.advanced.likelihood_mode = mode
            fit = st.StatisticInterface(c, linear_facade()).compute_MLE([MT, MZ])
            out[str(int(mode))] = [fit.fit_ok, fit.status, fit.p_hat[MT] + 100 * fit.p_hat[MZ],
                                   [fit.p_hat_std[MT], fit.p_hat_std[MZ]]]
        print(json.dumps(out))
    """))
    assert flat.returncode == 0, flat.stdout[-3000:] + flat.stderr[-3000:]
    for mode, (ok, status, y, errors) in json.loads(flat.stdout.strip().splitlines()[-1]).items():
        assert not ok, (mode, status)
        assert "the measurements do not fix SMINPUTS:" in status, (mode, status)
        assert y == pytest.approx(9290.8, abs=0.05)  # the estimate still fits the measurement
        assert all(math.isnan(e) for e in errors), errors
    unseen = run_json(run_python, """
        c = quiet(MC_draws=200)
        c.advanced.fit_parameter_sensitivity_check = False
        fit = st.StatisticInterface(c, oi).compute_MLE([C10, C9])
        print(json.dumps({"ok": fit.fit_ok, "status": fit.status, "std": fit.p_hat_std[C9]}))
    """)
    assert not unseen["ok"]
    assert "the measurements do not fix FWCOEF:3051313_4133_0_1" in unseen["status"], unseen["status"]
    assert math.isnan(unseen["std"])


# Y = m_t + 100 M_Z + 200 against 9290.8: the fit would need m_t near -28
# GeV, but the observable raises a ValueError below m_t = 100 GeV. The
# minimiser stops against that wall; the fit is not converged and says why,
# naming m_t (with M_Z fixed: the likelihood cannot be evaluated beside the
# estimate), and warns of the failed evaluations and their ValueError in
# either mode.
def test_a_minimum_against_a_region_where_evaluations_fail_is_not_converged(run_python):
    proc = run_python(LINEAR_PRELUDE + textwrap.dedent("""
        def wall(ctx, _id):
            mt, mz = ctx.get_sm_param(MT).real(), ctx.get_sm_param(MZ).real()
            if mt < 100.0:
                raise ValueError("no prediction for m_t below 100 GeV")
            return A * mt + B * mz + 200.0
        out = {}
        for mode in (st.StatisticLikelihoodMode.CHI2_MC_COVARIANCE, st.StatisticLikelihoodMode.PROFILED_NUISANCE):
            c = quiet(MC_draws=200)
            c.advanced.likelihood_mode = mode
            fit = st.StatisticInterface(c, linear_facade(wall)).compute_MLE([MT])
            print("FIT", int(mode), "ENDS", flush=True)
            out[str(int(mode))] = [fit.fit_ok, fit.status, fit.p_hat[MT] - 100.0]
        print(json.dumps(out))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    for mode, (ok, status, distance) in r.items():
        assert not ok and "SMINPUTS:6" in status, (mode, status)
        assert 0.0 <= distance < 0.1  # at the wall
    assert "the likelihood cannot be evaluated" in r["1"][1], r["1"][1]
    for during in proc.stdout.split("ENDS")[:2]:
        warning = [line for line in during.splitlines() if "likelihood evaluations of the fit failed" in line]
        assert warning and "no prediction for m_t below 100 GeV" in warning[-1], during[-3000:]


# A statistics workflow reloads the B -> K* mu mu decay at every draw or
# evaluation; its angular table B_Ksll_J.csv is written once, when the
# workflow puts the model back at its central inputs, and is then byte for
# byte the table a single prediction at those inputs writes. A poller sees
# no table while the workflow runs (on the calling thread or on workers).
def test_a_workflow_writes_the_angular_table_of_its_central_inputs_once_at_its_end(run_python):
    r = run_json(run_python, """
        import os
        bk = observable.ObservableInterface()
        fl = common.ObservableMapper.to_id(O.F_L_B0__KSTAR0_MU_MU)
        bk.add_observable(common.BinnedObservableId(fl, (1.1, 2.5)), QO.NLO, True)
        bk.compute_all()
        with open("B_Ksll_J.csv", "rb") as f:
            central = f.read()
        workflows = {"monte carlo on the calling thread": (1, lambda s: s.compute_uncertainties()),
                     "monte carlo on workers": (2, lambda s: s.compute_uncertainties()),
                     "chi-square fit": (2, lambda s: s.compute_MLE([C9]))}
        out = {}
        for name, (threads, workflow) in workflows.items():
            c = quiet(MC_draws=6, MC_threads=threads)
            c.advanced.MLE_max_iter = 12
            s = st.StatisticInterface(c, bk)
            s.select_experiment("LHCb")
            os.remove("B_Ksll_J.csv")
            seen, stop = [], threading.Event()
            def version():
                try:
                    st_ = os.stat("B_Ksll_J.csv")
                except FileNotFoundError:
                    return None
                return [st_.st_ino, st_.st_mtime_ns, st_.st_size]
            def poll():
                while not stop.is_set():
                    seen.append(version())
                    time.sleep(0.002)
            poller = threading.Thread(target=poll)
            poller.start()
            workflow(s)
            stop.set()
            poller.join()
            with open("B_Ksll_J.csv", "rb") as f:
                out[name] = [[v for v in seen if v is not None], len(seen), version(), f.read() == central]
        print(json.dumps({"out": out, "lines": central.count(b"\\n")}))
    """)
    assert r["lines"] == 202
    # The poller may catch the one write at the end before the call returns,
    # never an earlier one: every version it saw is the final file.
    for name, (versions, polls, final, same) in r["out"].items():
        assert polls > 10 and same, (name, polls, same)
        assert all(v == final for v in versions), (name, versions, final)


def test_settings_and_scans_outside_their_meaning_are_value_errors(run_python):
    r = run_json(run_python, """
        def facade(field, value):
            c = quiet()
            setattr(c.advanced, field, value)
            return lambda: st.StatisticInterface(c, oi)
        c = quiet()
        c.advanced.fit_parameter_sensitivity_check = False  # the average does not see C9
        s = st.StatisticInterface(c, oi)
        s.prepare_likelihood_for_scan([C10, C9])
        calls = {"MLE_tol": facade("MLE_tol", float("nan")), "MLE_max_iter": facade("MLE_max_iter", 0),
                 "nx": lambda: s.scan_likelihood_around_current_point(C10, C9, 1.0, 1.0, 0, 3),
                 "hx": lambda: s.scan_likelihood_around_current_point(C10, C9, -1.0, 1.0, 3, 3)}
        out = {key: None for key in calls}
        for key, call in calls.items():
            try:
                call()
            except Exception as e:
                out[key] = [type(e).__name__, str(e)]
        print(json.dumps(out))
    """)
    assert r["MLE_tol"] == ["ValueError", "StatisticConfig.advanced.MLE_tol takes a finite number > 0, not nan"]
    assert r["MLE_max_iter"][0] == "ValueError" and r["MLE_max_iter"][1].startswith(
        "StatisticConfig.advanced.MLE_max_iter takes a number of likelihood evaluations >= 1")
    assert r["nx"] == ["ValueError",
                       "scan_likelihood_around_current_point: nx takes a number of grid points >= 1, not 0"]
    assert r["hx"] == ["ValueError",
                       "scan_likelihood_around_current_point: x_half_width takes a finite half-width > 0, not -1"]


def test_a_fit_result_shows_its_estimates_errors_minimum_and_status():
    mt = common.ParamId(common.ParameterType.SM, common.BlockName("SMINPUTS"), common.LhaID(6))
    fit = st.FitResultWithMaps()
    fit.p_hat = {mt: 172.5}
    fit.p_hat_std = {mt: 0.25}
    fit.ell_hat = -3.5
    fit.status = "call limit reached"
    assert repr(fit) == ("FitResultWithMaps(fit_ok=False, p_hat={SMINPUTS:6: 172.5 +- 0.25}, ell_hat=-3.5, "
                         "status='call limit reached')")


# A fit parameter computed from others, m_t(m_t) (QCD 6, from SMINPUTS 6),
# fitted beside its source: each workflow runs on a copy of the shared
# database, so the copy of a scan after the fit must cut it off its source
# again, as the fit's copy did. Two independent Gaussian measurements,
# m_t(m_t) = 163.5(5) and M_t = 173.5(3): along M_t at fixed m_t(m_t), the
# scan's Delta(-ln L) at +-0.3 is (0.3 / 0.3)^2 / 2 = 0.5 on both sides. Cut
# off only in the fit's copy, the scan recomputed m_t(m_t) from each M_t
# (0.30 and 1.03). The shared database keeps computing it from M_t.
def test_a_dependent_fit_parameter_stays_cut_off_its_sources_in_a_scan_after_the_fit(run_python):
    proc = run_python(textwrap.dedent("""
        import json
        import pytolvarin
        from pytolvarin import common, core, observable, statistic as st
        PT = common.ParameterType
        def pid(block, code):
            return common.ParamId(PT.SM, common.BlockName(block), common.LhaID(code))
        Q, MT = pid("QCD", 6), pid("SMINPUTS", 6)
        with open("obs.yaml", "w") as f:
            f.write("FOBS:\\n  DEFAULT:\\n"
                    "    9901_1_0_0_0_0_0_0_1_22:\\n      central_value: 163.5\\n      stat_error: 0.5\\n"
                    "    9902_1_0_0_0_0_0_0_1_22:\\n      central_value: 173.5\\n      stat_error: 0.3\\n")
        core.TolvarinMaster().pre_init_set_paths({core.APIPath.USER_OBS_VALUES: "obs.yaml"})
        core.TolvarinMaster().init(SM_CARD)
        def read(name, code, param):
            obs = observable.LambdaObservableConfig.scalar(name, lambda ctx, _id: ctx.get_sm_param(param).real())
            obs.flha = common.LhaID(code, 1, 1, 22)
            obs.dependencies = {param}
            return obs
        config = observable.LambdaDecayConfig()
        config.canonical = "Two_Masses"
        config.observables = [read("Y_q", 9901, Q), read("Y_t", 9902, MT)]
        oi = observable.ObservableInterface()
        oi.add_lambda_decay(config)
        c = st.StatisticConfig()
        c.print_mc_progress = False
        c.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
        s = st.StatisticInterface(c, oi)
        fit = s.compute_MLE([Q, MT])
        grid = s.scan_likelihood_around_current_point(Q, MT, 1.0, 0.3, 1, 3)
        sm = core.ParameterProvider(PT.SM)
        before = sm("QCD", common.LhaID(6)).real()
        core.ParameterSetter().mutate(MT, pytolvarin.math.scalar_t(175.0))
        print(json.dumps({"fit": [fit.fit_ok, fit.p_hat[Q], fit.p_hat[MT]],
                          "scan": [p.delta_nll for p in grid.points],
                          "shared": [before, sm("QCD", common.LhaID(6)).real()]}))
    """).replace("SM_CARD", repr(str(REPO / "assets" / "input_files" / "sm.slha"))))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["fit"][0] and r["fit"][1:] == pytest.approx([163.5, 173.5], abs=1e-6)
    assert r["scan"] == pytest.approx([0.5, 0.0, 0.5], abs=1e-6)
    assert r["shared"][1] > r["shared"][0] + 1.0, "the shared database still computes m_t(m_t) from M_t"
