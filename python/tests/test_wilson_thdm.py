"""A two-Higgs-doublet point from Python: the built-in calculator turns a
type-II physical-basis card into a spectrum, every built-in group is matched
for the model THDM, and the charged-Higgs coefficients and leptonic
observables are compared with published closed forms.

The card is the type-II card of the other 2HDM tests (MINPAR 3 tan beta,
18 m12^2 = 15000, 20 sin(beta - alpha), 24 = 2; MASS 25, 35, 36, 37), here
with M_H+ = M_H = M_A. The calculator keeps nine digits of the couplings
(YU(2,2) = 0.0333333333 at tan beta = 30), hence the 1e-8 of the closed
forms. Sources of the closed forms:
- C7, C8 at LO = cot^2(beta)/3 F_1(y) + F_2(y): Ciuchini, Degrassi, Gambino,
  Giudice 1998 (eqs. for the charged-Higgs matching), y = m_t(mu_W)^2/M_H+^2;
- CQ2 = m_mu m_b tan^2(beta)/(4 M_W^2 s_W^2) ln r/(r - 1), r = M_H+^2/m_t^2:
  Logan, Nierste 2000, the large-tan(beta) limit;
- C_S1 = -m_b m_tau tan^2(beta)/M_H+^2, C_S2 = -m_c m_tau/M_H+^2 for
  b -> c tau nu: the signs with which C_S1 - C_S2 gives Gamma(D_s -> l nu)/SM
  = [1 + (m_Ds/M_H)^2 (m_c - m_s tan^2(beta))/(m_c + m_s)]^2 (Akeroyd, Chen
  2003; the PDG review of leptonic decays);
- R_tau_nu = (1 - tan^2(beta) m_B^2/M_H+^2)^2: Hou 1993;
- 1 - R_mu23 = (m_K^2/M_H+^2)(1 - m_d/m_s) tan^2(beta): Antonelli et al. 2010.
Each point runs in a fresh interpreter (one database per process)."""
import json
import math
import pathlib
import textwrap

import pytest
from conftest import python_runner

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
EXAMPLE_CARD = REPO / "assets" / "input_files" / "thdm_type2.slha"
M_B_PLUS = 5.27934  # GeV, PDG 2024
M_K_PLUS = 0.493677  # GeV, PDG 2024

CARD = """\
Block MODSEL
    0   10   # 2HDM
Block SMINPUTS
    3    1.18000000e-01   # alpha_s(MZ)
    6    1.73000000e+02   # mt
Block MINPAR
    3    {tan_beta}   # tan(beta)
   18    15000.0      # m12^2
   20    {sin_ba}     # sin(beta-alpha)
   24    2            # Yukawa type
Block MASS
   25    125.0
   35    {m_h}
   36    {m_h}
   37    {m_h}
"""

PRELUDE = """
import json, math, os, sys
os.environ["TOLVARIN_CACHE_ROOT"] = {cache!r}
import pytolvarin
from pytolvarin import common, core, observable
W = pytolvarin.wilson.wilson_interface
O, QO, CT, WG, WC, PT = (common.Observables, common.QCDOrder, common.ContributionType, common.WGroup,
                         common.WCoef, common.ParameterType)
config = core.TolvarinConfig()
config.model = common.Model.{model}

def val(type_, block, *code):
    return core.ParameterProvider(type_)(block, common.LhaID(*code)).real()

def request(groups, order, mu_w):
    c = common.WilsonBuildConfig()
    c.groups = {{common.GroupMapper.to_id(g) for g in groups}}
    c.matching_scale, c.hadronic_scale, c.order = mu_w, 4.8, order
    return c

def build_all(wi, mu_w):
    wi.build(request([WG.B, WG.K], QO.NNLO, mu_w))
    wi.add_wilson_group(request([WG.BScalar], QO.NLO, mu_w))
    wi.add_wilson_group(request([WG.BPrime, WG.CC_bc, WG.CC_bu, WG.CC_cs, WG.CC_cd, WG.CC_su, WG.CC_du,
                                 WG.MESON_MIXING], QO.LO, mu_w))

def observables(names, order=QO.LO):
    facade = observable.ObservableInterface()
    for o in names:
        facade.add_observable(o, order)
    return {{str(k): v[0].value for k, v in facade.compute_all().items()}}
"""


def run_point(run_python, tmp_path, body, tan_beta=30.0, m_h=500.0, sin_ba=1.0, model="THDM", card=None):
    if card is None:
        card = tmp_path / f"thdm_{tan_beta}_{m_h}_{sin_ba}.slha"
        card.write_text(CARD.format(tan_beta=tan_beta, m_h=m_h, sin_ba=sin_ba))
    script = PRELUDE.format(cache=str(tmp_path / "cache"), model=model) + f"CARD = {str(card)!r}\n" + \
        textwrap.dedent(body)
    proc = run_python(script)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


# The leading-order charged-Higgs dipole functions, written out from the
# published closed forms (not the library's).
def f7_1(y):
    return y * (7 - 5 * y - 8 * y * y) / (24 * (y - 1) ** 3) + y * y * (3 * y - 2) * math.log(y) / (4 * (y - 1) ** 4)


