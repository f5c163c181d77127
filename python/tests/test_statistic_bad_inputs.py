"""Inputs of the statistics layer a user gets wrong: measurement files and
the fields of the statistics settings. Each is refused where it is read or
assigned, naming the file and line or the field, and what is wrong with it;
or, where the input is legitimate, read as meant. The measurement of a
linear Python observable Y = m_t + 100 M_Z (9290.8 +- 0.5) fits m_t to
9290.8 - 100 * 91.188 = 172.0 (the closed form of the linear decay)."""
import json
import pathlib
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

Y_ID = "9901_1_0_0_0_0_0_0_1_22"
GOOD = f"FOBS:\n  DEFAULT:\n    {Y_ID}:\n      central_value: 9290.8\n      stat_error: 0.5\n"

# The script after the measurement file `name` is written: initialise, add
# the linear decay, fit m_t; print the error or the fitted value.
FIT = f"""
import json, os, sys
from pytolvarin import common, core, observable, statistic as st
PT = common.ParameterType
def pid(code):
    return common.ParamId(PT.SM, common.BlockName("SMINPUTS"), common.LhaID(code))
MT, MZ = pid(6), pid(4)
def linear_facade():
    obs = observable.LambdaObservableConfig.scalar(
        "Lin_Y", lambda ctx, _id: ctx.get_sm_param(MT).real() + 100.0 * ctx.get_sm_param(MZ).real())
    obs.flha = common.LhaID(9901, 1, 1, 22)
    obs.dependencies = {{MT, MZ}}
    config = observable.LambdaDecayConfig()
    config.canonical = "Lin_Decay"
    config.observables = [obs]
    oi = observable.ObservableInterface()
    oi.add_lambda_decay(config)
    return oi
out = {{}}
try:
    # A JSON measurement file stands in for the shipped one (the user's is YAML).
    path = core.APIPath.DEFAULT_OBS_VALUES if NAME.endswith(".json") else core.APIPath.USER_OBS_VALUES
    core.TolvarinMaster().pre_init_set_paths({{path: NAME}})
    core.TolvarinMaster().init({str(SM_CARD)!r})
    oi = linear_facade()
    c = st.StatisticConfig()
    c.print_mc_progress = False
    c.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
    s = st.StatisticInterface(c, oi)
    SELECT
    fit = s.compute_MLE([MT])
    out["p"] = fit.p_hat[MT]
except Exception as e:
    out["error"] = [type(e).__name__, str(e).replace(os.getcwd() + os.sep, "")]
sys.stdout.flush()
print(json.dumps(out))
"""

def initialised(measurements):
    """Script lines that write `measurements` to the user's observables
    file, initialise the library and build the linear facade `oi`."""
    return textwrap.dedent(FIT.split("out = {}")[0]) + textwrap.dedent(f"""
        with open("obs.yaml", "w") as f:
            f.write({measurements!r})
        core.TolvarinMaster().pre_init_set_paths({{core.APIPath.USER_OBS_VALUES: "obs.yaml"}})
        core.TolvarinMaster().init({str(SM_CARD)!r})
        oi = linear_facade()
    """)


DEEP = "[" * 50000 + "]" * 50000

