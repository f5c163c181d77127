"""The running of coefficients given on an FLHA card at the matching scale,
checked against the leading-order renormalisation-group solution evaluated
here by hand.

- The primed dipoles: QCD does not tell the chiralities apart, so C8' mixes
  into C7' with the entry of the unprimed running,
  C7'(mu_b) = eta^(16/23) C7'(mu_W) + 8/3 (eta^(14/23) - eta^(16/23)) C8'(mu_W),
  eta = alpha_s(mu_W) / alpha_s(mu_b) (Buras, Misiak, Muenz, Pokorski,
  Nucl. Phys. B424 (1994) 374).
- The Delta F = 2 coefficients of B_s mixing run with five flavours from the
  matching scale to the scale of the bag parameters, m_b(m_b) (M0_Mix 8),
  with the one-loop anomalous dimensions of Buras, Misiak, Urban,
  Nucl. Phys. B586 (2000) 397, hep-ph/0005183 (their eqs. for gamma^(0) of
  the VLL, LR and SLL sectors), beta0 = 11 - 2 n_f / 3; the D-meson scale
  D_SCALE plays no part.
Each script runs in a fresh interpreter: the parameter database is one per
process."""
import json
import math
import pathlib

import numpy
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

PRELUDE = """
import json, pathlib
from pytolvarin import common, core, observable, wilson
QO, CT, WB, WG, WC, PT = (common.QCDOrder, common.ContributionType, common.WilsonBasis, common.WGroup,
                          common.WCoef, common.ParameterType)
POLE, MSBAR = common.MassType.POLE, common.MassType.MSBAR
card = pathlib.Path("card.flha")
card.write_text(pathlib.Path(SM_CARD).read_text() + "BLOCK FWCOEF Q= 80.0\\n" + LINES)
config = core.TolvarinConfig()
f = config.flags
f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
f[core.ExternalFlag.HAS_WILSON_INPUT] = True
config.flags = f
core.TolvarinMaster().init(str(card), config)
facade = observable.ObservableInterface()
def value(name, order=QO.NNLO):
    obs = common.ObservableMapper.id_of(name)
    facade.add_observable(obs, order)
    return facade.compute_observable(obs)[0].value
def scale(block):
    return facade.get_param(block, common.LhaID(1), PT.WILSON).real
def alpha_s(mu, b=POLE):
    return core.QCDProvider().compute_alphas(common.AlphasConfig(mu, b, POLE))
def pair(z):
    return [z.real(), z.imag()]
out = {}
"""


def run_script(run_python, lines, body):
    proc = run_python(f"SM_CARD = {str(SM_CARD)!r}\nLINES = {lines!r}\n" + PRELUDE + body +
                      "\nprint(json.dumps(out))\n")
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


PRIMED_DIPOLES = """
build = common.WilsonBuildConfig()
build.groups = {common.GroupMapper.to_id(WG.BPrime)}
build.matching_scale, build.hadronic_scale, build.order = scale("EW_SCALE"), scale("B_SCALE"), QO.NNLO
reader = wilson.wilson_interface.WilsonInterface()
reader.build(build)
out["eta"] = alpha_s(scale("EW_SCALE")) / alpha_s(scale("B_SCALE"))
for name, coefficient in (("CP7", WC.CP7), ("CP8", WC.CP8)):
    out[name + " at mu_W"] = pair(reader.get_M(WG.BPrime, coefficient, QO.LO, CT.TOTAL))
    out[name + " at mu_b"] = pair(reader.get_FR(WG.BPrime, coefficient, QO.LO, CT.TOTAL, WB.STANDARD))
"""


