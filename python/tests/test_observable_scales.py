"""The hadronic scale a script writes is the one the observables are
computed at, whether it was written before or after a facade was made: a
facade made before the write computes, at its first computation and later,
bit for bit what a facade made after it computes. Each scenario runs in a
fresh interpreter (one database per process)."""
import json
import pathlib
import textwrap

import pytest

SM_CARD = pathlib.Path(__file__).resolve().parents[2] / "assets" / "input_files" / "sm.slha"

SCRIPT = """
import json
from pytolvarin import common, core, observable, wilson
O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
core.TolvarinMaster().init({card!r})
SELECTION = [O.BR_BS_MUMU_UNTAG, O.BR_B__KSTAR_GAMMA]
def facade():
    made = observable.ObservableInterface()
    for obs in SELECTION:
        made.add_observable(obs, QO.NNLO)
    return made
def values(made):
    made.compute_all()
    return [float(made.compute_observable(obs)[0].value).hex() for obs in SELECTION]
def hadronic_scale():
    return observable.ObservableInterface().get_param("B_SCALE", common.LhaID(1), PT.WILSON)
def write(value):
    if {how!r} == "WilsonInterface.set_hadronic_scale":
        wilson.wilson_interface.WilsonInterface().set_hadronic_scale(value)
    else:
        observable.ObservableInterface().set_param("B_SCALE", common.LhaID(1), value, PT.WILSON)
steps = {{}}
steps["card"] = values(facade())
early = facade()
write(3.0)
steps["early, first computation"] = values(early)
steps["scale after it"] = hadronic_scale()
steps["made after the write"] = values(facade())
write(3.5)
steps["early, after a second write"] = values(early)
steps["made after the second write"] = values(facade())
print(json.dumps(steps))
"""


@pytest.mark.parametrize("how", ["WilsonInterface.set_hadronic_scale", "ObservableInterface.set_param"])
def test_a_facade_made_before_a_scale_was_written_computes_at_it(run_python, how):
    proc = run_python(SCRIPT.format(card=str(SM_CARD), how=how))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    steps = json.loads(proc.stdout.strip().splitlines()[-1])
    assert steps["scale after it"] == 3.0
    assert steps["early, first computation"] == steps["made after the write"]
    assert steps["early, after a second write"] == steps["made after the second write"]
    # Each scale is really another one: every value moved with it.
    for a, b in [("card", "made after the write"), ("made after the write", "made after the second write")]:
        assert all(x != y for x, y in zip(steps[a], steps[b])), (a, b)


REFUSED = ("The hadronic scale WILSON B_SCALE 1 = {value:g} GeV{origin} is refused: it must be at least 1 GeV. The "
           "b-decay coefficients and the strong coupling are run to it in perturbation theory, which fails far "
           "below the b mass and gives unphysical rates.")

SETTERS = {
    "set_param": "observable.ObservableInterface().set_param('B_SCALE', common.LhaID(1), {value!r}, PT.WILSON)",
    "set_hadronic_scale": "wilson.wilson_interface.WilsonInterface().set_hadronic_scale({value!r})",
    "build": """
config = common.WilsonBuildConfig()
config.groups = {{common.GroupMapper.to_id(common.WGroup.B)}}
config.matching_scale, config.hadronic_scale, config.order = 80.0, {value!r}, QO.NNLO
wilson.wilson_interface.WilsonInterface().build(config)""",
}


# A hadronic scale far below the b mass (0.5 GeV) gave BR(B -> Xs gamma) =
# 0.093 and a negative BR(B -> Xs l l). Below 1 GeV it is refused with a
# ValueError wherever a script sets it, and the scale keeps its value; 1 GeV
# itself is taken.
@pytest.mark.parametrize("how", list(SETTERS))
@pytest.mark.parametrize("value, refused", [(0.5, True), (0.999, True), (1.0, False)])
def test_a_hadronic_scale_below_one_gev_is_refused_where_it_is_set(run_python, how, value, refused):
    proc = run_python(f"""
import json
from pytolvarin import common, core, observable, wilson
QO, PT = common.QCDOrder, common.ParameterType
core.TolvarinMaster().init({str(SM_CARD)!r})
scale = lambda: observable.ObservableInterface().get_param("B_SCALE", common.LhaID(1), PT.WILSON)
before = scale()
try:
{textwrap.indent(SETTERS[how].format(value=value).strip(), "    ")}
    error = None
except ValueError as e:
    error = str(e)
print(json.dumps([before, scale(), error]))
""")
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    before, after, error = json.loads(proc.stdout.strip().splitlines()[-1])
    if refused:
        assert error == REFUSED.format(value=value, origin="")
        assert after == before
    else:
        assert error is None
        assert after == value


# A user file that gives the scale is refused when it is read, naming it.
def test_a_user_file_with_a_hadronic_scale_below_one_gev_is_refused_at_init(run_python, tmp_path):
    user_sm = tmp_path / "sm.yaml"
    user_sm.write_text("B_SCALE:\n  1:\n    central_value: 0.5\n")
    proc = run_python(f"""
from pytolvarin import core
master = core.TolvarinMaster()
master.pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: {str(user_sm)!r}}})
try:
    master.init({str(SM_CARD)!r})
    print("accepted")
except ValueError as e:
    print(e)
""")
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    assert proc.stdout.strip().splitlines()[-1] == REFUSED.format(value=0.5, origin=f' from "{user_sm}"')


# Lambda_h sets the hard-spectator scale of B -> K* gamma, sqrt(m_b
# Lambda_h), where the decay reads C2 and C8: below 1 GeV it is refused
# naming both inputs.
def test_a_hard_spectator_scale_below_one_gev_is_refused_naming_its_inputs(run_python):
    proc = run_python(f"""
from pytolvarin import common, core, observable
QO, PT = common.QCDOrder, common.ParameterType
core.TolvarinMaster().init({str(SM_CARD)!r})
facade = observable.ObservableInterface()
facade.set_param("B_Ks", common.LhaID(14), 0.2, PT.DECAY)
facade.add_observable(common.Observables.BR_B__KSTAR_GAMMA, QO.NNLO)
try:
    facade.compute_observable(common.Observables.BR_B__KSTAR_GAMMA)
    print("accepted")
except ValueError as e:
    print(e)
print(facade.get_param("SMINPUTS", common.LhaID(5), PT.SM))
""")
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    message, m_b = proc.stdout.strip().splitlines()[-2:]
    mu_h = (float(m_b) * 0.2) ** 0.5
    assert message == (f"The hard-spectator scale mu_h = sqrt(m_b Lambda_h) = {mu_h:g} GeV, from SM SMINPUTS 5 "
                       f"(m_b) = {float(m_b):g} GeV and DECAY B_Ks 14 (Lambda_h) = 0.2 GeV, is below 1 GeV, where "
                       "the coefficients and the strong coupling can no longer be run to it.")