# (case, file name, its text, the selection line, what the output must
# hold: the error's words, "p" for a fit to 172.0 or "read" for a fit that
# ran, and the words a warning must hold).
MEASUREMENT_CASES = [
    ("meas-empty-file", "obs.yaml", "", "",
     ["have no measurement", "the measurement files hold the experiments"],
     ["obs.yaml", "holds no measurement (it is empty or holds comments only)"]),
    ("meas-only-comment", "obs.yaml", "# nothing measured yet\n", "",
     ["have no measurement", "FLHA " + Y_ID], ["obs.yaml", "holds no measurement"]),
    ("meas-no-FOBS", "obs.yaml", GOOD.replace("FOBS", "MEAS"), "",
     ["holds the block MEAS (obs.yaml, line 1)", "holds the block FOBS only"], []),
    ("meas-unknown-observable", "obs.yaml", GOOD.replace("9901_", "9999_"), "",
     ["Lin_Y", "FLHA " + Y_ID, "have no measurement"], []),
    ("meas-id-too-few-parts", "obs.yaml", GOOD.replace(Y_ID, "9901_1"), "", ["have no measurement"],
     ["The measurement key '9901_1' of experiment DEFAULT in block FOBS (obs.yaml, line 3)",
      "is no binned FLHA identifier, so no observable reads it"]),
    ("meas-entry-is-scalar", "obs.yaml", f"FOBS:\n  DEFAULT:\n    {Y_ID}: 9290.8\n", "",
     [f"The measurement {Y_ID} of experiment DEFAULT in block FOBS (obs.yaml, line 3) is a number"], []),
    ("meas-experiment-is-list", "obs.yaml", f"FOBS:\n  DEFAULT:\n    - {Y_ID}\n", "",
     ["The measurement 0 of experiment DEFAULT in block FOBS (obs.yaml, line 3) is the text '" + Y_ID + "'",
      "the experiment holds a list"], []),
    ("meas-bin-half", "obs.yaml", GOOD.replace(Y_ID, "9901_1_1_0_0_0_0_0_1_22"), "",
     ["(obs.yaml, line 3)", "gives the bin [1, 0]: its low edge lies above its high edge"], []),
    ("meas-anchor-alias", "obs.yaml",
     f"FOBS:\n  DEFAULT:\n    {Y_ID}: &y\n      central_value: 9290.8\n      stat_error: 0.5\n"
     f"  CMS:\n    {Y_ID}: *y\n", "",
     ["anchors and aliases", "'&y'", "obs.yaml, line 3"], []),
    ("meas-deep-flow-50000", "obs.yaml", "FOBS: " + DEEP + "\n", "",
     ["Block FOBS (obs.yaml, line 1) holds the text '[[[[", "a mapping of experiments"], []),
    ("meas-FOBS-null", "obs.yaml", "FOBS:\n", "",
     ["Block FOBS (obs.yaml, line 1) holds nothing"], []),
    ("meas-FOBS-null-word", "obs.yaml", "FOBS: null\n", "",
     ["Block FOBS (obs.yaml, line 1) holds the text 'null'"], []),
    ("meas-unknown-field", "obs.yaml", GOOD + "      unit: GeV\n", "",
     ["Unknown field 'unit' in the measurement " + Y_ID + " of experiment DEFAULT (obs.yaml, line 6)"], []),
    ("meas-json-duplicate-key", "obs.json",
     '{"FOBS": {"DEFAULT": {"' + Y_ID + '": {"central_value": 9290.8,\n  "central_value": 9300.0,\n'
     '  "stat_error": 0.5}}}}', "",
     ["duplicate key 'central_value', first written on line 1 (obs.json, line 2)"], []),
    ("meas-select-unknown-observable", "obs.yaml", GOOD,
     "s.select_experiment_observables([common.ExperimentObs('LHCb', list(s.get_obs_exp())[0].obs)])",
     ["select_experiment_observables: LHCb :: ", "is no measurement of the observables of this facade",
      "DEFAULT :: "], []),
    # Legitimate: an editor's byte-order mark before the text.
    ("meas-bom", "obs.yaml", "\ufeff" + GOOD, "", "p", []),
    # Read as written, with a warning: the fit takes it as an exact constraint
    # (the profiled fit of m_t then lands off the closed form, at 172.29).
    ("meas-stat-tiny", "obs.yaml", GOOD.replace("0.5", "1e-30"), "", "read",
     ["stat_error 1e-30", "lies below 1e-9 of its central_value 9290.8", "obs.yaml, line 5"]),
]


@pytest.mark.parametrize("case, name, text, select, expected, warning", MEASUREMENT_CASES,
                         ids=[c[0] for c in MEASUREMENT_CASES])
def test_a_measurement_file_is_read_or_refused_naming_the_place(run_python, tmp_path, case, name, text,
                                                                select, expected, warning):
    script = f"with open({name!r}, 'w', encoding='utf-8') as f:\n    f.write({text!r})\nNAME = {name!r}\n"
    proc = run_python(script + textwrap.dedent(FIT).replace("SELECT", select or "pass"))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    if expected in ("p", "read"):
        assert "error" not in r, r
        if expected == "p":
            assert r["p"] == pytest.approx(172.0, abs=1e-3)
    else:
        assert "error" in r, f"{case} was accepted: {r}"
        for words in expected:
            assert words in r["error"][1], r["error"][1]
    log = (proc.stdout + proc.stderr).replace(str(tmp_path) + "/", "")
    for words in warning:
        assert words in log, log[-3000:]
    if warning:
        assert "[WARN]" in log


