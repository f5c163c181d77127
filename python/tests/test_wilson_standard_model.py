"""The Standard-Model Wilson coefficients of every built-in group, read from
Python as a physicist reads them: matched at mu_W and run to mu_b = 4.8 GeV by
their groups on the shipped SM card.

Each group is built at its highest order: B and K at NNLO, BScalar at NLO,
BPrime, the charged currents and meson mixing at LO (they have no running
above it). The bands are those of the published Standard-Model analyses of
b -> s gamma, b -> s l l and K -> pi nu nu; the exact numbers are the closed
forms of the matching at mu_W = M_W (L = ln(mu_W^2/M_W^2) = 0)."""
import math
import pathlib

import pytest

import pytolvarin

common = pytolvarin.common
core = pytolvarin.core
W = pytolvarin.wilson.wilson_interface
QO = common.QCDOrder
CT = common.ContributionType
WB = common.WilsonBasis
PT = common.ParameterType
G = common.WGroup
C = common.WCoef

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
M_W, MU_B = 80.3692, 4.8  # GeV: M_W of the shipped card (PDG 2024), the usual hadronic scale

CHARGED_CURRENTS = (G.CC_bc, G.CC_bu, G.CC_cs, G.CC_cd, G.CC_su, G.CC_du)
ORDERS = {QO.NNLO: (G.B, G.K), QO.NLO: (G.BScalar,), QO.LO: (G.BPrime, G.MESON_MIXING) + CHARGED_CURRENTS}


@pytest.fixture(scope="module")
def database():
    master = core.TolvarinMaster()
    master.init(str(SM_CARD))
    yield master
    W.WilsonInterface().set_matching_scale(M_W)
    W.WilsonInterface().set_hadronic_scale(MU_B)


def value(kind, block, *entry):
    return core.ParameterProvider(kind)(common.ParamId(kind, common.BlockName(block), common.LhaID(*entry))).real()


def build(mu_w):
    """Every built-in group at its highest order, matched at mu_w."""
    wi = W.WilsonInterface()
    first = True
    for order, groups in ORDERS.items():
        config = common.WilsonBuildConfig()
        config.groups = {common.GroupMapper.to_id(g) for g in groups}
        config.matching_scale, config.hadronic_scale, config.order = mu_w, MU_B, order
        if first:
            wi.build(config)
            first = False
        else:
            wi.add_wilson_group(config)
    return wi


def test_matched_values_at_the_w_mass(database):
    wi = build(M_W)
    assert value(PT.SM, "MASS", 24) == M_W
    # The constant of C2 at NNLO: 127/18 + (4/3) pi^2, to the last digit.
    c2 = wi.get_matching_coefficient(G.B, C.C2, QO.NNLO, CT.SM)
    assert (c2.real(), c2.imag()) == (20.215028090341363, 0.0)
    assert c2.real() == pytest.approx(127 / 18 + 4 * math.pi ** 2 / 3, rel=2e-16)
    assert wi.get_matching_coefficient(G.B, C.C1, QO.NLO, CT.SM).real() == 15.0
    assert wi.get_matching_coefficient(G.B, C.C2, QO.LO, CT.SM).real() == 1.0
    assert wi.get_matching_coefficient(G.B, C.C9, QO.NNLO, CT.SM).real() == 0.0
    # The identifier form reads the same entry.
    ident = wi.get_matching_coefficient(common._CppWGroupId("BCoefficients"), common._CppWCoefId("C2"), QO.NNLO, CT.SM)
    assert ident.real() == 20.215028090341363


