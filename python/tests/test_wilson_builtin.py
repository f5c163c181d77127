"""pytolvarin.wilson on the built-in coefficient groups, as a physicist's
script uses it: initialise on the shipped Standard-Model defaults, build
every built-in group at its highest order with μW = M_W and μb = 4.8 GeV,
and read matched, run and summed values.

Reference values: the published NNLO Standard-Model coefficients at
μb = 4.8 GeV in the basis of Chetyrkin, Misiak and Münz, C7eff = -0.304,
C9 = 4.211 and C10 = -4.103, held to 5 %: the library's inputs (PDG 2024)
and its truncated α_s are not those of the analyses. The summed values are
checked against
Σ_k a^(k−1) R_k with a = α_s/(4π) from the running-coupling code."""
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
WG = common.WGroup
WC = common.WCoef
PT = common.ParameterType
POLE = common.MassType.POLE

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
MU_B = 4.8

# The highest order each group runs at.
HIGHEST = {QO.NNLO: [WG.B, WG.K], QO.NLO: [WG.BScalar],
           QO.LO: [WG.BPrime, WG.CC_bc, WG.CC_bu, WG.CC_cs, WG.CC_cd, WG.CC_su, WG.CC_du, WG.MESON_MIXING]}
ORDERS = [QO.LO, QO.NLO, QO.NNLO]


def a_s(scale):
    return core.QCDProvider().compute_alphas(common.AlphasConfig(scale, POLE, POLE)) / (4 * math.pi)


def request(groups, order, mu_w):
    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(g) for g in groups}
    config.matching_scale, config.hadronic_scale, config.order = mu_w, MU_B, order
    return config


def build_all(wi, mu_w):
    wi.build(request(HIGHEST[QO.NNLO], QO.NNLO, mu_w))
    for order in (QO.NLO, QO.LO):
        wi.add_wilson_group(request(HIGHEST[order], order, mu_w))


@pytest.fixture(scope="module")
def m_w():
    core.TolvarinMaster().init(str(SM_CARD))
    return core.ParameterProvider(PT.SM)("MASS", common.LhaID(24)).real()


@pytest.fixture(scope="module")
def built(m_w):
    wi = W.WilsonInterface()
    build_all(wi, m_w)
    yield wi
    wi.set_matching_scale(m_w)
    wi.set_hadronic_scale(MU_B)


@pytest.mark.parametrize("coefficient, published", [(WC.C7, -0.304), (WC.C9, 4.211), (WC.C10, -4.103)])
def test_published_nnlo_values(built, coefficient, published):
    value = built.get_FR(WG.B, coefficient, QO.NNLO, CT.SM)
    assert value.real() == pytest.approx(published, rel=0.05)
    assert value.imag() == 0.0
    assert built.get_FR(WG.B, coefficient, QO.NNLO, CT.TOTAL).real() == value.real(), "no BSM part"


@pytest.mark.parametrize("group, coefficient, top", [(WG.B, WC.C7, QO.NNLO), (WG.B, WC.C10, QO.NNLO),
                                                     (WG.K, WC.CK10, QO.NNLO), (WG.BScalar, WC.CQ1_MU, QO.NLO)])
def test_summed_run_value_weights_the_orders(built, group, coefficient, top):
    a = a_s(MU_B)
    orders = ORDERS[:ORDERS.index(top) + 1]
    runs = {order: built.get_R(group, coefficient, order, CT.SM) for order in orders}
    if top == QO.NNLO:
        assert list(built.get_SR(group, coefficient, CT.SM)) == ORDERS
    for n, highest in enumerate(orders):
        expected = sum(a ** k * runs[order].real() for k, order in enumerate(ORDERS[:n + 1]))
        assert built.get_FR(group, coefficient, highest, CT.SM).real() == pytest.approx(expected, rel=1e-12)


def test_whole_group_and_identifier_reads_agree(built):
    values = built.get_all_full_run_coefficient(WG.B, QO.NNLO, CT.SM, WB.STANDARD)
    assert list(values) == [WC.C1, WC.C2, WC.C3, WC.C4, WC.C5, WC.C6, WC.C7, WC.C8, WC.C9, WC.C10]
    b = common._CppWGroupId("BCoefficients")
    for coefficient, value in values.items():
        by_id = built.get_FR(b, common._CppWCoefId(coefficient.name), QO.NNLO, CT.SM)
        assert by_id.real() == value.real()
    matched = built.get_all_matching_coefficient(WG.MESON_MIXING, QO.LO, CT.SM)
    assert len(matched) == 32
    assert len(built.get_all_run_coefficient(WG.CC_bc, QO.LO, CT.SM, WB.STANDARD)) == 5


def test_new_hadronic_scale_reaches_the_next_read(built):
    before = built.get_FR(WG.B, WC.C7, QO.NNLO, CT.SM).real()
    try:
        built.set_hadronic_scale(3.0)
        runs = built.get_SR(WG.B, WC.C7, CT.SM)
        a = a_s(3.0)
        after = built.get_FR(WG.B, WC.C7, QO.NNLO, CT.SM).real()
        assert after == pytest.approx(sum(a ** k * runs[o].real() for k, o in enumerate(ORDERS)), rel=1e-12)
        assert after != pytest.approx(before, rel=1e-3), "the run values follow the scale without a rebuild"
    finally:
        built.set_hadronic_scale(MU_B)
    assert built.get_FR(WG.B, WC.C7, QO.NNLO, CT.SM).real() == pytest.approx(before, rel=1e-14)


def test_build_build_read(m_w):
    wi = W.WilsonInterface()
    build_all(wi, m_w)
    first = [wi.get_FR(WG.B, c, QO.NNLO, CT.SM).real() for c in (WC.C7, WC.C9, WC.C10)]
    build_all(wi, m_w)
    again = [wi.get_FR(WG.B, c, QO.NNLO, CT.SM).real() for c in (WC.C7, WC.C9, WC.C10)]
    assert again == pytest.approx(first, rel=1e-14)
    assert wi.get_M(WG.MESON_MIXING, WC.C_BS_1, QO.LO, CT.SM).real() != 0.0