@pytest.mark.parametrize("lines", [
    "   0305   4321   00   1   0.5\n",
    "   0305   4322   00   1   -0.03\n   0305   4321   00   1   0.2\n",
    "   0305   4322   00   1   0.0\n",
])
def test_the_primed_gluon_dipole_mixes_into_the_photon_dipole_as_the_unprimed_one(run_python, lines):
    out = run_script(run_python, lines, PRIMED_DIPOLES)
    eta = out["eta"]
    e14, e16 = eta ** (14 / 23), eta ** (16 / 23)
    cp7_w, cp8_w = complex(*out["CP7 at mu_W"]), complex(*out["CP8 at mu_W"])
    expected = e16 * cp7_w + 8 / 3 * (e14 - e16) * cp8_w
    assert complex(*out["CP7 at mu_b"]) == pytest.approx(expected, rel=1e-12, abs=1e-15)
    assert complex(*out["CP8 at mu_b"]) == pytest.approx(e14 * cp8_w, rel=1e-12, abs=1e-15)
    if "4321   00   1   0.5" in lines:
        # A C8' of 0.5 moves C7' at mu_b by what C8 = 0.5 moves C7.
        assert complex(*out["CP7 at mu_b"]).real - e16 * cp7_w.real == pytest.approx(0.046, abs=0.003)


# One-loop anomalous dimensions gamma^(0) of the Delta F = 2 operators in the
# basis of Buras, Misiak, Urban (hep-ph/0005183), N = 3 colours: the VLL
# operator alone, the LR pair (Q1^LR, Q2^LR) and the SLL pair (Q1^SLL,
# Q2^SLL), in units of alpha_s / 4 pi.
N = 3.0
GAMMA_VLL = numpy.array([[6 - 6 / N]])
GAMMA_LR = numpy.array([[6 / N, 12.0], [0.0, -6 * N + 6 / N]])
GAMMA_SLL = numpy.array([[-6 * N + 6 + 6 / N, 1 / 2 - 1 / N], [-24 - 48 / N, 2 * N + 6 - 2 / N]])


def lo_evolution(gamma, eta, flavours):
    """C(mu) = eta^(gamma^T / 2 beta0) C(mu_W), eta = alpha_s(mu_W)/alpha_s(mu)."""
    beta0 = 11 - 2 * flavours / 3
    values, vectors = numpy.linalg.eig(gamma.T / (2 * beta0))
    return (vectors @ numpy.diag(eta ** values) @ numpy.linalg.inv(vectors)).real


def run_by_hand(c, eta):
    """The eight coefficients (C1 ... C5, C~1 ... C~3) of the group's basis
    at the scale mu, five flavours: to the basis of hep-ph/0005183 (Q4 is
    Q2^LR, Q5 = -Q1^LR / 2, Q2 = Q1^SLL, Q3 = -Q1^SLL / 2 + Q2^SLL / 8), run,
    and back."""
    c1, c2, c3, c4, c5 = c[:5]
    vll = lo_evolution(GAMMA_VLL, eta, 5) @ [c1]
    lr = lo_evolution(GAMMA_LR, eta, 5) @ [-0.5 * c5, c4]
    sll = lo_evolution(GAMMA_SLL, eta, 5) @ [c2 - 0.5 * c3, 0.125 * c3]
    run = [vll[0], sll[0] + 4 * sll[1], 8 * sll[1], lr[1], -2 * lr[0]]
    return run + [0.0, 0.0, 0.0]


MIXING = """
mu_w, mu_b = scale("EW_SCALE"), facade.get_param("M0_Mix", common.LhaID(8), PT.DECAY).real
out["eta"] = alpha_s(mu_w, MSBAR) / alpha_s(mu_b, MSBAR)
out["alpha_b"] = alpha_s(mu_b, MSBAR)
values = {}
for d_scale in (1.273, 2.5):
    facade.set_param("D_SCALE", common.LhaID(1), d_scale, PT.WILSON)
    values[str(d_scale)] = [value("Delta_M_Bs", QO.LO), value("phi_s", QO.LO)]
out["values"] = values
def read(block, *code, kind=PT.FLAVOR):
    return facade.get_param(block, common.LhaID(*code), kind).real
out["bags"] = [read("FBAG", 531, i) for i in range(1, 6)]
out["f"], out["M"], out["R"] = read("FCONST", 531, 1), read("FMASS", 531), read("M0_Mix", 2, kind=PT.DECAY)
"""