def f7_2(y):
    return y * (3 - 5 * y) / (12 * (y - 1) ** 2) + y * (3 * y - 2) * math.log(y) / (6 * (y - 1) ** 3)


def f8_1(y):
    return y * (2 + 5 * y - y * y) / (8 * (y - 1) ** 3) - 3 * y * y * math.log(y) / (4 * (y - 1) ** 4)


def f8_2(y):
    return y * (3 - y) / (4 * (y - 1) ** 2) - y * math.log(y) / (2 * (y - 1) ** 3)


GROUPS_BODY = """
core.TolvarinMaster().init(CARD, config)
mu_w = val(PT.SM, "MASS", 24)
wi = W.WilsonInterface()
build_all(wi, mu_w)
out = {"inputs": {"m_t": val(PT.WILSON, "WPARAM_MATCH_SM", 6), "m_b_mu": val(PT.WILSON, "WPARAM_MATCH_SM", 5, 1),
                  "s_w2": val(PT.WILSON, "WPARAM_SI_SM", 4), "m_w": mu_w, "m_mu": val(PT.SM, "MASS", 13),
                  "m_tau": val(PT.SM, "MASS", 15), "m_c": val(PT.SM, "MASS", 4), "m_s": val(PT.SM, "MASS", 3), "m_b": val(PT.SM, "QCD", 5, 1),
                  "m_s_1gev": val(PT.SM, "MASS", 3),
                  "m_s_at_m_b": core.QCDProvider().compute_mass(common.MassConfig(
                      3, val(PT.SM, "QCD", 5, 1), common.MassType.MSBAR, common.MassType.POLE)),
                  "m_h": val(PT.BSM, "MASS", 37), "alpha_w": core.QCDProvider().compute_alphas(
                      common.AlphasConfig(mu_w, common.MassType.POLE, common.MassType.POLE)),
                  "alpha_b": core.QCDProvider().compute_alphas(
                      common.AlphasConfig(4.8, common.MassType.POLE, common.MassType.POLE))}}
matched = {}
for group in (WG.B, WG.BPrime, WG.BScalar, WG.CC_bc, WG.CC_bu, WG.CC_cs, WG.CC_cd, WG.CC_su, WG.CC_du, WG.K,
              WG.MESON_MIXING):
    for order in (QO.LO, QO.NLO, QO.NNLO):
        for ct in (CT.SM, CT.BSM, CT.TOTAL):
            try:
                values = wi.get_all_matching_coefficient(group, order, ct)
            except Exception:
                continue
            for coef, v in values.items():
                matched[f"{group.name}/{coef.name}/{order.name}/{ct.name}"] = v.real()
out["matched"] = matched
out["run"] = {c: wi.get_R(WG.B, getattr(WC, c), QO.LO, CT.BSM, common.WilsonBasis.STANDARD).real()
              for c in ("C7", "C8")}
out["run"].update({c: wi.get_R(g, getattr(WC, c), QO.LO, CT.BSM, common.WilsonBasis.STANDARD).real()
                   for g, c in ((WG.CC_bc, "C_S1_bc"), (WG.CC_bc, "C_S2_bc"), (WG.CC_bu, "C_S1_bu"),
                                (WG.CC_cs, "C_S1_cs"), (WG.CC_su, "C_S1_su"))})
print(json.dumps(out))
"""


@pytest.fixture(scope="module")
def point(tmp_path_factory, build_dir):
    """All built-in groups at (tan beta, M_H+) = (30, 500 GeV), sin(beta - alpha) = 1."""
    tmp = tmp_path_factory.mktemp("thdm_point")
    return run_point(python_runner(build_dir, tmp), tmp, GROUPS_BODY)


def m(point, group, coef, order, ct):
    return point["matched"][f"{group}/{coef}/{order}/{ct}"]


def test_every_built_in_group_matches_for_the_two_higgs_doublet_model(point):
    members = {key.split("/")[1] for key in point["matched"] if key.startswith(("K/", "MESON_MIXING/"))}
    assert len(members) == 9 + 32
    for key, total in point["matched"].items():
        group, coef, order, ct = key.split("/")
        if ct != "TOTAL":
            continue
        sm, bsm = m(point, group, coef, order, "SM"), m(point, group, coef, order, "BSM")
        assert total == pytest.approx(sm + bsm, rel=1e-14, abs=1e-300), key
        if group in ("K", "MESON_MIXING"):
            # No model class: a BSM part of zero beside the SM twin.
            assert bsm == 0.0 and total == sm, key
    for coef in ("C3", "C4", "C5", "C6"):
        assert m(point, "B", coef, "NNLO", "BSM") != 0.0
    assert m(point, "B", "C3", "LO", "BSM") == 0.0 and m(point, "B", "C3", "NLO", "BSM") == 0.0
    for coef in ("CPQ1_E", "CPQ1_MU", "CPQ2_TA", "CP1", "CP6"):
        assert m(point, "BPrime", coef, "LO", "BSM") == 0.0, coef


