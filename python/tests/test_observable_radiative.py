"""B -> K* gamma and B -> Xs gamma from Python on the shipped Standard-Model
defaults: each observable within a band around its published value, the
BKstarGammaConfig record as Python sees it, and its way to the decay.

BR(B -> Xs gamma) follows the 2006 NNLO analysis (3.15(23)e-4 with its own
inputs, Misiak et al., hep-ph/0609232); the 2015 update gives 3.36(23)e-4
(Misiak et al., arXiv:1503.01789). A second transcription of every formula
of the rate (tools/checks/bxs_gamma_rate.py), fed with the members the decay
loads on these defaults and with C1 ... C8 matched and run a second way
(tools/checks/b_wilson_sm.py: the matching transcribed again, the
renormalisation-group equation integrated numerically), gives 3.297465e-4,
the library's value to 2e-8 (tools/checks/bxs_gamma_chain.py). Each script
runs in a fresh interpreter: the parameter database is one per process."""
import json
import math
import os
import pathlib
import subprocess
import sys
import textwrap

import numpy
import pytest

import pytolvarin

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

# observable: (low, high, published value and source)
BANDS = {
    "BR_B0__K0*_gamma": (2.5e-5, 6.0e-5, "SM 4.2(9)e-5 (QCD factorisation, BSZ form factors); measured 4.2e-5"),
    "BR_B__K*_gamma": (2.5e-5, 6.0e-5, "SM 4.2(9)e-5; measured 3.9e-5"),
    "IA_B0__K0*_gamma": (0.01, 0.12, "SM 0.03-0.08 (Kagan, Neubert 2002); measured +0.05(2) (Belle II 2024)"),
    "BR_B__Xs_gamma": (2.9e-4, 3.8e-4, "3.15(23)e-4 for the 2006 NNLO analysis; 3.36(23)e-4 (Misiak et al. 2015)"),
}

PRELUDE = f"""
import json
import math
from pytolvarin import common, core, observable
O, QO = common.Observables, common.QCDOrder
core.TolvarinMaster().init({str(SM_CARD)!r})

def value_of(facade, name):
    obs = common.ObservableMapper.id_of(name)
    facade.add_observable(obs, QO.NNLO)
    return facade.compute_observable(obs)[0].value
"""


@pytest.fixture(scope="module")
def run_script(tmp_path_factory, build_dir):
    def run(body):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build_dir / "python"), env.get("PYTHONPATH")]))
        proc = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], env=env,
                              cwd=tmp_path_factory.mktemp("radiative"), capture_output=True, text=True, timeout=600)
        assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
        return json.loads(proc.stdout.strip().splitlines()[-1])
    return run


@pytest.fixture(scope="module")
def defaults(run_script):
    return run_script(f"""
        facade = observable.ObservableInterface()
        print(json.dumps({{name: value_of(facade, name) for name in {list(BANDS)!r}}}))
    """)


@pytest.mark.parametrize("name", list(BANDS))
def test_within_the_band_of_its_published_value(defaults, name):
    low, high, published = BANDS[name]
    assert low <= defaults[name] <= high, f"{name} = {defaults[name]:.4g}, published {published}"


# 3.07e-4 was given as the result of an evaluation of the same formulas on
# these defaults; it could not be reproduced. The independent chain above
# (rate and Wilson coefficients) gives the library's 3.297e-4; the strong
# coupling at m_b, mu_b and 4.6 GeV agrees with four-loop running from
# alpha_s(M_Z) = 0.118 to 0.3 %. The scale choices of the 2006 analysis
# (mu_b = 2.5, mu_0 = 160, mu_c = 1.5 GeV) give 3.19e-4, with its
# BR_sl = 0.1061 3.18e-4, and the published kinetic mass 4.553 GeV instead
# of the derived 4.511 GeV lowers that by 0.7 %, to about 3.15e-4: the 2006
# result itself. With its smaller C (0.564 against 0.58 in 2006) the rate on
# these defaults lies above the 2006 result, not below it.
@pytest.mark.xfail(reason="3.297e-4 on the shipped defaults, confirmed by an independent evaluation of the "
                          "same formulas and coefficients; the 3.07e-4 target could not be reproduced by any "
                          "input choice",
                   strict=False)
def test_inclusive_rate_close_to_the_reference_evaluation(defaults):
    assert abs(defaults["BR_B__Xs_gamma"] / 3.07e-4 - 1.0) < 0.03


def test_record_defaults_and_scoped_charge():
    observable = pytolvarin.observable
    config = observable.BKstarGammaConfig()
    assert isinstance(config, observable.DecayConfig)
    assert config.ff_src == observable.BV_FF_Src.BSZ_SR_LAT
    charge = observable.BKstarGammaConfig.BCharge
    assert config.charge == charge.B_PLUS
    assert [(m.name, m.value) for m in (charge.B_0, charge.B_PLUS)] == [("B_0", 0), ("B_PLUS", 1)]
    assert charge.__doc__ == "B charge option for BKstarGammaConfig."
    assert observable.BKstarGammaConfig.__doc__.startswith(
        "\nConfiguration for the exclusive B -> K* gamma decay engine.\n")
    for wrong in (0, observable.BKstarllConfig.BCharge.B_0, "B_0"):
        with pytest.raises(TypeError):
            config.charge = wrong
    assert config.charge == charge.B_PLUS


