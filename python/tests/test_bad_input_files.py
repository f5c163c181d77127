"""Input files a user gets wrong, read as a script reads them: each one is
refused when it is read, with the library's message followed by the file
and the line, instead of a fit that later reports success on nonsense or
says only that no measurement is available. Each case starts a fresh
interpreter (the database is initialised once per process)."""
import json
import pathlib
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

# The measurement of a Python observable 9901_1 (binned FLHA form) in the
# user's observable file.
MEASUREMENT = "FOBS:\n  DEFAULT:\n    9901_1_0_0_0_0_0_0_1_22:\n"
# The binned FLHA identifier of an LHCb measurement of B -> K* mu mu in [0.1, 0.98].
KSTAR_BIN = "511_931_0_1_1_0_98_2_3_313_13_-13"

CASES = [
    # A NaN measurement: the YAML word, and the JSON literal.
    ("USER_OBS_VALUES", "obs.yaml", MEASUREMENT + "      central_value: nan\n      stat_error: 0.5\n",
     "ValueError", "The measurement's central_value is nan; it must be a finite number (obs.yaml, line 4, entry "
                   "9901_1_0_0_0_0_0_0_1_22 of block FOBS)"),
    ("DEFAULT_OBS_VALUES", "obs.json",
     '{"FOBS": {"DEFAULT": {\n  "9901_1_0_0_0_0_0_0_1_22": {"central_value": 1.0,\n    "syst_error": -Infinity}}}}',
     "ValueError", "The measurement's syst_error is -inf; an error must be a finite number, not negative (obs.json, "
                   "line 3, entry 9901_1_0_0_0_0_0_0_1_22 of block FOBS)"),
    # A value typed twice: the later one used to win without a word.
    ("USER_SM_PARAMS", "sm.yaml", "SMINPUTS:\n  6:\n    central_value: 172.57\n  6:\n    central_value: 95\n",
     "RuntimeError", "YAML: duplicate key '6', first written on line 2 (sm.yaml, line 4)"),
    # Correlation matrices: a measurement correlated with itself.
    ("USER_OBS_CORR", "corr.yaml",
     f"correlations:\n  LHCb:\n    - id_1: {KSTAR_BIN}\n      id_2: {KSTAR_BIN}\n      stat_correlation: 0.3\n",
     "ValueError", "Correlation entry 0 of experiment LHCb in \"corr.yaml\", line 3: pairs LHCb:"),
]


@pytest.mark.parametrize("path, name, text, error, message", CASES, ids=[c[1] + ":" + c[3] for c in CASES])
def test_a_bad_file_is_refused_naming_file_and_line(run_python, path, name, text, error, message):
    proc = run_python(textwrap.dedent(f"""
        import json, os
        from pytolvarin import core
        with open({name!r}, "w") as f:
            f.write({text!r})
        core.TolvarinMaster().pre_init_set_paths({{core.APIPath.{path}: {name!r}}})
        try:
            core.TolvarinMaster().init({str(SM_CARD)!r})
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e).replace(os.getcwd() + os.sep, "")]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r is not None, "the file was accepted"
    assert r[0] == error
    assert r[1].startswith(message), r[1]


# Nuisance files read by the statistics facade: a one-line (flow) entry is
# read like any other; a distribution no propagation can draw, and an entry
# for a parameter the database does not hold, are refused where they stand.
def test_nuisance_files_are_read_whole_or_refused_where_they_fail(run_python):
    proc = run_python(textwrap.dedent(f"""
        import json, os
        from pytolvarin import common, core, observable, statistic as st
        core.TolvarinMaster().init({str(SM_CARD)!r})
        oi = observable.ObservableInterface()
        oi.add_observable(common.Observables.BR_BS_MUMU_UNTAG, common.QCDOrder.NNLO, True)
        c = st.StatisticConfig()
        c.print_mc_progress = False
        s = st.StatisticInterface(c, oi)
        files = {{
            "flow.yaml": "nuisances:\\n  - {{block: MASS, code: 25, min_val: 124, max_val: 126, distribution: flat}}\\n",
            "half.yaml": "nuisances:\\n  - block: MASS\\n    code: 25\\n    min: 124\\n    max: 126\\n"
                         "    distribution: half_gaussian\\n",
            "ghost.yaml": "nuisances:\\n  - {{block: MASS, code: 999999, min: 0, max: 1, distribution: flat}}\\n",
        }}
        out = {{}}
        for name, text in files.items():
            with open(name, "w") as f:
                f.write(text)
            try:
                s.set_nuisance_user_file(name)
                out[name] = None
            except Exception as e:
                out[name] = [type(e).__name__, str(e).replace(os.getcwd() + os.sep, "")]
        print(json.dumps(out))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["flow.yaml"] is None
    assert r["half.yaml"] == ["RuntimeError", "NuisanceReader: distribution 'half_gaussian' is not available for "
                                              "nuisance parameters; use gaussian or flat (half.yaml, line 2, entry "
                                              "nuisances/0)"]
    assert r["ghost.yaml"] == ["RuntimeError", "StatisticManager: the nuisance specification of MASS:999999 names no "
                                               "parameter of the database (ghost.yaml, line 2, entry nuisances/0)"]