def test_charged_current_scalars_are_the_published_type_two_values(point):
    i = point["inputs"]
    tan2 = 30.0 ** 2
    assert m(point, "CC_bc", "C_S1_bc", "LO", "BSM") == pytest.approx(-i["m_b"] * i["m_tau"] * tan2 / i["m_h"] ** 2,
                                                                      rel=1e-8)
    assert m(point, "CC_bc", "C_S2_bc", "LO", "BSM") == pytest.approx(-i["m_c"] * i["m_tau"] / i["m_h"] ** 2,
                                                                      rel=1e-8)
    assert m(point, "CC_bc", "C_S1_bc", "LO", "SM") == 0.0
    # s -> u: the strange quark and the muon.
    assert m(point, "CC_su", "C_S1_su", "LO", "BSM") == pytest.approx(-i["m_s"] * i["m_mu"] * tan2 / i["m_h"] ** 2,
                                                                      rel=1e-8)


def test_charged_current_scalars_are_read_where_they_are_computed(point):
    # Made of the quark masses of the decays' scales, the charged-Higgs
    # scalars are not run from the matching scale as a card's values are
    # (which would multiply them by about 1.35).
    for group, coef in (("CC_bc", "C_S1_bc"), ("CC_bc", "C_S2_bc"), ("CC_bu", "C_S1_bu"), ("CC_cs", "C_S1_cs"),
                        ("CC_su", "C_S1_su")):
        assert point["run"][coef] == m(point, group, coef, "LO", "BSM") != 0.0, coef


def test_leading_order_dipoles_are_the_published_closed_forms(point):
    i = point["inputs"]
    y = (i["m_t"] / i["m_h"]) ** 2
    cot2 = 1 / 30.0 ** 2
    assert m(point, "B", "C7", "LO", "BSM") == pytest.approx(cot2 / 3 * f7_1(y) + f7_2(y), rel=1e-8)
    assert m(point, "B", "C8", "LO", "BSM") == pytest.approx(cot2 / 3 * f8_1(y) + f8_2(y), rel=1e-8)


def test_primed_dipoles_take_the_strange_and_bottom_masses_at_one_scale(point):
    # C7' = (m_s/m_b) C7 with both running masses at mu_W. Above the bottom
    # threshold the two run with the same five-flavour factor, so the ratio
    # is m_s(m_b)/m_b(m_b), computed here at m_b instead of at mu_W. MASS 3 is
    # m_s at 1 GeV: over m_b(mu_W) it is 2.2 times too large.
    i = point["inputs"]
    ratio = i["m_s_at_m_b"] / i["m_b"]
    for primed, unprimed in (("CP7", "C7"), ("CP8", "C8")):
        got = m(point, "BPrime", primed, "LO", "BSM") / m(point, "B", unprimed, "LO", "BSM")
        assert got == pytest.approx(ratio, rel=1e-6), primed
    assert i["m_s_1gev"] / i["m_b_mu"] > 2 * ratio


def test_scalar_coefficients_at_large_tan_beta(point):
    i = point["inputs"]
    r = (i["m_h"] / i["m_t"]) ** 2
    closed = i["m_mu"] * i["m_b_mu"] * 30.0 ** 2 / (4 * i["m_w"] ** 2 * i["s_w2"]) * math.log(r) / (r - 1)
    cq2 = m(point, "BScalar", "CQ2_MU", "LO", "BSM")
    assert cq2 == pytest.approx(closed, rel=1e-2)
    # sin(beta - alpha) = 1: with the SM Higgs part left to the SM twin, CQ1 = -CQ2.
    assert m(point, "BScalar", "CQ1_MU", "LO", "BSM") == pytest.approx(-cq2, rel=1e-2)
    assert m(point, "BScalar", "CQ2_TA", "LO", "BSM") / cq2 == pytest.approx(i["m_tau"] / i["m_mu"], rel=1e-12)


def test_leading_order_running_of_the_dipoles(point):
    # C1 to C6 of the Higgs are zero at LO: C7 at mu_b mixes with C8 alone,
    # eta^(16/23) dC7 + (8/3)(eta^(14/23) - eta^(16/23)) dC8, eta = a_s(mu_W)/a_s(mu_b).
    i = point["inputs"]
    eta = i["alpha_w"] / i["alpha_b"]
    c7, c8 = m(point, "B", "C7", "LO", "BSM"), m(point, "B", "C8", "LO", "BSM")
    expected = eta ** (16 / 23) * c7 + 8 / 3 * (eta ** (14 / 23) - eta ** (16 / 23)) * c8
    assert point["run"]["C7"] == pytest.approx(expected, rel=1e-6)
    assert point["run"]["C8"] == pytest.approx(eta ** (14 / 23) * c8, rel=1e-6)


TAN_BETA_BODY = """
core.TolvarinMaster().init(CARD, config)
mu_w = val(PT.SM, "MASS", 24)
wi = W.WilsonInterface()
wi.build(request([WG.B], QO.NNLO, mu_w))
wi.add_wilson_group(request([WG.BScalar], QO.NLO, mu_w))
out = {f"{c}/{o.name}": wi.get_M(WG.B, getattr(WC, c), o, CT.BSM).real()
       for c in ("C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10") for o in (QO.LO, QO.NLO, QO.NNLO)}
out["CQ2_MU"] = wi.get_M(WG.BScalar, WC.CQ2_MU, QO.LO, CT.BSM).real()
print(json.dumps(out))
"""


