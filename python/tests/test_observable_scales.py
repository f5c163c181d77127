"""The hadronic scale a script writes is the one the observables are
computed at, whether it was written before or after a facade was made: a
facade made before the write computes, at its first computation and later,
bit for bit what a facade made after it computes. Each scenario runs in a
fresh interpreter (one database per process)."""
import json
import pathlib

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