# Settings of the statistics layer: a value of the wrong type is refused by
# the field's name when it is assigned; one out of the field's range when a
# facade takes the settings, or, for the number of draws, when a Monte Carlo
# workflow runs. (case, field, value, the words of the error.)
TYPE = "TypeError"
RANGE = "ValueError"
FIELD_CASES = [
    ("stat-draws-negative", "MC_draws", -5, TYPE,
     "StatisticConfig.MC_draws takes an int from 0 to 2**64 - 1, not int -5"),
    ("stat-draws-huge", "MC_draws", 2**64, TYPE, "StatisticConfig.MC_draws takes an int from 0 to 2**64 - 1, not int"),
    ("mc-draws-2^70", "MC_draws", 2**70, TYPE, "StatisticConfig.MC_draws takes an int from 0 to 2**64 - 1, not int"),
    ("stat-draws-float", "MC_draws", 10.5, TYPE,
     "StatisticConfig.MC_draws takes an int from 0 to 2**64 - 1, not float 10.5"),
    ("stat-draws-none", "MC_draws", None, TYPE,
     "StatisticConfig.MC_draws takes an int from 0 to 2**64 - 1, not NoneType None"),
    ("stat-draws-bool", "MC_draws", True, TYPE,
     "StatisticConfig.MC_draws takes an int from 0 to 2**64 - 1, not bool True"),
    ("stat-threads-negative", "MC_threads", -1, TYPE,
     "StatisticConfig.MC_threads takes an int from 0 to 2**64 - 1, not int -1"),
    ("mc-threads-none", "MC_threads", None, TYPE,
     "StatisticConfig.MC_threads takes an int from 0 to 2**64 - 1, not NoneType"),
    ("stat-seed-negative", "MC_seed", -1, TYPE, "StatisticConfig.MC_seed takes an int from 0 to 2**32 - 1, not int -1"),
    ("stat-seed-2^64", "MC_seed", 2**64, TYPE, "StatisticConfig.MC_seed takes an int from 0 to 2**32 - 1, not int"),
    ("stat-adv-max-iter-negative", "advanced.MLE_max_iter", -1, TYPE,
     "StatisticConfig.advanced.MLE_max_iter takes an int from 0 to 2**64 - 1 or None, not int -1"),
    ("stat-adv-trace-max-negative", "advanced.MLE_trace_max_evals", -1, TYPE,
     "StatisticConfig.advanced.MLE_trace_max_evals takes an int from 0 to 2**64 - 1, not int -1"),
    ("stat-bounds-three", "fit_parameter_bounds", "{MT: (1.0, 2.0, 3.0)}", TYPE,
     "StatisticConfig.fit_parameter_bounds takes a dict {ParamId: (lower, upper)}"),
    ("stat-bounds-wrong-type", "fit_parameter_bounds", "{MT: 'wide'}", TYPE,
     "StatisticConfig.fit_parameter_bounds takes a dict {ParamId: (lower, upper)}"),
    ("stat-monitor-wrong-type", "progress_monitor", 5, TYPE,
     "StatisticConfig.progress_monitor takes a StatisticProgressMonitor or None, not int 5"),
    ("stat-print-none", "print_mc_progress", None, TYPE,
     "StatisticConfig.print_mc_progress takes a bool (True or False), not NoneType None"),
    ("wbc-scale-str", "wbc.matching_scale", "'160'", TYPE,
     "WilsonBuildConfig.matching_scale takes a float, not str '160'"),
    ("wbc-groups-none", "wbc.groups", None, TYPE, "WilsonBuildConfig.groups takes a set of WGroupId"),
    ("stat-skew-nan", "skew_abs_threshold", "float('nan')", RANGE,
     "StatisticConfig.skew_abs_threshold takes a number >= 0"),
    ("stat-skew-negative", "skew_abs_threshold", -0.2, RANGE, "StatisticConfig.skew_abs_threshold takes a number >= 0"),
    ("stat-adv-relevance-cutoff-2", "advanced.nuisance_relevance_cutoff", 2, RANGE,
     "StatisticConfig.advanced.nuisance_relevance_cutoff takes a number in [0, 1)"),
    ("stat-adv-context-sigma-negative", "advanced.nuisance_sensitivity_context_sigma", -0.35, RANGE,
     "StatisticConfig.advanced.nuisance_sensitivity_context_sigma takes a finite number >= 0"),
    ("stat-adv-probe-sigmas-0", "advanced.nuisance_sensitivity_probe_sigmas", 0, RANGE,
     "StatisticConfig.advanced.nuisance_sensitivity_probe_sigmas takes a finite number > 0"),
    ("stat-adv-eig-floor-nan", "advanced.MLE_profile_hessian_eig_floor_rel", "float('nan')", RANGE,
     "StatisticConfig.advanced.MLE_profile_hessian_eig_floor_rel takes a finite number >= 0"),
    ("stat-adv-hessian-step-0", "advanced.MLE_profile_hessian_step_scale", 0, RANGE,
     "StatisticConfig.advanced.MLE_profile_hessian_step_scale takes a finite number > 0"),
    ("stat-adv-sens-rel-cutoff-negative", "advanced.nuisance_sensitivity_rel_cutoff", -1e-6, RANGE,
     "StatisticConfig.advanced.nuisance_sensitivity_rel_cutoff takes a finite number >= 0"),
    ("stat-adv-scale-floor-0", "advanced.nuisance_sensitivity_scale_floor", 0, RANGE,
     "StatisticConfig.advanced.nuisance_sensitivity_scale_floor takes a finite number > 0"),
    ("stat-draws-1", "MC_draws", 1, RANGE, "StatisticConfig.MC_draws takes a number of draws >= 2"),
    ("stat-draws-0", "MC_draws", 0, RANGE, "StatisticConfig.MC_draws takes a number of draws >= 2"),
    ("stat-fit-draws-0", "fit:MC_draws", 0, RANGE, "StatisticConfig.MC_draws takes a number of draws >= 2"),
]