def test_every_order_is_linear_in_cot_squared_beta(run_python, tmp_path):
    # Type II: A_u = cot(beta), A_d = -tan(beta), so every term is A_u^2 or
    # A_u A_d = -1. Three values of tan(beta) fix a + b cot^2(beta); a fourth agrees.
    runs = {t: run_point(run_python, tmp_path, TAN_BETA_BODY, tan_beta=t) for t in (2.0, 5.0, 30.0, 60.0)}
    for key in runs[2.0]:
        if key == "CQ2_MU":
            continue
        (x1, v1), (x2, v2), (x3, v3) = [(1 / t ** 2, runs[t][key]) for t in (2.0, 5.0, 60.0)]
        b = (v1 - v2) / (x1 - x2)
        a = v1 - b * x1
        scale = max(abs(v1), abs(v2), abs(v3), 1e-300)
        assert abs(a + b * x3 - v3) <= 1e-8 * scale, key
        assert abs(a + b / 30.0 ** 2 - runs[30.0][key]) <= 1e-8 * scale, key
    assert runs[60.0]["CQ2_MU"] / runs[30.0]["CQ2_MU"] == pytest.approx(4.0, rel=2e-3)


LEPTONIC_BODY = """
core.TolvarinMaster().init(CARD, config)
print(json.dumps(observables([O.R_TAU_NU, O.R_MU23, O.R_D, O.R_DSTAR])))
"""


@pytest.mark.parametrize("tan_beta, m_h, low, high, published", [
    (30.0, 500.0, 0.79, 0.83, 0.809), (60.0, 200.0, 2.2, 2.35, 2.275)])
def test_b_to_tau_nu_against_the_charged_higgs_tree(run_python, tmp_path, tan_beta, m_h, low, high, published):
    values = run_point(run_python, tmp_path, LEPTONIC_BODY, tan_beta=tan_beta, m_h=m_h)
    assert (1 - tan_beta ** 2 * M_B_PLUS ** 2 / m_h ** 2) ** 2 == pytest.approx(published, abs=1e-3)
    assert low <= values["R_tau_nu"] <= high
    if m_h == 500.0:
        # K -> mu nu over pi -> mu nu: (m_K/M_H)^2 (1 - m_d/m_s) tan^2(beta) = 8.3e-4.
        assert 7e-4 <= 1 - values["R_mu23"] <= 9.5e-4


DS_BODY = """
core.TolvarinMaster().init(CARD, config)
out = observables([O.BR_DS__MU_NU, O.BR_DS__TAU_NU])
V_cs = core.ParameterProvider(PT.SM)("VCKM", common.LhaID(1, 1))
out["inputs"] = {"m_s": val(PT.SM, "MASS", 3), "m_c": val(PT.SM, "MASS", 4), "m_h": val(PT.BSM, "MASS", 37),
                 "m_s_c": val(PT.SM, "MASS_D_SCALE", 3), "m_c_c": val(PT.SM, "MASS_D_SCALE", 4),
                 "tan_beta": val(PT.BSM, "MINPAR", 3), "m_Ds": val(PT.FLAVOR, "FMASS", 431),
                 "tau": val(PT.FLAVOR, "FLIFE", 431) / 6.58211889e-25, "f": val(PT.FLAVOR, "FCONST", 431, 1),
                 "G_F": val(PT.SM, "SMINPUTS", 2), "V_cs": abs(complex(V_cs.real(), V_cs.imag())),
                 "m_mu": val(PT.SM, "MASS", 13), "m_tau": val(PT.SM, "MASS", 15)}
print(json.dumps(out))
"""


@pytest.mark.parametrize("tan_beta, m_h", [(60.0, 200.0), (30.0, 500.0)])
def test_both_d_s_channels_see_the_charged_higgs_of_their_own_lepton(run_python, tmp_path, tan_beta, m_h):
    # The charged Higgs couples to each lepton in proportion to its mass, and
    # the helicity factor divides the mass out again: both channels change by
    # [1 + (m_Ds/M_H)^2 (m_c - m_s tan^2(beta))/(m_c + m_s)]^2 (Akeroyd, Chen
    # 2003), the coefficients' m_s and m_c at one scale, the charm scale
    # m_c(m_c): 0.946 at (60, 200 GeV), where m_s at 1 GeV gave 0.940. The
    # decay's own m_P^2/((m_c + m_s) m_l) reads m_s at 1 GeV (MASS 3).
    values = run_point(run_python, tmp_path, DS_BODY, tan_beta=tan_beta, m_h=m_h)
    i = values["inputs"]
    # m_s(m_c) independently: m_c(m_c) over the scale-free ratio m_c/m_s =
    # 11.768(34) (FLAG 2021, N_f = 2+1+1).
    assert i["m_c_c"] == i["m_c"]
    assert i["m_s_c"] == pytest.approx(i["m_c"] / 11.768, rel=0.01)
    closed = (1 + i["m_Ds"] ** 2 / i["m_h"] ** 2 * (i["m_c_c"] - i["m_s_c"] * i["tan_beta"] ** 2) /
              (i["m_c"] + i["m_s"])) ** 2
    for name, m_l in (("BR_Ds__mu_nu", i["m_mu"]), ("BR_Ds__tau_nu", i["m_tau"])):
        sm = (i["tau"] * i["G_F"] ** 2 / (8 * math.pi) * i["f"] ** 2 * m_l ** 2 * i["m_Ds"] *
              (1 - m_l ** 2 / i["m_Ds"] ** 2) ** 2 * i["V_cs"] ** 2)
        assert values[name] / sm == pytest.approx(closed, rel=1e-7), name
    if tan_beta == 60.0:
        assert closed == pytest.approx(0.946, abs=1e-3)