# FLHA codes of C_BS_1 ... C_BS_5.
BS_CODES = [4141, 3131, 7171, 3132, 7172]
# Relative tolerance of the comparison per operator: the size of the
# next-to-leading-order terms of the library's running at mu_b = m_b(m_b)
# (alpha_s(mu_b) / 4 pi = 0.018 times the entries of U(1), up to about five
# in the LR and SLL sectors; the VLL operator's are included by hand).
TOLERANCE = {1: 2e-3, 2: 0.06, 3: 0.10, 4: 0.10, 5: 0.07}


@pytest.fixture(scope="module")
def standard_model_mixing(build_dir, tmp_path_factory):
    from conftest import python_runner
    return run_script(python_runner(build_dir, tmp_path_factory.mktemp("sm")), "   03050305   4141   00   1   0.0\n",
                      MIXING)


# (operator, new-physics C_i at the matching scale in GeV^-2, about a tenth of
# the Standard-Model M_12 or more)
BS_CASES = [(1, 1.6e-11), (2, -8e-12), (3, 4e-11), (4, 4e-12), (5, 8e-12)]


@pytest.mark.parametrize("operator,c_np", BS_CASES)
def test_new_physics_in_bs_mixing_runs_to_the_bag_scale_with_five_flavours(run_python, standard_model_mixing,
                                                                            operator, c_np):
    out = run_script(run_python, f"   03050305   {BS_CODES[operator - 1]}   00   1   {c_np!r}\n", MIXING)
    by_d_scale = out["values"]
    # The D scale is no scale of B_s mixing.
    assert by_d_scale["1.273"] == by_d_scale["2.5"]
    # M_12 in ps^-1 from Delta M_s = 2 |M_12| and phi_s = arg M_12.
    m12 = lambda delta_m, phi: delta_m / 2 * complex(math.cos(phi), math.sin(phi))
    m12_np = m12(*by_d_scale["1.273"]) - m12(*standard_model_mixing["values"]["1.273"])
    # <Q_i> as the decay forms them from the bag parameters (the FBAG
    # entry of Q_2 includes R).
    b, f, m, r = out["bags"], out["f"], out["M"], out["R"]
    fm2 = (f * m) ** 2
    q = [2 / 3 * b[0] * fm2, -5 / 12 * b[1] * fm2, 1 / 12 * b[2] * fm2 * r, 1 / 2 * b[3] * fm2 * (r + 1 / 6),
         1 / 6 * b[4] * fm2 * (r + 3 / 2)]
    c = [0.0] * 8
    c[operator - 1] = c_np
    run = run_by_hand(c, out["eta"])
    # The VLL operator at NLO (Buras, Jamin, Weisz, Nucl. Phys. B347 (1990)
    # 491): eta^(6/23) [1 + J5 (alpha_s(mu_b) - alpha_s(mu_W)) / 4 pi],
    # J5 = 5165/3174.
    alpha_b = out["alpha_b"]
    run[0] *= 1 + 5165 / 3174 * (alpha_b - out["eta"] * alpha_b) / (4 * math.pi)
    # GeV to ps^-1: 1 / hbar = 1.519268e12 ps^-1 GeV^-1.
    by_hand = sum(run[i] * q[i] for i in range(5)) / (2 * m) * 1.519268e12
    # The library runs at next-to-leading order: its corrections, alpha_s / 4 pi
    # times numbers of order one to ten, stay within a few per cent.
    assert abs(m12_np) > 0.1 * abs(m12(*standard_model_mixing["values"]["1.273"]))
    assert m12_np == pytest.approx(by_hand, rel=TOLERANCE[operator]), (operator, m12_np, by_hand)