@pytest.fixture(scope="module")
def field_results(build_dir, tmp_path_factory):
    """Every field case run in one interpreter (the settings need no fresh
    database): case -> [error kind, message], or None when accepted."""
    from conftest import python_runner
    cases = [(c[0], c[1], c[2] if isinstance(c[2], str) else repr(c[2])) for c in FIELD_CASES]
    script = initialised(GOOD) + textwrap.dedent(f"""
        out = {{}}
        for case, field, value in {cases!r}:
            c = st.StatisticConfig()
            c.print_mc_progress = False
            wbc = common.WilsonBuildConfig()
            try:
                fit = field.startswith("fit:")
                name = field.split(":")[-1]
                owner = wbc if name.startswith("wbc.") else c.advanced if name.startswith("advanced.") else c
                setattr(owner, name.split(".")[-1], eval(value))
                if owner is not wbc:
                    s = st.StatisticInterface(c, oi)
                    s.compute_MLE([MT]) if fit else s.compute_uncertainties()
                out[case] = None
            except Exception as e:
                out[case] = [type(e).__name__, str(e)]
        print(json.dumps(out))
    """)
    proc = python_runner(build_dir, tmp_path_factory.mktemp("fields"))(script)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("case, field, value, kind, words", FIELD_CASES, ids=[c[0] for c in FIELD_CASES])
def test_a_setting_of_the_wrong_type_or_range_is_refused_by_its_name(field_results, case, field, value, kind,
                                                                     words):
    r = field_results[case]
    assert r is not None, f"{case} was accepted"
    assert r[0] == kind and words in r[1], r


# A contour that finds no point says why; copula matrices that are no
# correlation matrix, and nuisance files with an entry twice or a bound
# beyond a double, are named with what is wrong. (case, the words.)
OTHER_CASES = [
    ("stat-contour-bounds-miss-minimum", "they do not hold the best-fit point"),
    ("stat-contour-z-50", "the likelihood does not reach the contour's level inside them; widen the bounds or lower z"),
    ("copula-nan", "Copula correlation matrix: entry (0, 1) = nan is not a finite number"),
    ("copula-not-symmetric", "Copula correlation matrix: entry (0, 1) = 0.29999999999999999 differs from entry (1, 0)"),
    ("copula-diag-2", "Copula correlation matrix: entry (0, 0) = 2 lies on the diagonal, which holds ones"),
    ("nuis-duplicate-entry", "NuisanceReader: the nuisance MASS:25 is given twice, at"),
    ("nuis-user-min-quoted-huge", "NuisanceReader: field 'min_val' holds '1e999', beyond the range of a double"),
    # Gaussian draws centre on the value and ignore the bounds; a profiled
    # fit is held within them.
    ("nuis-user-bounds-exclude-centre",
     "The Gaussian nuisance SMINPUTS:4 (nuis-user-bounds-exclude-centre.yaml, line 2, entry nuisances/0) has the "
     "bounds [93, 94] that leave out its central value 91.188"),
    ("nuis-user-equal-bounds", "has the bounds [91.188, 91.188] of no width: its Monte-Carlo draws centre on 91.188"),
    ("lambda-decay-name-empty", "Cannot register a lambda decay without a name: LambdaDecayConfig.canonical is empty."),
    ("lambda-obs-name-empty", "Cannot register lambda decay Named: its observable 0 has no name"),
    # A parameter named twice is fitted once; a point or an override keyed by
    # a parameter the computation lacks is named with the ones it has.
    ("stat-mle-duplicate", "[WARN] The fit parameters name SMINPUTS:6 more than once: it is fitted once."),
    ("stat-manual-point-unknown-key",
     "Missing manual fit-parameter value for one scanned parameter. p_hat gives no value to SMINPUTS:6; it gives "
     "SMINPUTS:4, which the prepared likelihood does not have"),
    ("stat-override-marginal-unknown",
     "StatisticConfig.advanced.override_nuisance_marginals names SMINPUTS:44, which is no nuisance this computation "
     "draws: its override changes nothing (the closest retained nuisances are SMINPUTS:4"),
    ("stat-override-marginal-untyped",
     "override_nuisance_marginals names SMINPUTS:4, which is no nuisance this computation draws: its override "
     "changes nothing (the nuisance SMINPUTS:4 has a parameter type, which the ParamId of the override lacks"),
    ("stat-scan-nx-huge", "scan_likelihood_around_current_point: the grid of nx = 8589934592 by ny = 8589934592 "
                          "points does not fit in memory"),
    ("stat-csv-path-empty", "StatisticConfig.mc_samples_csv_path takes the path of the CSV file the samples go to "
                            "when write_mc_samples_csv is True, not an empty path"),
    # Measurements are filed by FLHA code: a second observable under one code
    # would take the first one's measurement.
    ("lambda-flha-clash", "Lambda observable Lin_Z of decay Lin_Z_Decay has the FLHA code 9901_1_1_22, which the "
                          "observable Lin_Y has already; give it a code of its own."),
    ("lambda-deps-unknown-param",
     "Lambda observable Lin_V of decay Lin_V_Decay declares the dependency SMINPUTS 66, which the database does not "
     'hold: no entry of block SMINPUTS is named "66"; the closest known names are "6"'),
    # A decay defined again (a script run again) takes over, with a warning.
    ("lambda-decay-twice", "[WARN] Decay Lin_W_Decay was registered again: its 1 selected observables are computed "
                           "by the new definition."),
]