BS_MUMU_PARTS_BODY = """
core.TolvarinMaster().init(CARD, config)
out = observables([O.BR_BS_MUMU])
mu_b = val(PT.WILSON, "B_SCALE", 1)
wi = W.WilsonInterface()
wi.build(request([WG.B, WG.BPrime, WG.BScalar], QO.LO, val(PT.SM, "MASS", 24)))
wi.set_hadronic_scale(mu_b)
for group, coef in ((WG.B, WC.C10), (WG.BPrime, WC.CP10), (WG.BScalar, WC.CQ1_MU), (WG.BScalar, WC.CQ2_MU),
                    (WG.BPrime, WC.CPQ1_MU), (WG.BPrime, WC.CPQ2_MU)):
    v = wi.get_R(group, coef, QO.LO, CT.TOTAL, common.WilsonBasis.STANDARD)
    out[coef.name] = [v.real(), v.imag()]
mass = lambda pdg: core.QCDProvider().compute_mass(common.MassConfig(pdg, mu_b, common.MassType.MSBAR,
                                                                     common.MassType.POLE))
out.update({"mu_b": mu_b, "m_b": mass(5), "m_s": mass(3), "m_Bs": val(PT.FLAVOR, "FMASS", 531),
            "m_mu": val(PT.SM, "MASS", 13)})
print(json.dumps(out))
"""


def test_b_s_to_mu_mu_scalar_amplitudes_take_the_running_quark_masses(run_python, tmp_path):
    # BR(Bs -> mu mu) is proportional to beta^2 |r S|^2 + |2 D (C10 - C10') +
    # r P|^2, S = CQ1 - CQ1', P = CQ2 - CQ2' at mu_b, D = m_mu/m_Bs, and r =
    # m_Bs/(m_b + m_s) from <0|s-bar gamma_5 b|Bs> = f m_Bs^2/(m_b + m_s) with
    # the MS-bar masses at mu_b. The ratio to the Standard Model on the same
    # Standard-Model inputs is that of the brackets (type II at (30, 500 GeV):
    # 0.757 on these inputs; with the pole mass of the b it was 0.787).
    sm_card = tmp_path / "sm_inputs_of_the_point.slha"
    sm_card.write_text(CARD.split("Block MINPAR")[0].replace("    0   10   # 2HDM", "    0    0") +
                       "Block MASS\n   25    125.0\n")

    def bracket(v):
        D = v["m_mu"] / v["m_Bs"]
        beta2 = 1 - 4 * D * D
        r = v["m_Bs"] / (v["m_b"] + v["m_s"])
        c = {k: complex(*v[k]) for k in ("C10", "CP10", "CQ1_MU", "CQ2_MU", "CPQ1_MU", "CPQ2_MU")}
        S, P = c["CQ1_MU"] - c["CPQ1_MU"], c["CQ2_MU"] - c["CPQ2_MU"]
        return beta2 * abs(r * S) ** 2 + abs(2 * D * (c["C10"] - c["CP10"]) + r * P) ** 2

    thdm = run_point(run_python, tmp_path, BS_MUMU_PARTS_BODY, tan_beta=30.0, m_h=500.0)
    sm = run_point(run_python, tmp_path, BS_MUMU_PARTS_BODY, card=sm_card, model="SM")
    assert thdm["mu_b"] == sm["mu_b"]
    assert thdm["BR_Bs__mu_mu"] / sm["BR_Bs__mu_mu"] == pytest.approx(bracket(thdm) / bracket(sm), rel=1e-9)
    assert 0.70 < thdm["BR_Bs__mu_mu"] / sm["BR_Bs__mu_mu"] < 0.80


