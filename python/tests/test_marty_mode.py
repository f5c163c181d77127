"""MARTY mode from Python on the test installation of MARTY (the stand-in
built with the tests, <build>/marty_standin): with the Standard Model as the
MARTY model, every coefficient comes from generated programs, and the
observables equal those of the Standard-Model mode. The stand-in gives the
library's own LO matching values; both modes are computed at LO, the only
order MARTY gives.

A cold MARTY build compiles two programs per coefficient, a few seconds
each: the observable here reads one group of five coefficients. That every
coefficient of group B equals its built-in value through the whole library
is the C++ test MartyMode.StandardModelTwinOfGroupBEqualsTheBuiltInValues;
what every kind of template computes, MartyBridge tests."""
import json
import pathlib
import subprocess
import sys
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
TEMPLATES = REPO / "assets" / "template" / "MARTY"
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
SM_MODEL = REPO / "assets" / "input_files" / "marty_model" / "sm.h"


def test_every_coefficient_of_the_built_in_groups_has_a_template():
    from pytolvarin import common

    missing = [common.WCoefMapper.str(coef)
               for group in common.WGroup.__members__.values()
               for coef in common.WCoefMapper.get_group(group)
               if not (TEMPLATES / f"{common.WCoefMapper.str(coef)}.cpp").is_file()]
    assert missing == []


def test_the_templates_are_those_their_generator_writes():
    proc = subprocess.run([sys.executable, str(REPO / "tools" / "marty" / "write_templates.py"), "--check"],
                          capture_output=True, text=True)
    assert proc.returncode == 0, proc.stdout + proc.stderr


BODY = """
import json, sys
from pytolvarin import common, core, observable
O = common.Observables
master = core.TolvarinMaster()
config = core.TolvarinConfig()
if {marty!r}:
    master.pre_init_set_marty_path({standin!r})
    master.pre_init_set_marty_cache_dir({cache!r})
    config.model = common.Model.MARTY
    config.mty_model_name = "SM"
    config.mty_model_path = {model!r}
master.init({card!r}, config)
facade = observable.ObservableInterface()
for name in {names!r}:
    facade.add_observable(getattr(O, name), common.QCDOrder.LO)
print(json.dumps({{str(k): v[0].value for k, v in facade.compute_all().items()}}))
"""


def computed(run_python, tmp_path, build_dir, names, marty):
    code = BODY.format(marty=marty, standin=str(build_dir / "marty_standin"), cache=str(tmp_path / "marty cache"),
                       model=str(SM_MODEL), card=str(SM_CARD), names=names)
    proc = run_python(textwrap.dedent(code))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


# B+ -> tau nu reads the five coefficients of b -> u tau nu, the tree-level
# W exchange C_V1 among them: from the generated programs in MARTY mode.
@pytest.mark.long
def test_marty_mode_with_the_standard_model_equals_the_standard_model_mode(run_python, tmp_path, build_dir):
    assert (build_dir / "marty_standin" / "include" / "marty.h").is_file(), "the test MARTY installation is not built"
    names = ["BR_BU_TAU_NU"]
    standard = computed(run_python, tmp_path, build_dir, names, marty=False)
    marty = computed(run_python, tmp_path, build_dir, names, marty=True)
    assert len(standard) == len(names) and marty.keys() == standard.keys()
    # The Standard-Model twin and the model's own part, each from programs
    # of its own.
    built = sorted(p.name for p in (tmp_path / "marty cache").glob("generated_*.cpp"))
    coefficients = ("C_S1", "C_S2", "C_T", "C_V1", "C_V2")
    assert built == sorted([f"generated_SM_{c}_bu.cpp" for c in coefficients]
                           + [f"generated_SM__bsm_only_{c}_bu.cpp" for c in coefficients])
    for name, value in standard.items():
        assert value > 0, name
        assert marty[name] == pytest.approx(value, rel=1e-6), name