def test_overload_follows_the_b_to_kstar_l_l_one():
    doc = pytolvarin.observable.ObservableInterface.set_decay_config.__doc__
    kstar_ll = doc.index("Set the B -> K* l+ l- decay configuration.")
    kstar_gamma = doc.index("Set the B -> K* gamma decay configuration.")
    generic = doc.index("Set a generic, empty decay configuration for a configurable decay.")
    assert kstar_ll < kstar_gamma < generic
    assert doc.rfind("config: pytolvarin.observable.BKstarGammaConfig)", 0, kstar_gamma) > kstar_ll


# The form-factor source reaches the rate; the charge of the record is
# replaced by the one the observable needs.
def test_configuration_reaches_the_decay(run_script):
    values = run_script("""
        D = common.Decays
        facade = observable.ObservableInterface()
        default = value_of(facade, "BR_B__K*_gamma")
        config = observable.BKstarGammaConfig()
        config.ff_src = observable.BV_FF_Src.GKvD_SR_LAT
        config.charge = observable.BKstarGammaConfig.BCharge.B_0
        assert facade.set_decay_config(D.B__Kstar_gamma, config) is facade
        other = value_of(facade, "BR_B__K*_gamma")
        facade.set_decay_config(D.B__Kstar_gamma, observable.BKstarGammaConfig())
        again = value_of(facade, "BR_B__K*_gamma")
        try:
            facade.set_decay_config(D.B__Kstar_gamma, observable.BKstarllConfig())
            wrong = "accepted"
        except RuntimeError as e:
            wrong = str(e)
        print(json.dumps([default, other, again, wrong]))
    """)
    default, other, again, wrong = values
    assert other != default
    assert again == default
    assert wrong == ("bad any_cast: set_decay_config(Decays.B__Kstar_gamma, BKstarllConfig): the decay "
                     "B__Kstar_gamma takes a BKstarGammaConfig")


PRIMED_DIPOLE_SCRIPT = """
import json, pathlib
from pytolvarin import common, core, observable, wilson
QO, CT, WB, WG, WC = common.QCDOrder, common.ContributionType, common.WilsonBasis, common.WGroup, common.WCoef
card = pathlib.Path("card.flha")
card.write_text(pathlib.Path(SM_CARD).read_text() + "BLOCK FWCOEF Q= 80.0\\n" + LINES)
config = core.TolvarinConfig()
f = config.flags
f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
f[core.ExternalFlag.HAS_WILSON_INPUT] = True
config.flags = f
core.TolvarinMaster().init(str(card), config)
facade = observable.ObservableInterface()
out = {}
for name in ["IA_B0__K0*_gamma", "BR_B0__K0*_gamma"]:
    obs = common.ObservableMapper.id_of(name)
    facade.add_observable(obs, QO.NNLO)
    out[name] = facade.compute_observable(obs)[0].value
scale = lambda block: facade.get_param(block, common.LhaID(1), common.ParameterType.WILSON).real
build = common.WilsonBuildConfig()
build.groups = {common.GroupMapper.to_id(WG.BPrime)}
build.matching_scale, build.hadronic_scale, build.order = scale("EW_SCALE"), scale("B_SCALE"), QO.NNLO
reader = wilson.wilson_interface.WilsonInterface()
reader.build(build)
cp7 = reader.get_FR(WG.BPrime, WC.CP7, QO.LO, CT.TOTAL, WB.STANDARD)
out["CP7"] = [cp7.real(), cp7.imag()]
print(json.dumps(out))
"""


def primed_dipole_run(run_python, lines):
    proc = run_python(f"SM_CARD = {str(SM_CARD)!r}\nLINES = {lines!r}\n" + PRIMED_DIPOLE_SCRIPT)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


# A right-handed dipole C7' adds a photon helicity that does not interfere
# with the left-handed one. At leading order the rate is |a7|^2 + |C7'|^2 and
# the isospin asymmetry, a left-handed spectator term over the rate, goes as
# 1 / (|a7|^2 + |C7'|^2): BR and 1 / IA are parabolas in C7' with their
# vertex at C7' = 0 and the ratio of constant to curvature |a7|^2, where a7
# is the effective dipole of B -> K* gamma, -0.41 at next-to-leading order in
# QCD factorisation (Beneke, Feldmann, Seidel, Nucl. Phys. B612 (2001) 25).
# CP7 is given at the matching scale on the card, on top of the
# Standard-Model value, and read back at the hadronic scale. The vertex of
# 1 / IA moves off zero only by the small Standard-Model CP8, whose
# right-handed amplitude does interfere with C7'.
def test_isospin_asymmetry_and_rate_follow_the_rates_of_the_two_photon_helicities(run_python):
    runs = [primed_dipole_run(run_python, f"   0305   4322   00   1   {x!r}\n") for x in (-0.3, -0.1, 0.0, 0.1, 0.3)]
    assert all(r["CP7"][1] == 0.0 for r in runs)
    c = [r["CP7"][0] for r in runs]
    for name, rel in (("BR_B0__K0*_gamma", 1e-9), ("1/IA_B0__K0*_gamma", 2e-4)):
        y = [r[name] if name.startswith("BR") else 1.0 / r[name[2:]] for r in runs]
        curvature, linear, constant = numpy.polyfit([c[0], c[2], c[4]], [y[0], y[2], y[4]], 2)
        for k in (1, 3):
            assert y[k] == pytest.approx(numpy.polyval((curvature, linear, constant), c[k]), rel=rel), (name, k)
        vertex = -linear / (2.0 * curvature)
        assert abs(vertex) < 0.005, name
        assert 0.35 < math.sqrt(constant / curvature - vertex ** 2) < 0.47, name