def test_an_flha_card_with_the_points_scalars_gives_the_same_ratio(run_python, tmp_path):
    # The calculator's C_S1_bu and C_S2_bu of (30, 500 GeV), written to an
    # FLHA card over the Standard-Model inputs, give the same R_tau_nu.
    scalars = run_point(run_python, tmp_path, """
        core.TolvarinMaster().init(CARD, config)
        wi = W.WilsonInterface()
        wi.build(request([WG.CC_bu], QO.LO, val(PT.SM, "MASS", 24)))
        s1 = wi.get_M(WG.CC_bu, WC.C_S1_bu, QO.LO, CT.BSM).real()
        s2 = wi.get_M(WG.CC_bu, WC.C_S2_bu, QO.LO, CT.BSM).real()
        print(json.dumps([s1, s2, observables([O.R_TAU_NU])["R_tau_nu"]]))
    """)
    s1, s2, r_thdm = scalars
    # The calculator's values hold at mu_b; a card's hold at its block's
    # scale and run to mu_b as a quark mass, (a_s(mu_b)/a_s(80 GeV))^(12/23)
    # at LO with five flavours: the card takes them divided by that.
    alphas = run_point(run_python, tmp_path, """
        core.TolvarinMaster().init(CARD, config)
        observable.ObservableInterface()
        a = lambda mu: core.QCDProvider().compute_alphas(common.AlphasConfig(mu, common.MassType.POLE,
                                                                             common.MassType.POLE))
        print(json.dumps([a(80.0), a(val(PT.WILSON, "B_SCALE", 1))]))
    """, card=SM_CARD, model="SM")
    to_b = (alphas[1] / alphas[0]) ** (12 / 23)
    s1, s2 = s1 / to_b, s2 / to_b
    card = tmp_path / "thdm_cc.flha"
    card.write_text(SM_CARD.read_text() + textwrap.dedent(f"""\
        BLOCK FWCOEF Q= 80.0
           04051516   0001   00   2   1.0      # C_V1_bu, SM plus new physics
           04051516   0003   00   2   {s1!r}   # C_S1_bu
           04051516   0004   00   2   {s2!r}   # C_S2_bu
        """))
    r_flha = run_point(run_python, tmp_path, """
        f = config.flags
        f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
        f[core.ExternalFlag.HAS_WILSON_INPUT] = True
        config.flags = f
        core.TolvarinMaster().init(CARD, config)
        print(json.dumps(observables([O.R_TAU_NU])["R_tau_nu"]))
    """, card=card, model="SM")
    assert r_flha == pytest.approx(r_thdm, rel=1e-9)
    assert 0.79 <= r_flha <= 0.83


def test_semitauonic_rates_are_quadratic_in_tan_squared_beta_and_r_d_dips_below_the_standard_model(
        run_python, tmp_path):
    # C_S1 grows as tan^2(beta) and C_S2 is fixed, so the tau rates are
    # quadratics in tan^2(beta): three points fix each, a fourth agrees. The
    # electron rates in the ratios' denominators take no charged-Higgs part
    # (it couples through the lepton's mass), so R_D and R_D* are quadratics
    # too.
    body = """
        core.TolvarinMaster().init(CARD, config)
        print(json.dumps(observables([O.R_D, O.R_DSTAR, O.BR_B0__D_TAU_NU, O.BR_B0__DSTAR_TAU_NU])))
    """
    points = {t: run_point(run_python, tmp_path, body, tan_beta=t) for t in (5.0, 20.0, 40.0, 60.0)}
    sm = run_point(run_python, tmp_path, body, card=SM_CARD, model="SM")
    for name in ("BR_B0__D_tau_nu", "BR_B0__D*_tau_nu", "R_D", "R_D*"):
        xs = [t ** 2 for t in (5.0, 20.0, 60.0)]
        ys = [points[t][name] for t in (5.0, 20.0, 60.0)]
        # The parabola through three points, evaluated at the fourth.
        x = 40.0 ** 2
        fit = sum(ys[j] * math.prod((x - xs[k]) / (xs[j] - xs[k]) for k in range(3) if k != j) for j in range(3))
        assert fit == pytest.approx(points[40.0][name], rel=1e-8), name
    # Kamenik, Mescia 2008: the charged Higgs interferes destructively at
    # small tan(beta)/M_H+.
    assert points[20.0]["R_D"] < sm["R_D"]


def test_b_to_xs_gamma_lies_above_the_standard_model_and_falls_back_as_the_charged_higgs_decouples(
        run_python, tmp_path):
    # Type II adds to C7 with the Standard Model's sign, so BR(B -> Xs gamma)
    # grows for every tan(beta) and falls toward the Standard-Model value as
    # M_H+ grows (Misiak, Steinhauser 2017).
    body = """
        core.TolvarinMaster().init(CARD, config)
        print(json.dumps(observables([O.BR_B_XS_GAMMA], QO.NNLO)))
    """
    sm = run_point(run_python, tmp_path, body, card=SM_CARD, model="SM")["BR_B__Xs_gamma"]
    br = {(t, m): run_point(run_python, tmp_path, body, tan_beta=t, m_h=m)["BR_B__Xs_gamma"]
          for t in (2.0, 60.0) for m in (300.0, 1000.0)}
    for (t, m), value in br.items():
        assert value > sm, (t, m)
    for t in (2.0, 60.0):
        assert br[(t, 300.0)] > br[(t, 1000.0)], t


def test_the_shipped_example_card_initialises_a_two_higgs_doublet_run(run_python, tmp_path):
    values = run_point(run_python, tmp_path, """
        core.TolvarinMaster().init(CARD, config)
        wi = W.WilsonInterface()
        build_all(wi, val(PT.SM, "MASS", 24))
        print(json.dumps([val(PT.BSM, "MINPAR", 3), val(PT.BSM, "MASS", 37),
                          wi.get_M(WG.B, WC.C7, QO.LO, CT.BSM).real(),
                          wi.get_M(WG.CC_bc, WC.C_S1_bc, QO.LO, CT.BSM).real()]))
    """, card=EXAMPLE_CARD)
    tan_beta, m_h, c7, c_s1 = values
    assert (tan_beta, m_h) == (3.0, 440.0)
    # Type II adds to C7 with the SM's sign; C_S1 is negative.
    assert c7 < 0 and c_s1 < 0