@pytest.fixture(scope="module")
def other_results(build_dir, tmp_path_factory):
    """case -> the error or the warnings the case gave, as one text."""
    from conftest import python_runner
    two = GOOD + "    9902_1_0_0_0_0_0_0_1_22:\n      central_value: 81.0\n      stat_error: 0.4\n"
    script = initialised(two) + textwrap.dedent(f"""
        from pytolvarin.math.matrix import RealMatrix
        w = observable.LambdaObservableConfig.scalar(
            "Lin_W", lambda ctx, _id: ctx.get_sm_param(MT).real() - ctx.get_sm_param(MZ).real())
        w.flha = common.LhaID(9902, 1, 1, 22)
        w.dependencies = {{MT, MZ}}
        config = observable.LambdaDecayConfig()
        config.canonical = "Lin_W_Decay"
        config.observables = [w]
        oi.add_lambda_decay(config)
        c = st.StatisticConfig()
        c.print_mc_progress = False
        s = st.StatisticInterface(c, oi)
        out = {{}}
        def run(case, call):
            try:
                r = call()
                out[case] = r
            except Exception as e:
                out[case] = [type(e).__name__, str(e)]
        fit = s.compute_MLE([MT, MZ])
        t, z = fit.p_hat[MT], fit.p_hat[MZ]
        run("stat-contour-bounds-miss-minimum",
            lambda: s.compute_confidence_contour(MT, MZ, 1.0, [t + 10, t + 12, z + 1, z + 2]).success)
        run("stat-contour-z-50",
            lambda: s.compute_confidence_contour(MT, MZ, 50.0, [t - 2, t + 2, z - 0.05, z + 0.05]).success)
        nan = float("nan")
        for case, rows in [("copula-nan", [[1.0, nan], [nan, 1.0]]), ("copula-not-symmetric", [[1.0, 0.3], [0.5, 1.0]]),
                           ("copula-diag-2", [[2.0, 0.0], [0.0, 1.0]])]:
            run(case, lambda: st.CopulaFactory.create(st.CopulaType.GAUSSIAN,
                                                      st.GaussianCopulaConfig(RealMatrix(rows)), 1))
        entry = "  - {{block: MASS, code: 25, min: MIN, max: 126, distribution: flat}}\\n"
        gaussian = "  - {{block: SMINPUTS, code: 4, min: LOW, max: HIGH, distribution: gaussian}}\\n"
        for case, text in [("nuis-duplicate-entry", "nuisances:\\n" + entry.replace("MIN", "124") * 2),
                           ("nuis-user-min-quoted-huge", "nuisances:\\n" + entry.replace("MIN", "'1e999'")),
                           ("nuis-user-bounds-exclude-centre",
                            "nuisances:\\n" + gaussian.replace("LOW", "93").replace("HIGH", "94")),
                           ("nuis-user-equal-bounds",
                            "nuisances:\\n" + gaussian.replace("LOW", "91.188").replace("HIGH", "91.188"))]:
            with open(case + ".yaml", "w") as f:
                f.write(text)
            run(case, lambda: s.set_nuisance_user_file(case + ".yaml"))
        for case, decay, name in [("lambda-decay-name-empty", "", "X"), ("lambda-obs-name-empty", "Named", "")]:
            obs = observable.LambdaObservableConfig.scalar(name, lambda ctx, _id: 1.0)
            config = observable.LambdaDecayConfig()
            config.canonical = decay
            config.observables = [obs]
            run(case, lambda: observable.ObservableInterface().add_lambda_decay(config) and None)
        run("stat-mle-duplicate", lambda: s.compute_MLE([MT, MT]).p_hat[MT])
        out["stat-mle-single"] = s.compute_MLE([MT]).p_hat[MT]
        run("stat-manual-point-unknown-key",
            lambda: (s.prepare_likelihood_for_scan([MT]), s.set_manual_scan_point({{MZ: 91.0}}, {{}})) and None)
        def scan():
            s.prepare_likelihood_for_scan([MT, MZ])
            s.scan_likelihood_around_current_point(MT, MZ, 1.0, 0.01, 2**33, 2**33)
        run("stat-scan-nx-huge", scan)
        c3 = st.StatisticConfig()
        c3.write_mc_samples_csv = True
        c3.mc_samples_csv_path = ""
        run("stat-csv-path-empty", lambda: st.StatisticInterface(c3, oi) and None)
        for case, key in [("stat-override-marginal-unknown", pid(44)),
                          ("stat-override-marginal-untyped", common.ParamId(common.BlockName("SMINPUTS"),
                                                                             common.LhaID(4)))]:
            c2 = st.StatisticConfig()
            c2.print_mc_progress = False
            c2.MC_draws = 20
            c2.advanced.override_nuisance_marginals = {{key: st.MarginalType.FLAT}}
            run(case, lambda: st.StatisticInterface(c2, oi).compute_uncertainties() and None)
        def lambda_decay(decay, name, flha, deps):
            obs = observable.LambdaObservableConfig.scalar(name, lambda ctx, _id: 2.0)
            if flha is not None:
                obs.flha = flha
            obs.dependencies = deps
            config = observable.LambdaDecayConfig()
            config.canonical = decay
            config.observables = [obs]
            return config
        run("lambda-flha-clash",
            lambda: oi.add_lambda_decay(lambda_decay("Lin_Z_Decay", "Lin_Z", common.LhaID(9901, 1, 1, 22), set()))
            and None)
        run("lambda-deps-unknown-param",
            lambda: oi.add_lambda_decay(lambda_decay("Lin_V_Decay", "Lin_V", None, {{MT, pid(66)}})) and None)
        run("lambda-decay-twice",
            lambda: oi.add_lambda_decay(lambda_decay("Lin_W_Decay", "Lin_W", common.LhaID(9902, 1, 1, 22), set()))
            and None)
        out["lambda-decay-twice-value"] = oi.compute_observable(common.ObservableMapper.id_of("Lin_W"))[0].value
        print(json.dumps(out))
    """)
    proc = python_runner(build_dir, tmp_path_factory.mktemp("other"))(script)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    out = json.loads(proc.stdout.strip().splitlines()[-1])
    # A case that gave no error is judged by the warnings printed.
    return {case: json.dumps(r) + proc.stdout for case, r in out.items()}, out