BANDS = [
    # label, (group, coefficient, order, basis), factor, band
    ("C7eff", (G.B, C.C7, QO.NNLO), 1.0, (-0.31, -0.29)),
    ("C8eff", (G.B, C.C8, QO.NNLO), 1.0, (-0.18, -0.15)),
    ("C9", (G.B, C.C9, QO.NNLO), 1.0, (4.0, 4.3)),
    ("C10", (G.B, C.C10, QO.NNLO), 1.0, (-4.35, -4.0)),
    ("C2", (G.B, C.C2, QO.NNLO), 1.0, (1.0, 1.1)),
    ("C1", (G.B, C.C1, QO.NNLO), 1.0, (-0.30, -0.25)),
    # X_t = s CK_L and Y_t = -s CK10 at NLO, s = sin^2(theta_W) as the
    # coefficients divide by it (WPARAM_SI_SM 4).
    ("X_t", (G.K, C.CK_L, QO.NLO), "s", (1.44, 1.50)),
    ("Y_t", (G.K, C.CK10, QO.NLO), "-s", (0.92, 0.98)),
]


@pytest.mark.parametrize("mu_factor", [1.0, 2.0])
def test_run_values_fall_in_the_published_bands(database, mu_factor):
    wi = build(mu_factor * M_W)
    s = value(PT.WILSON, "WPARAM_SI_SM", 4)
    for label, (group, coef, order), factor, (low, high) in BANDS:
        factor = {"s": s, "-s": -s}.get(factor, factor)
        v = factor * wi.get_full_run_coefficient(group, coef, order, CT.TOTAL, WB.STANDARD).real()
        assert low <= v <= high, f"{label} = {v} at mu_W = {mu_factor} M_W"


def test_values_move_little_with_the_matching_scale(database):
    at = {}
    for factor in (1.0, 2.0):
        wi = build(factor * M_W)
        at[factor] = {c: wi.get_full_run_coefficient(G.B, c, QO.NNLO, CT.TOTAL).real() for c in (C.C7, C.C9, C.C10)}
    for c in (C.C7, C.C9, C.C10):
        assert abs(at[2.0][c] / at[1.0][c] - 1) < 0.02, c


@pytest.mark.parametrize("mu_factor", [1.0, 2.0])
def test_charged_currents_scalars_and_primed_dipoles(database, mu_factor):
    wi = build(mu_factor * M_W)
    # Every charged current is 1 in C_V1 and 0 in the other four, matched and run.
    for group, pair in zip(CHARGED_CURRENTS, ("bc", "bu", "cs", "cd", "su", "du")):
        for name, expected in (("C_V1_", 1.0), ("C_V2_", 0.0), ("C_S1_", 0.0), ("C_S2_", 0.0), ("C_T_", 0.0)):
            coef = getattr(C, name + pair)
            assert wi.get_matching_coefficient(group, coef, QO.LO, CT.TOTAL).real() == expected, coef
            assert wi.get_full_run_coefficient(group, coef, QO.LO, CT.TOTAL).real() == expected, coef

    # CQ1 and CQ2 are linear in the lepton mass.
    ratio = value(PT.SM, "MASS", 15) / value(PT.SM, "MASS", 13)
    for tau, mu in ((C.CQ1_TA, C.CQ1_MU), (C.CQ2_TA, C.CQ2_MU)):
        assert (wi.get_matching_coefficient(G.BScalar, tau, QO.LO, CT.SM).real()
                / wi.get_matching_coefficient(G.BScalar, mu, QO.LO, CT.SM).real()) == pytest.approx(ratio, rel=1e-13)

    # At the matching scale CP7/C7 at LO is m_s(mu_W) / m_b(mu_W), both masses
    # at that scale (MASS 3 is m_s at 1 GeV).
    m_s = value(PT.SM, "MASS_EW_SCALE", 3)
    m_b = value(PT.WILSON, "WPARAM_MATCH_SM", 5, 1)
    cp7 = wi.get_matching_coefficient(G.BPrime, C.CP7, QO.LO, CT.SM).real()
    c7 = wi.get_matching_coefficient(G.B, C.C7, QO.LO, CT.SM).real()
    assert cp7 / c7 == pytest.approx(m_s / m_b, rel=1e-13)