def test_a_susy_spectrum_gets_its_charged_current_scalars_and_every_group_builds(run_python, tmp_path):
    # SPS1a (the spectrum of the C++ tests) over the Standard-Model card. The
    # SUSY lepton factor is A_d = -tan(beta) (HMIX 2), not the tau Yukawa
    # coupling YE(3,3) = 0.100 of the spectrum.
    sps1a = REPO / "core" / "tests" / "PhysicalModel" / "data" / "sps1a_masses.slha"
    card = tmp_path / "susy.slha"
    card.write_text(SM_CARD.read_text() + sps1a.read_text())
    values = run_point(run_python, tmp_path, """
        f = config.flags
        f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
        config.flags = f
        core.TolvarinMaster().init(CARD, config)
        wi = W.WilsonInterface()
        build_all(wi, val(PT.SM, "MASS", 24))
        bsm = {g.name: [v.real() for v in wi.get_all_matching_coefficient(g, o, CT.BSM).values()]
               for g, o in ((WG.B, QO.NNLO), (WG.BPrime, QO.LO), (WG.BScalar, QO.NLO), (WG.K, QO.NNLO),
                            (WG.MESON_MIXING, QO.LO))}
        print(json.dumps({"tan_beta": val(PT.BSM, "HMIX", 2), "m_h": val(PT.BSM, "MASS", 37),
                          "m_b": val(PT.SM, "QCD", 5, 1), "m_c": val(PT.SM, "MASS", 4),
                          "m_tau": val(PT.SM, "MASS", 15), "m_s": val(PT.SM, "MASS", 3),
                          "m_mu": val(PT.SM, "MASS", 13), "bsm": bsm,
                          "s1_bc": wi.get_M(WG.CC_bc, WC.C_S1_bc, QO.LO, CT.BSM).real(),
                          "s2_bc": wi.get_M(WG.CC_bc, WC.C_S2_bc, QO.LO, CT.BSM).real(),
                          "s1_su": wi.get_M(WG.CC_su, WC.C_S1_su, QO.LO, CT.BSM).real()}))
    """, card=card, model="SUSY")
    t2, h2 = values["tan_beta"] ** 2, values["m_h"] ** 2
    assert values["s1_bc"] == pytest.approx(-values["m_b"] * values["m_tau"] * t2 / h2, rel=1e-12)
    assert values["s2_bc"] == pytest.approx(-values["m_c"] * values["m_tau"] / h2, rel=1e-12)
    assert values["s1_su"] == pytest.approx(-values["m_s"] * values["m_mu"] * t2 / h2, rel=1e-12)
    # The kaon and mixing members have no SUSY class: BSM = 0. The b -> s
    # groups have one (the scalar ones are read here at NLO).
    bsm = values["bsm"]
    assert len(bsm["K"]) + len(bsm["MESON_MIXING"]) > 30
    assert set(bsm["K"]) | set(bsm["MESON_MIXING"]) == {0.0}
    for group in ("B", "BPrime", "BScalar"):
        assert all(math.isfinite(v) for v in bsm[group]), group
    assert any(v != 0.0 for v in bsm["B"]) and any(v != 0.0 for v in bsm["BPrime"])


def spectrum(tan_beta, m_h, lcoupl=True):
    """A type-II spectrum read as given (IS_LHA_SPECTRUM): the SM card with the
    Higgs masses, MINPAR 3, ALPHA at sin(beta - alpha) = 1 and the coupling
    ratios UCOUPL = cot(beta), DCOUPL = LCOUPL = -tan(beta)."""
    beta = math.atan(tan_beta)
    text = SM_CARD.read_text().replace("BLOCK MASS\n", f"BLOCK MASS\n   35   {m_h!r}\n   36   {m_h!r}\n"
                                                      f"   37   {m_h!r}\n", 1)

    def diagonal(name, v):
        return f"BLOCK {name}\n" + "".join(f"  {i}  {i}   {v!r}\n" for i in (1, 2, 3))
    text += f"BLOCK MINPAR\n    3   {tan_beta!r}\nBLOCK ALPHA\n   {beta - math.pi / 2!r}\n"
    text += diagonal("UCOUPL", 1 / tan_beta) + diagonal("DCOUPL", -tan_beta)
    if lcoupl:
        text += diagonal("LCOUPL", -tan_beta)
    return text


SPECTRUM_BODY = """
f = config.flags
f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
config.flags = f
core.TolvarinMaster().init(CARD, config)
wi = W.WilsonInterface()
try:
    wi.build(request([WG.CC_bc, WG.B], QO.LO, val(PT.SM, "MASS", 24)))
except ValueError as e:
    try:
        wi.add_wilson_group(request([WG.CC_bu], QO.LO, val(PT.SM, "MASS", 24)))
        later = "built"
    except RuntimeError as again:
        later = str(again)
    print(json.dumps({"error": str(e), "later": later}))
    sys.exit(0)
print(json.dumps({"s1": wi.get_M(WG.CC_bc, WC.C_S1_bc, QO.LO, CT.BSM).real(), "m_b": val(PT.SM, "QCD", 5, 1),
                  "m_tau": val(PT.SM, "MASS", 15)}))
"""