@pytest.mark.parametrize("case, words", OTHER_CASES, ids=[c[0] for c in OTHER_CASES])
def test_a_failed_contour_a_copula_or_a_nuisance_file_says_what_is_wrong(other_results, case, words):
    texts, results = other_results
    assert case in results
    if case.startswith("stat-contour"):
        assert results[case] is False  # no contour, and a WARN says why
    if case == "stat-mle-duplicate":
        assert results[case] == pytest.approx(results["stat-mle-single"], rel=1e-9)  # the fit of m_t named once
    if case == "lambda-decay-twice":
        assert results["lambda-decay-twice-value"] == 2.0  # the new definition's
    assert words in texts[case], texts[case][-3000:]


def init_result(run_python, setup):
    """The error [kind, message] of init on the shipped card after the
    script lines `setup` (which write files and set the paths), or None; and
    the output."""
    proc = run_python("import json\nfrom pytolvarin import core\n" + textwrap.dedent(setup) + textwrap.dedent(f"""
        try:
            core.TolvarinMaster().init({str(SM_CARD)!r})
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e)]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1]), proc.stdout


# A parameter file's errors, like a measurement's, are finite and not
# negative: a negative one was squared into the Monte-Carlo variance and
# entered a profiled fit as a negative width (ell = -5 at the best fit).
@pytest.mark.parametrize("field", ["stat_error", "syst_error"])
def test_a_negative_error_in_a_parameter_file_is_refused_by_its_entry(run_python, field):
    result, _ = init_result(run_python, f"""
        with open("my_sm.yaml", "w") as f:
            f.write("SMINPUTS:\\n  4:\\n    central_value: 91.188\\n    {field}: -0.0021\\n")
        core.TolvarinMaster().pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: "my_sm.yaml"}})
    """)
    assert result is not None, "accepted"
    assert result[0] == "ValueError", result
    assert f"The parameter's {field} is -0.0021; an error must be a finite number, not negative" in result[1]
    assert "my_sm.yaml, line 4, entry 4 of block SMINPUTS" in result[1], result[1]


# An uncertainty far wider than its value (1e300 for M_Z) puts every draw
# where the model refuses it: the Monte Carlo gives up with the model's
# message, which names the drawn value alone; the draw and the uncertainty
# it came from follow it.
def test_a_monte_carlo_that_gives_up_names_the_uncertainty_its_draws_came_from(run_python, tmp_path):
    (tmp_path / "my_sm.yaml").write_text("SMINPUTS:\n  4:\n    central_value: 91.188\n    stat_error: 1.0e+300\n")
    setup = initialised(GOOD).replace('core.APIPath.USER_OBS_VALUES: "obs.yaml"',
                                      'core.APIPath.USER_OBS_VALUES: "obs.yaml", core.APIPath.USER_SM_PARAMS: "my_sm.yaml"')
    assert "my_sm.yaml" in setup
    proc = run_python(setup + textwrap.dedent("""
        c = st.StatisticConfig()
        c.print_mc_progress = False
        c.MC_draws = 50
        try:
            st.StatisticInterface(c, oi).compute_uncertainties()
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e)]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    kind, message = json.loads(proc.stdout.strip().splitlines()[-1])
    assert kind == "ValueError", message
    assert message.startswith("SMINPUTS 4 (M_Z) = "), message  # the model's own words first
    assert "(from a Monte-Carlo draw, the last of 20001 rejected: the draw set SMINPUTS:4 = " in message, message
    assert ("drawn around its central value 91.188 with the width 1e+300 (stat_error 1e+300, syst_error 0; given in "
            in message), message
    assert ("my_sm.yaml, line 4, entry 4 of block SMINPUTS), an uncertainty at least as large as the central value: "
            "the input at fault is that uncertainty)") in message, message


