"""Experimental correlations of observables defined in Python: a user
correlation file may name them before the script defines them (the files are
read at init), and a fit uses the correlation once they are known."""
import json
import math
import pathlib
import textwrap

import pytest

SM_CARD = pathlib.Path(__file__).resolve().parents[2] / "assets" / "input_files" / "sm.slha"

# Y = m_t + 100 M_Z measured 9290.8 +- 0.5 and W = m_t - M_Z measured
# 81.0 +- 0.4, correlated with rho (the user file), both in the DEFAULT
# experiment; m_t and M_Z are the fit parameters, so no nuisance is left.
PRELUDE = f"""
import json
from pytolvarin import common, core, observable, statistic as st
PT = common.ParameterType
Y_ID, W_ID = "9901_1_0_0_0_0_0_0_1_22", "9902_1_0_0_0_0_0_0_1_22"
with open("obs.yaml", "w") as f:
    f.write("FOBS:\\n  DEFAULT:\\n"
            f"    {{Y_ID}}:\\n      central_value: 9290.8\\n      stat_error: 0.5\\n"
            f"    {{W_ID}}:\\n      central_value: 81.0\\n      stat_error: 0.4\\n")
def correlations(*entries):
    with open("corr.yaml", "w") as f:
        f.write("correlations:\\n  DEFAULT:\\n")
        for a, b, rho in entries:
            f.write(f"    - id_1: {{a}}\\n      id_2: {{b}}\\n      stat_correlation: {{rho}}\\n")
    core.TolvarinMaster().pre_init_set_paths({{core.APIPath.USER_OBS_VALUES: "obs.yaml",
                                               core.APIPath.USER_OBS_CORR: "corr.yaml"}})
def pid(code):
    return common.ParamId(PT.SM, common.BlockName("SMINPUTS"), common.LhaID(code))
MT, MZ = pid(6), pid(4)
def facade():
    y = observable.LambdaObservableConfig.scalar(
        "Corr_Y", lambda ctx, _id: ctx.get_sm_param(MT).real() + 100.0 * ctx.get_sm_param(MZ).real())
    y.flha = common.LhaID(9901, 1, 1, 22)
    y.dependencies = {{MT, MZ}}
    w = observable.LambdaObservableConfig.scalar(
        "Corr_W", lambda ctx, _id: ctx.get_sm_param(MT).real() - ctx.get_sm_param(MZ).real())
    w.flha = common.LhaID(9902, 1, 1, 22)
    w.dependencies = {{MT, MZ}}
    config = observable.LambdaDecayConfig()
    config.canonical = "Corr_Pair"
    config.observables = [y, w]
    oi = observable.ObservableInterface()
    oi.add_lambda_decay(config)
    c = st.StatisticConfig()
    c.print_mc_progress = False
    return st.StatisticInterface(c, oi)
"""


@pytest.mark.parametrize("rho", [0.5, -0.3])
def test_a_correlation_of_python_observables_enters_the_fit(run_python, rho):
    done = run_python(PRELUDE + textwrap.dedent(f"""
        correlations((Y_ID, W_ID, {rho}))
        core.TolvarinMaster().init({str(SM_CARD)!r})
        fit = facade().compute_MLE([MT, MZ])
        print(json.dumps({{"ok": fit.fit_ok, "t": fit.p_hat_std[MT], "z": fit.p_hat_std[MZ]}}))
    """))
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    r = json.loads(done.stdout.strip().splitlines()[-1])
    # Two measurements fix the two parameters: their covariance is
    # J^-1 C J^-T with J = [[1, 100], [1, -1]] and C the measurements'.
    sy, sw = 0.5, 0.4
    c_yy, c_yw, c_ww = sy * sy, rho * sy * sw, sw * sw
    det = -1.0 - 100.0
    inv = [[-1.0 / det, -100.0 / det], [-1.0 / det, 1.0 / det]]  # J^-1
    def var(row):
        a, b = inv[row]
        return a * a * c_yy + 2 * a * b * c_yw + b * b * c_ww
    assert r["ok"]
    assert r["t"] == pytest.approx(math.sqrt(var(0)), rel=1e-3)
    assert r["z"] == pytest.approx(math.sqrt(var(1)), rel=1e-3)


def test_a_correlation_naming_an_observable_never_defined_fails_the_fit_naming_it(run_python):
    done = run_python(PRELUDE + textwrap.dedent(f"""
        correlations((Y_ID, W_ID, 0.5), (Y_ID, "9903_1_0_0_0_0_0_0_1_22", 0.2))
        core.TolvarinMaster().init({str(SM_CARD)!r})
        try:
            facade().compute_MLE([MT, MZ])
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e)]))
    """))
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    kind, message = json.loads(done.stdout.strip().splitlines()[-1])
    assert kind == "ValueError"
    assert message.startswith("Correlation entry 1 of experiment DEFAULT in ")
    assert message.endswith('corr.yaml", line 6: id_2 9903_1_0_0_0_0_0_0_1_22 names no known observable (define '
                            "it before its correlations are used).")