def test_a_spectrum_read_as_given_and_one_without_lepton_couplings(run_python, tmp_path):
    good = tmp_path / "spectrum.slha"
    good.write_text(spectrum(30.0, 500.0))
    values = run_point(run_python, tmp_path, SPECTRUM_BODY, card=good)
    assert values["s1"] == pytest.approx(-values["m_b"] * values["m_tau"] * 900.0 / 500.0 ** 2, rel=1e-14)

    bad = tmp_path / "no_lcoupl.slha"
    bad.write_text(spectrum(30.0, 500.0, lcoupl=False))
    values = run_point(run_python, tmp_path, SPECTRUM_BODY, card=bad)
    assert "YE" in values["error"], values["error"]
    # The failed build leaves nothing half made behind.
    assert values["later"] == "Please build the interface first before adding groups"


DECOUPLING_BODY = """
f = config.flags
f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
config.flags = f
core.TolvarinMaster().init(CARD, config)
wi = W.WilsonInterface()
build_all(wi, val(PT.SM, "MASS", 24))
out = {"m_t": val(PT.WILSON, "WPARAM_MATCH_SM", 6)}
for group, top in ((WG.B, QO.NNLO), (WG.BPrime, QO.LO), (WG.BScalar, QO.LO), (WG.CC_bc, QO.LO), (WG.CC_su, QO.LO)):
    for order in (QO.LO, QO.NLO, QO.NNLO)[:int(top)]:
        for coef, v in wi.get_all_matching_coefficient(group, order, CT.BSM).items():
            out[f"{group.name}/{coef.name}/{order.name}"] = v.real()
print(json.dumps(out))
"""


@pytest.mark.parametrize("tan_beta", [2.0, 30.0, 60.0])
def test_heavy_higgs_bosons_decouple(run_python, tmp_path, tan_beta):
    runs = {}
    for m_h in (1e4, 1e5, 1e6):
        card = tmp_path / f"spectrum_{m_h}.slha"
        card.write_text(spectrum(tan_beta, m_h))
        runs[m_h] = run_point(run_python, tmp_path, DECOUPLING_BODY, card=card)
    # C7 at LO far above m_t: y (ln y / 3 + 1/4) - 7 y cot^2(beta) / 72.
    y = (runs[1e4]["m_t"] / 1e4) ** 2
    limit = y * (math.log(y) / 3 + 0.25) - 7 * y / (72 * tan_beta ** 2)
    assert runs[1e4]["B/C7/LO"] == pytest.approx(limit, rel=1e-3)
    # Every BSM value, CQ1 included, falls at least 20-fold per decade.
    for key, value in runs[1e4].items():
        if key == "m_t" or value == 0.0:
            continue
        assert abs(runs[1e5][key]) < abs(value) / 20, key
        assert abs(runs[1e6][key]) < abs(runs[1e5][key]) / 20, key
    assert runs[1e4]["BScalar/CQ1_MU/LO"] != 0.0


BS_MUMU_BODY = """
core.TolvarinMaster().init(CARD, config)
out = observables([O.BR_BS_MUMU], QO.NNLO)
if config.model == common.Model.THDM:
    wi = W.WilsonInterface()
    wi.build(request([WG.BScalar], QO.LO, val(PT.SM, "MASS", 24)))
    out["m_t"] = val(PT.WILSON, "WPARAM_MATCH_SM", 6)
print(json.dumps(out))
"""


@pytest.mark.long
def test_b_s_to_mu_mu_is_smooth_where_the_charged_higgs_meets_the_top(run_python, tmp_path):
    # The scalar coefficients are regular at M_H+ = m_t(mu_W): every loop
    # function of (x_t, x_H+) has a finite limit there. Type II at
    # tan(beta) = 10, M_H = M_A = M_H+ in steps of 1 GeV over 10 GeV on
    # either side of m_t(mu_W), well beyond where the loop functions treat
    # their arguments as degenerate (half a per cent and less): no two
    # neighbours differ by more than 2 %, and M_H+ = m_t(mu_W) itself lies
    # between its neighbours.
    sm = run_point(run_python, tmp_path, BS_MUMU_BODY, card=SM_CARD, model="SM")["BR_Bs__mu_mu"]
    first = run_point(run_python, tmp_path, BS_MUMU_BODY, tan_beta=10.0, m_h=175.0)
    m_t = first["m_t"]
    assert 160.0 < m_t < 190.0
    ratio = {175: first["BR_Bs__mu_mu"] / sm}
    for m_h in range(math.floor(m_t) - 10, math.ceil(m_t) + 11):
        if m_h not in ratio:
            ratio[m_h] = run_point(run_python, tmp_path, BS_MUMU_BODY, tan_beta=10.0,
                                   m_h=float(m_h))["BR_Bs__mu_mu"] / sm
    for m_h in range(math.floor(m_t) - 10, math.ceil(m_t) + 10):
        assert abs(ratio[m_h + 1] / ratio[m_h] - 1) < 0.02, (m_h, ratio[m_h], ratio[m_h + 1])
    at_top = run_point(run_python, tmp_path, BS_MUMU_BODY, tan_beta=10.0, m_h=m_t)["BR_Bs__mu_mu"] / sm
    below, above = ratio[math.floor(m_t)], ratio[math.ceil(m_t)]
    assert min(below, above) * 0.98 < at_top < max(below, above) * 1.02