# Correlation files a user gets wrong, read at init: an entry that waits for
# observables a script defines later is checked as one of known observables
# is; an experiment no measurement gives, or a parameter no input gives, is
# named in a warning (a file may serve several runs and cards).
W_ID = "9902_1_0_0_0_0_0_0_1_22"
PAIR = "    - id_1: {a}\n      id_2: {b}\n      stat_correlation: {rho}\n"
# (case, observable correlations, parameter correlations, "error" or "warn", its words).
CORRELATION_CASES = [
    ("corr-self-correlation", "correlations:\n  DEFAULT:\n" + PAIR.format(a=Y_ID, b=Y_ID, rho=0.5), None, "error",
     ["Correlation entry 0 of experiment DEFAULT in ", 'corr.yaml", line 3: pairs DEFAULT :: ' + Y_ID +
      " with itself"]),
    ("corr-contradicting-pair",
     "correlations:\n  DEFAULT:\n" + PAIR.format(a=Y_ID, b=W_ID, rho=0.5) + PAIR.format(a=W_ID, b=Y_ID, rho=0.2),
     None, "error", ['corr.yaml", line 6: gives DEFAULT :: ' + W_ID + " and DEFAULT :: " + Y_ID +
            " the correlations (0.2, 0), but an earlier entry gives them (0.5, 0)."]),
    ("corr-unknown-experiment", "correlations:\n  DEFAUT:\n" + PAIR.format(a=Y_ID, b=W_ID, rho=0.5), None, "warn",
     ['Correlation experiment DEFAUT in ', 'corr.yaml", line 2: no measured experiment is named "DEFAUT"; '
      'the closest known name is "DEFAULT". Its correlations apply to no measurement.']),
    ("pcorr-unknown-entry", "correlations:\n  DEFAULT:\n" + PAIR.format(a=Y_ID, b=W_ID, rho=0.5),
     "correlations:\n  - block_1: SMINPUTS\n    id_1: 66\n    block_2: SMINPUTS\n    id_2: 4\n"
     "    stat_correlation: 0.3\n", "warn",
     ['pcorr.yaml", line 2, block_1 and id_1: SMINPUTS 66 is no parameter of the inputs: no entry of block '
      'SMINPUTS is named "66"; the closest known names are "6"', "Its correlations apply to nothing."]),
]


@pytest.mark.parametrize("case, observables, parameters, kind, words", CORRELATION_CASES,
                         ids=[c[0] for c in CORRELATION_CASES])
def test_a_correlation_file_naming_a_pair_twice_or_an_unknown_input_is_refused_or_said(run_python, case, observables,
                                                                                        parameters, kind, words):
    two = GOOD + f"    {W_ID}:\n      central_value: 81.0\n      stat_error: 0.4\n"
    result, output = init_result(run_python, f"""
        paths = {{core.APIPath.USER_OBS_VALUES: "obs.yaml", core.APIPath.USER_OBS_CORR: "corr.yaml"}}
        for name, text in (("obs.yaml", {two!r}), ("corr.yaml", {observables!r}), ("pcorr.yaml", {parameters!r})):
            if text is not None:
                with open(name, "w") as f:
                    f.write(text)
        if {parameters!r} is not None:
            paths[core.APIPath.USER_PARAM_CORR] = "pcorr.yaml"
        core.TolvarinMaster().pre_init_set_paths(paths)
    """)
    if kind == "warn":
        assert result is None, result
        warnings = [line for line in output.splitlines() if "[WARN]" in line]
        assert any(all(text in line for text in words) for line in warnings), warnings
        return
    assert result is not None, f"{case} was accepted"
    assert result[0] == "ValueError", result
    for text in words:
        assert text in result[1], result[1]


# What the callable of a lambda observable returns that is no finite real
# number is named with the observable's name: a Monte-Carlo run that meets
# NaN or an infinity in every draw, a value of no number type, an int past a
# double's range; a complex value gives its real part with a warning.
# (case, the value returned, the workflow, the words of the error or of the
# warning when the workflow runs.)
CONVERT = "Unable to convert the result of a lambda observable ({kind}) to a float: the lambda observable Lin_Y returned "
CALLBACK_CASES = [
    ("cb-nan-always-mc", "float('nan')", "mc", "MC prediction contains non-finite observable: Lin_Y [0, 0] = nan"),
    ("cb-inf-always-mc", "float('inf')", "mc", "MC prediction contains non-finite observable: Lin_Y [0, 0] = inf"),
    ("cb-none-mc", "None", "mc", CONVERT.format(kind="NoneType") + "NoneType None, which is no number"),
    ("cb-none-fit", "None", "fit", CONVERT.format(kind="NoneType") + "NoneType None, which is no number"),
    ("cb-string-mc", "'9290.8'", "mc", CONVERT.format(kind="str") + "str '9290.8', which is no number"),
    ("cb-string-fit", "'9290.8'", "fit", CONVERT.format(kind="str") + "str '9290.8', which is no number"),
    ("cb-huge-int-mc", "10**400", "mc",
     CONVERT.format(kind="int") + "int 1000000000000000000000000000000000000000... (401 characters), beyond the range"),
    ("cb-huge-int-fit", "10**400", "fit", CONVERT.format(kind="int") + "int 10000"),
    ("cb-complex-fit", "complex(y, 0.5 * y)", "fit",
     "that the lambda observable Lin_Y returned is complex: the observable takes its real part"),
]


@pytest.mark.parametrize("value, workflow, words", [c[1:] for c in CALLBACK_CASES], ids=[c[0] for c in CALLBACK_CASES])
def test_a_lambda_observable_returning_no_finite_number_is_named(run_python, value, workflow, words):
    call = "s.compute_uncertainties()" if workflow == "mc" else "s.compute_MLE([MT]).p_hat[MT]"
    script = textwrap.dedent(FIT.split("out = {}")[0]).replace(
        "ctx.get_sm_param(MT).real() + 100.0 * ctx.get_sm_param(MZ).real())",
        f"(lambda y: {value})(ctx.get_sm_param(MT).real() + 100.0 * ctx.get_sm_param(MZ).real()))")
    proc = run_python(script + textwrap.dedent(f"""
        with open("obs.yaml", "w") as f:
            f.write({GOOD!r})
        core.TolvarinMaster().pre_init_set_paths({{core.APIPath.USER_OBS_VALUES: "obs.yaml"}})
        core.TolvarinMaster().init({str(SM_CARD)!r})
        c = st.StatisticConfig()
        c.print_mc_progress = False
        c.MC_draws = 20
        try:
            s = st.StatisticInterface(c, linear_facade())
            {call}
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e)]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    result = json.loads(proc.stdout.strip().splitlines()[-1])
    if value.startswith("complex"):
        # The real part is the linear value: the fit lands on the closed form.
        assert result is None, result
        warnings = [line for line in proc.stdout.splitlines() if "[WARN]" in line and words in line]
        assert len(warnings) == 1, proc.stdout[-3000:]
    else:
        assert result is not None, "accepted"
        assert words in result[1], result[1]
