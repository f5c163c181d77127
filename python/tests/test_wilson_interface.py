"""pytolvarin.wilson driven as a script would: the WilsonInterface surface,
groups defined with Python callables, summed values, scales, failures and
threads.

The parameter database is one per process; the session fixture initialises
it on the shipped SM card (assets/input_files/sm.slha). Expected numbers are
the callables' own values and sums of them weighted by a = α_s/(4π), α_s
taken from the running-coupling code (core.QCDProvider), not from the Wilson
blocks."""
import gc
import math
import pathlib
import sys
import threading
import time

import pytest

import pytolvarin

common = pytolvarin.common
core = pytolvarin.core
wilson = pytolvarin.wilson
W = wilson.wilson_interface
S = pytolvarin.math.scalar_t
QO = common.QCDOrder
CT = common.ContributionType
WB = common.WilsonBasis
PT = common.ParameterType
POLE = common.MassType.POLE

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
M_W, MU_B = 80.3692, 4.8  # GeV: M_W of the shipped card (PDG 2024), the usual hadronic scale
M_T = 172.57  # GeV, SMINPUTS 6 of the shipped card

TOP = common.ParamId(PT.SM, common.BlockName("SMINPUTS"), common.LhaID(6))


def gid(name):
    return common._CppWGroupId(name)


def cid(name):
    return common._CppWCoefId(name)


def a_s(scale):
    return core.QCDProvider().compute_alphas(common.AlphasConfig(scale, POLE, POLE)) / (4 * math.pi)


@pytest.fixture(scope="module")
def database():
    master = core.TolvarinMaster()
    master.init(str(SM_CARD))
    yield master
    # Leave the scales as the card gives them for the other modules.
    W.WilsonInterface().set_matching_scale(M_W)
    W.WilsonInterface().set_hadronic_scale(MU_B)


def script_group(name, order=QO.NNLO, seen=None):
    """C7 with a value per order, C9 read from the top mass, C10 left at zero."""
    c7 = W.CustomWilsonCoefficientConfig(cid("C7"))
    c7.set_matching(QO.LO, set(), lambda src: -0.19)
    c7.set_matching(QO.NLO, set(), lambda src: complex(-2.3, 0.1))
    c7.set_matching(QO.NNLO, set(), lambda src: S(-11.5, 0.0))

    def top(src):
        if seen is not None:
            seen.append(src)
        return src.get_val(TOP).real() / 100.0

    c9 = W.CustomWilsonCoefficientConfig(cid("C9")).set_matching(QO.LO, {TOP}, top)
    config = W.CustomWilsonGroupConfig(gid(name))
    config.matching_scale, config.hadronic_scale, config.order = M_W, MU_B, order
    for c in (c7, c9, W.CustomWilsonCoefficientConfig(cid("C10"))):
        config.add_coefficient(c)
    return config


# ----------------------------------------------------------------- surface

def test_sub_submodules():
    expected = [("coefficient_groups", "Coefficient group management"),
                ("wilson_coefficient", "Wilson coefficient management"),
                ("coefficient_manager", "Coefficient manager"),
                ("wilson_parameters", "Wilson parameters"),
                ("wilson_interface", "Wilson interface management")]
    assert [n for n in vars(wilson) if not n.startswith("__")] == [n for n, _ in expected]
    standard = set(vars(type(wilson)("x")))
    for name, doc in expected:
        sub = getattr(wilson, name)
        assert sub.__doc__ == doc
        if name != "wilson_interface":
            assert set(vars(sub)) <= standard | {"__file__"}, name
    assert [n for n in vars(W) if not n.startswith("__")] == [
        "CustomWilsonCoefficientConfig", "CustomWilsonGroupConfig", "WilsonInterface"]


def test_interface_surface():
    WI = W.WilsonInterface
    assert "Wilson coefficients" in WI.__doc__
    methods = ["build", "add_wilson_group", "add_custom_group", "addCustomWilsonGroup", "set_matching_scale",
               "set_hadronic_scale", "get_matching_coefficient", "get_M", "get_full_matching_coefficient", "get_FM",
               "get_run_coefficient", "get_R", "get_full_run_coefficient", "get_FR",
               "get_sep_order_matching_coefficient", "get_sep_order_run_coefficient", "get_SM", "get_SR",
               "get_all_matching_coefficient", "get_all_run_coefficient", "get_all_full_matching_coefficient",
               "get_all_full_run_coefficient"]
    assert [n for n in vars(WI) if n in methods] == methods
    assert "Add a lambda-backed custom Wilson group." in WI.add_custom_group.__doc__
    assert "CamelCase alias for add_custom_group." in WI.addCustomWilsonGroup.__doc__
    # Two overloads per read, the enumeration form first.
    doc = WI.get_run_coefficient.__doc__
    assert doc.index("group: pytolvarin.common.WGroup") < doc.index("group: pytolvarin.common._CppWGroupId")
    assert "basis: pytolvarin.common.WilsonBasis = <WilsonBasis.STANDARD" in doc
    for name in ("get_matching_coefficient", "get_M", "get_FM", "get_SM", "get_sep_order_matching_coefficient",
                 "get_all_matching_coefficient", "get_all_run_coefficient"):
        assert "arg0" in getattr(WI, name).__doc__, name
    for name in ("get_R", "get_FR", "get_SR", "get_sep_order_run_coefficient"):
        assert "coeff:" in getattr(WI, name).__doc__, name
    assert "(self: pytolvarin.wilson.wilson_interface.WilsonInterface, wilson_config:" in WI.build.__doc__
    assert "mu_W: typing.SupportsFloat" in WI.set_matching_scale.__doc__ or "mu_W: float" in WI.set_matching_scale.__doc__


def test_argument_forms(database):
    wi = W.WilsonInterface()
    wi.add_custom_group(script_group("FormGroup"))
    g, c = gid("FormGroup"), cid("C7")
    assert wi.get_M(g, c, QO.LO, CT.SM).real() == -0.19
    with pytest.raises(TypeError):
        wi.get_matching_coefficient(group=g, coeff=c, order=QO.LO, contribution=CT.SM)
    with pytest.raises(TypeError):
        wi.get_M(g, c, QO.LO)
    # The run reads default to the standard basis and take keywords.
    assert wi.get_R(g, c, QO.NLO, CT.SM).real() == wi.get_run_coefficient(
        group=g, coeff=c, order=QO.NLO, contribution=CT.SM, basis=WB.STANDARD).real()
    with pytest.raises(TypeError):
        wi.get_all_run_coefficient(common.WGroup.B, QO.LO, CT.SM)
    with pytest.raises(TypeError):
        wi.get_M("FormGroup", "C7", QO.LO, CT.SM)


@pytest.fixture
def built_b_group(database):
    wi = W.WilsonInterface()
    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(common.WGroup.B)}
    config.matching_scale, config.hadronic_scale, config.order = M_W, MU_B, QO.NNLO
    wi.build(config)
    return wi


WG, WC = common.WGroup, common.WCoef


# At NLO, the highest order group B is run at in both bases.
@pytest.mark.parametrize("name", ["get_run_coefficient", "get_R", "get_full_run_coefficient", "get_FR"])
@pytest.mark.parametrize("args, kwargs", [
    ((gid("BCoefficients"), cid("C7"), QO.NLO, CT.SM), {}),
    ((gid("BCoefficients"), cid("C7"), QO.NLO, CT.SM, WB.TRADITIONAL), {}),
    ((), dict(group=gid("BCoefficients"), coeff=cid("C7"), order=QO.NLO, contribution=CT.SM)),
    ((WG.B, WC.C7, QO.NLO, CT.SM), {}),
    ((), dict(group=WG.B, coeff=WC.C7, order=QO.NLO, contribution=CT.SM, basis=WB.TRADITIONAL)),
], ids=["identifiers", "identifiers-basis", "identifier-keywords", "enumerators", "enumerator-keywords"])
def test_run_reads_in_every_form_read_the_same_coefficient(built_b_group, name, args, kwargs):
    read = getattr(built_b_group, name)
    basis = kwargs.get("basis", args[4] if len(args) > 4 else WB.STANDARD)
    by_enum = read(WG.B, WC.C7, QO.NLO, CT.SM, basis)
    value = read(*args, **kwargs)
    assert (value.real(), value.imag()) == (by_enum.real(), by_enum.imag())


@pytest.fixture
def built_b_groups(database):
    wi = W.WilsonInterface()
    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(g) for g in (WG.B, WG.BPrime, WG.BScalar)}
    config.matching_scale, config.hadronic_scale, config.order = M_W, MU_B, QO.NNLO
    wi.build(config)
    return wi


# BPrime and BScalar are run to the hadronic scale in the standard basis
# only: a read of their values in the traditional basis has none to give and
# raises, naming the group and the bases, in every read family; group B runs
# in both. Read at the highest order each is run at (get_SR reads every
# order, which the next test covers).
@pytest.mark.parametrize("group, coefficient, name, top", [
    (WG.BPrime, WC.CP7, "BPrimeCoefficients", QO.LO),
    (WG.BScalar, WC.CQ1_MU, "BScalarCoefficients", QO.NLO),
])
@pytest.mark.parametrize("read", ["get_R", "get_FR", "get_SR", "get_all_run_coefficient",
                                  "get_all_full_run_coefficient"])
def test_a_read_in_a_basis_the_group_does_not_run_in_raises(built_b_groups, group, coefficient, name, top, read):
    wi = built_b_groups
    call = {
        "get_R": lambda basis: wi.get_R(group, coefficient, top, CT.TOTAL, basis),
        "get_FR": lambda basis: wi.get_FR(group, coefficient, top, CT.TOTAL, basis),
        "get_SR": lambda basis: wi.get_SR(group, coefficient, CT.TOTAL, basis),
        "get_all_run_coefficient": lambda basis: wi.get_all_run_coefficient(group, top, CT.TOTAL, basis),
        "get_all_full_run_coefficient": lambda basis: wi.get_all_full_run_coefficient(group, top, CT.TOTAL, basis),
    }[read]
    with pytest.raises(ValueError) as raised:
        call(WB.TRADITIONAL)
    assert str(raised.value) == (f"Group {name} is not run to the hadronic scale in the TRADITIONAL basis: "
                                 "it runs in STANDARD.")
    if read != "get_SR":
        call(WB.STANDARD)
    assert wi.get_FR(WG.B, WC.C7, QO.NLO, CT.TOTAL, WB.TRADITIONAL).real() != 0.0


# Group B is run to the hadronic scale to NNLO in the standard basis and to
# NLO in the traditional one, BScalar to NLO and BPrime at LO: a read of an
# order a group is not run at in the basis read (summed: of one up to it)
# has no value to give and raises, naming the group, the order, the basis
# and the orders it runs at there, in every read family, where it used to
# answer zero for that order's term. The orders it is run at answer.
@pytest.mark.parametrize("group, coefficient, basis, name, runs", [
    (WG.B, WC.C7, WB.TRADITIONAL, "BCoefficients", [QO.LO, QO.NLO]),
    (WG.BPrime, WC.CP7, WB.STANDARD, "BPrimeCoefficients", [QO.LO]),
    (WG.BScalar, WC.CQ1_MU, WB.STANDARD, "BScalarCoefficients", [QO.LO, QO.NLO]),
])
def test_a_read_of_an_order_the_group_is_not_run_at_raises(built_b_groups, group, coefficient, basis, name, runs):
    wi = built_b_groups
    reads = [
        lambda order: wi.get_R(group, coefficient, order, CT.TOTAL, basis),
        lambda order: wi.get_FR(group, coefficient, order, CT.TOTAL, basis),
        lambda order: wi.get_all_run_coefficient(group, order, CT.TOTAL, basis),
        lambda order: wi.get_all_full_run_coefficient(group, order, CT.TOTAL, basis),
    ]
    held = ", ".join(order.name for order in runs)
    for order in (QO.LO, QO.NLO, QO.NNLO):
        for k, read in enumerate(reads):
            if order in runs:
                read(order)
                continue
            with pytest.raises(ValueError) as raised:
                read(order)
            assert str(raised.value) == (f"Group {name} is not run to the hadronic scale at {order.name} in the "
                                         f"{basis.name} basis: it runs there at {held}."), (order, k)
    first_missing = QO.NLO if len(runs) == 1 else QO.NNLO
    with pytest.raises(ValueError, match=f"^Group {name} is not run to the hadronic scale at {first_missing.name} "):
        wi.get_SR(group, coefficient, CT.TOTAL, basis)


@pytest.mark.parametrize("args", [
    (WG.B, cid("C7"), QO.NNLO, CT.SM),           # one enumerator, one identifier
    (gid("BCoefficients"), WC.C7, QO.NNLO, CT.SM),
    ("BCoefficients", "C7", QO.NNLO, CT.SM),     # names are no identifiers
    (gid("BCoefficients"), cid("C7"), 2, CT.SM),  # nor integers orders
    (gid("BCoefficients"), cid("C7"), QO.NNLO, CT.SM, "STANDARD"),
], ids=["enum-id", "id-enum", "strings", "integer-order", "string-basis"])
def test_run_reads_with_arguments_of_other_types_are_refused_as_before(built_b_group, args):
    for name in ("get_run_coefficient", "get_full_run_coefficient"):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            getattr(built_b_group, name)(*args)


class _ScriptGroupId(common._CppWGroupId):
    """A script's own identifier class."""


def _outcome(read):
    try:
        value = read()
        return "returned", value.real().hex(), value.imag().hex()
    except Exception as error:  # the error is part of what must agree
        return type(error), str(error)


# By position with exactly their bound types, the run reads are answered
# before pybind11's dispatcher; by keyword they always go through it. Both
# ways give the same bits or the same error, for a table of argument kinds.
@pytest.mark.parametrize("name", ["get_run_coefficient", "get_R", "get_full_run_coefficient", "get_FR"])
def test_run_reads_by_position_meet_the_same_read_by_keyword(built_b_group, name):
    unbuilt = W.WilsonInterface()
    cases = [
        (built_b_group, gid("BCoefficients"), cid("C7"), QO.NNLO, CT.SM),
        (built_b_group, gid("bcoefficients"), cid("C9"), QO.NLO, CT.SM, WB.TRADITIONAL),
        (built_b_group, WG.B, WC.C10, QO.LO, CT.SM),
        (built_b_group, WG.B, WC.C7, QO.NNLO, CT.SM, WB.STANDARD),
        (built_b_group, _ScriptGroupId("BCoefficients"), cid("C7"), QO.NNLO, CT.SM),
        (built_b_group, gid("BCoefficients"), cid("NO_SUCH_COEFFICIENT"), QO.NNLO, CT.SM),
        (built_b_group, gid("NoSuchGroup"), cid("C7"), QO.NNLO, CT.SM),
        (unbuilt, gid("BCoefficients"), cid("C7"), QO.NNLO, CT.SM),
    ]
    keywords = ("group", "coeff", "order", "contribution", "basis")
    for wi, *args in cases:
        read = getattr(wi, name)
        by_position = _outcome(lambda: read(*args))
        by_keyword = _outcome(lambda: read(**dict(zip(keywords, args))))
        if by_keyword[0] is TypeError:
            assert by_position[0] is TypeError and "incompatible function arguments" in by_position[1]
        else:
            assert by_position == by_keyword, args


def test_unbuilt_interface(database):
    wi = W.WilsonInterface()
    with pytest.raises(RuntimeError, match="^Interface has not been built$"):
        wi.get_M(gid("Any"), cid("C7"), QO.LO, CT.SM)
    with pytest.raises(RuntimeError, match="^Interface has not been built$"):
        wi.get_all_full_run_coefficient(common.WGroup.B, QO.LO, CT.SM, WB.STANDARD)
    with pytest.raises(RuntimeError, match="^Please build the interface first before adding groups$"):
        wi.add_wilson_group(common.WilsonBuildConfig())
    # The scales move whatever the state.
    wi.set_matching_scale(91.1876)
    wi.set_hadronic_scale(mu_h=5.0)
    wilson_params = core.ParameterProvider(PT.WILSON)
    assert wilson_params("EW_SCALE", common.LhaID(1)).real() == 91.1876
    assert wilson_params("B_SCALE", common.LhaID(1)).real() == 5.0


def test_enumerator_without_name(database):
    wi = W.WilsonInterface()
    wi.build(common.WilsonBuildConfig())
    with pytest.raises(ValueError, match="^99 is not a valid WGroup$"):
        wi.get_M(common.WGroup(99), common.WCoef.C7, QO.LO, CT.SM)


# ----------------------------------------------------------- custom groups

def test_custom_group_read_by_identifiers(database):
    wi = W.WilsonInterface()
    seen = []
    assert wi.add_custom_group(script_group("ScriptGroup", seen=seen)) is wi
    g = gid("ScriptGroup")
    expected = {("C7", QO.LO): -0.19, ("C7", QO.NLO): complex(-2.3, 0.1), ("C7", QO.NNLO): -11.5,
                ("C9", QO.LO): M_T / 100.0, ("C9", QO.NLO): 0.0, ("C10", QO.LO): 0.0}
    for (name, order), value in expected.items():
        for read in (wi.get_M(g, cid(name), order, CT.SM), wi.get_R(g, cid(name), order, CT.SM),
                     wi.get_M(g, cid(name), order, CT.TOTAL)):
            assert complex(read.real(), read.imag()) == pytest.approx(complex(value), abs=1e-12), (name, order)
    by_order = wi.get_SM(g, cid("C7"), CT.SM)
    assert list(by_order) == [QO.LO, QO.NLO, QO.NNLO]
    assert by_order[QO.NNLO].real() == -11.5
    assert wi.get_SR(g, cid("C7"), CT.SM)[QO.LO].real() == -0.19
    # The enumeration forms cannot reach a group defined at run time.
    assert not hasattr(common.WGroup, "ScriptGroup")
    # The source view kept by the script stays usable after the call.
    assert seen, "the matching callable ran"
    kept = seen[0]
    gc.collect()
    assert kept.size() == 1
    assert kept.get_val(TOP).real() == pytest.approx(M_T)
    assert kept.has(TOP)


def test_summed_values(database):
    wi = W.WilsonInterface()
    wi.addCustomWilsonGroup(script_group("SumGroup"))
    g, c7 = gid("SumGroup"), cid("C7")
    a_w, a_b = a_s(M_W), a_s(MU_B)
    runs = wi.get_SR(g, c7, CT.SM)
    summed = sum(a_b ** k * runs[order].real() for k, order in enumerate([QO.LO, QO.NLO, QO.NNLO]))
    assert wi.get_FR(g, c7, QO.NNLO, CT.SM).real() == pytest.approx(summed, rel=1e-12)
    assert summed == pytest.approx(-0.19 - 2.3 * a_b - 11.5 * a_b ** 2, rel=1e-12)
    assert wi.get_FM(g, c7, QO.NNLO, CT.SM).real() == pytest.approx(-0.19 - 2.3 * a_w - 11.5 * a_w ** 2, rel=1e-12)
    assert wi.get_FR(g, c7, QO.NLO, CT.SM).imag() == pytest.approx(0.1 * a_b, rel=1e-12)
    assert wi.get_FM(g, c7, QO.LO, CT.SM).real() == wi.get_M(g, c7, QO.LO, CT.SM).real()


def test_new_hadronic_scale_reaches_the_next_read(database):
    wi = W.WilsonInterface()
    wi.add_custom_group(script_group("ScaleGroup"))
    g, c7 = gid("ScaleGroup"), cid("C7")
    before = wi.get_FR(g, c7, QO.NNLO, CT.SM).real()
    try:
        wi.set_hadronic_scale(3.0)
        a3 = a_s(3.0)
        after = wi.get_FR(g, c7, QO.NNLO, CT.SM).real()
        assert after == pytest.approx(-0.19 - 2.3 * a3 - 11.5 * a3 ** 2, rel=1e-12)
        assert after < before
    finally:
        wi.set_hadronic_scale(MU_B)
    assert wi.get_FR(g, c7, QO.NNLO, CT.SM).real() == pytest.approx(before, rel=1e-14)


def test_python_running_reads_its_blocks(database):
    config = script_group("RunGroup", QO.NLO)
    calls = []

    def running(order):
        def run(values, blocks):
            calls.append((sorted(o.name for o in values), blocks))
            eta = blocks.get_val("WPARAM_RUN_SM", 2).real()  # α_s(μW)/α_s(μb)
            # A list of pairs, which the library turns into a dict.
            return [(ident, S(eta ** (16 / 23), 0.0) * value) for ident, value in values[order].items()]
        return run

    for order in (QO.LO, QO.NLO):
        config.set_running(WB.TRADITIONAL, order, {PT.WILSON: ["WPARAM_RUN_SM"]}, running(order))
    wi = W.WilsonInterface().add_custom_group(config)
    eta = a_s(M_W) / a_s(MU_B)
    g = gid("RunGroup")
    assert wi.get_R(g, cid("C7"), QO.LO, CT.SM, WB.TRADITIONAL).real() == pytest.approx(
        eta ** (16 / 23) * -0.19, rel=1e-12)
    assert wi.get_R(g, cid("C7"), QO.NLO, CT.SM, WB.TRADITIONAL).imag() == pytest.approx(eta ** (16 / 23) * 0.1)
    # No running in the standard basis: a read there has no value to give.
    with pytest.raises(ValueError, match="^Group RunGroup is not run to the hadronic scale in the STANDARD basis: "
                                         "it runs in TRADITIONAL.$"):
        wi.get_R(g, cid("C7"), QO.LO, CT.SM)
    assert calls and calls[0][0] == ["LO", "NLO"]
    kept = calls[0][1]
    gc.collect()
    assert kept.has_block("WPARAM_RUN_SM"), "the block view kept by the script stays usable"


@pytest.mark.parametrize("result, error", [(5, TypeError), ("text", ValueError)])
def test_running_result_that_is_no_mapping(database, result, error):
    config = script_group("BadRunGroup" + type(result).__name__, QO.LO)
    config.set_running(WB.STANDARD, QO.LO, {}, lambda values, blocks: result)
    wi = W.WilsonInterface().add_custom_group(config)
    with pytest.raises(error):
        wi.get_R(gid("BadRunGroup" + type(result).__name__), cid("C7"), QO.LO, CT.SM)


@pytest.mark.parametrize("returned, expected", [
    (1.5, 1.5 + 0j), (complex(1, 2), 1 + 2j), (3, 3 + 0j), (S(0.5, -0.25), 0.5 - 0.25j),
])
def test_matching_results(database, returned, expected):
    name = "ResultGroup" + type(returned).__name__
    c = W.CustomWilsonCoefficientConfig(cid("C8")).set_matching(QO.LO, set(), lambda src: returned)
    wi = W.WilsonInterface().add_custom_group(W.CustomWilsonGroupConfig(gid(name)).add_coefficient(c))
    value = wi.get_M(gid(name), cid("C8"), QO.LO, CT.SM)
    assert complex(value.real(), value.imag()) == expected


def test_wrapped_results_and_cast_errors(database):
    class Wrapped:
        def __init__(self, value):
            self._cpp_obj = value

    for returned, expected in ((Wrapped(S(2.0, 1.0)), 2 + 1j), ("abc", TypeError), (Wrapped(1.0), TypeError)):
        name = "CastGroup" + str(id(returned))
        c = W.CustomWilsonCoefficientConfig(cid("C8")).set_matching(QO.LO, set(), lambda src, r=returned: r)
        wi = W.WilsonInterface().add_custom_group(W.CustomWilsonGroupConfig(gid(name)).add_coefficient(c))
        if isinstance(expected, complex):
            value = wi.get_M(gid(name), cid("C8"), QO.LO, CT.SM)
            assert complex(value.real(), value.imag()) == expected
        else:
            with pytest.raises(expected):
                wi.get_M(gid(name), cid("C8"), QO.LO, CT.SM)


class ScriptError(Exception):
    pass


def test_raising_callables_raise_in_the_caller(database):
    def fail(*args):
        raise ScriptError("from the script")

    matched = W.CustomWilsonCoefficientConfig(cid("C7")).set_matching(QO.LO, set(), fail)
    wi = W.WilsonInterface().add_custom_group(W.CustomWilsonGroupConfig(gid("RaisingMatch")).add_coefficient(matched))
    with pytest.raises(ScriptError, match="^from the script$"):
        wi.get_M(gid("RaisingMatch"), cid("C7"), QO.LO, CT.SM)

    run = W.CustomWilsonGroupConfig(gid("RaisingRun")).add_coefficient(
        W.CustomWilsonCoefficientConfig(cid("C7")).set_matching(QO.LO, set(), lambda src: 1.0))
    run.set_running(WB.STANDARD, QO.LO, {}, fail)
    wi.add_custom_group(run)
    with pytest.raises(ScriptError, match="^from the script$"):
        wi.get_R(gid("RaisingRun"), cid("C7"), QO.LO, CT.SM)
    # The facade keeps working.
    assert wi.get_M(gid("RaisingRun"), cid("C7"), QO.LO, CT.SM).real() == 1.0


def test_build_build_read(database):
    wi = W.WilsonInterface()
    wi.add_custom_group(script_group("FirstBuildGroup"))
    config = common.WilsonBuildConfig()
    config.matching_scale, config.hadronic_scale, config.order = M_W, MU_B, QO.NNLO
    wi.build(config)
    wi.build(config)
    with pytest.raises(IndexError, match="^map::at: no Wilson coefficient group FirstBuildGroup is built on this "
                                         "interface"):
        wi.get_M(gid("FirstBuildGroup"), cid("C7"), QO.LO, CT.SM)
    wi.add_custom_group(script_group("SecondBuildGroup"))
    assert wi.get_FR(gid("SecondBuildGroup"), cid("C7"), QO.NNLO, CT.SM).real() == pytest.approx(
        -0.19 - 2.3 * a_s(MU_B) - 11.5 * a_s(MU_B) ** 2, rel=1e-12)


def test_failed_build_keeps_the_interface(database):
    wi = W.WilsonInterface()
    wi.add_custom_group(script_group("KeptGroup"))
    before = wi.get_FR(gid("KeptGroup"), cid("C7"), QO.NNLO, CT.SM).real()
    config = common.WilsonBuildConfig()
    config.groups = {gid("NoSuchGroup")}
    with pytest.raises(ValueError, match="^groups: unknown Wilson coefficient group 'NoSuchGroup'$"):
        wi.build(config)
    assert wi.get_FR(gid("KeptGroup"), cid("C7"), QO.NNLO, CT.SM).real() == before


# ------------------------------------------------------------------ threads

def test_calls_from_several_threads_are_serialised(database):
    """build releases the interpreter lock; another thread's calls on the
    same facade wait for it instead of racing it."""
    wi = W.WilsonInterface()
    wi.add_custom_group(script_group("ThreadGroup"))
    config = common.WilsonBuildConfig()
    config.matching_scale, config.hadronic_scale, config.order = M_W, MU_B, QO.NNLO
    errors = []
    stop = threading.Event()

    def rebuild():
        try:
            for _ in range(30):
                wi.build(config)
                wi.add_custom_group(script_group("ThreadGroup"))
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(error)
        finally:
            stop.set()

    def read():
        try:
            while not stop.is_set():
                try:
                    value = wi.get_FM(gid("ThreadGroup"), cid("C7"), QO.LO, CT.SM).real()
                except IndexError:
                    continue  # between a build and the group's return
                assert value == -0.19
        except Exception as error:  # noqa: BLE001
            errors.append(error)

    threads = [threading.Thread(target=rebuild)] + [threading.Thread(target=read) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not errors, errors
    assert wi.get_M(gid("ThreadGroup"), cid("C7"), QO.NLO, CT.SM).imag() == pytest.approx(0.1)


def test_build_lets_other_python_threads_run(database):
    """build gives up the interpreter lock while it builds the groups. The
    switch interval is set so long that the counting thread can only run when
    the lock is given up of its own accord (its sleeps, or the build): it
    counts during the builds only if build releases the lock."""
    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(g) for g in (common.WGroup.B, common.WGroup.K,
                                                           common.WGroup.MESON_MIXING)}
    config.matching_scale, config.hadronic_scale, config.order = M_W, MU_B, QO.NNLO
    wi = W.WilsonInterface()
    count = [0]
    stop = threading.Event()

    def counter():
        while not stop.is_set():
            count[0] += 1
            time.sleep(0.0002)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    thread = threading.Thread(target=counter)
    try:
        thread.start()
        before = count[0]
        for _ in range(3):
            wi.build(config)
        during = count[0] - before
        before = count[0]
        wi.get_FR(common.WGroup.B, common.WCoef.C7, QO.NNLO, CT.SM, WB.STANDARD)
        while_reading = count[0] - before
    finally:
        stop.set()
        sys.setswitchinterval(interval)
        thread.join(timeout=10)
    assert during > 0, "no other thread ran while the groups were built"
    assert while_reading == 0, "a read keeps the interpreter lock"


def test_a_run_read_is_a_new_value_also_on_a_subclassed_interface(database):
    class ScriptInterface(W.WilsonInterface):
        pass

    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(WG.B)}
    config.matching_scale, config.hadronic_scale, config.order = M_W, MU_B, QO.NNLO
    values = []
    for wi in (W.WilsonInterface(), ScriptInterface()):
        wi.build(config)
        for args in ((gid("BCoefficients"), cid("C7"), QO.NNLO, CT.SM), (WG.B, WC.C7, QO.NNLO, CT.SM)):
            first, second = wi.get_FR(*args), wi.get_FR(*args)
            # Held by its name alone (and getrefcount's argument).
            held = sys.getrefcount(first)
            assert held == 2 and first is not second and type(first) is S
            values.append((first.real(), first.imag()))
    assert len(set(values)) == 1


class ScriptGroupId(common._CppWGroupId):
    """A script's own identifier class: reaches the identifier overloads."""


# The reads besides the run reads: each takes both enumerators or both
# identifiers (a subclass of an identifier class too) and refuses a mix, a
# name or a number where a bound class is expected.
@pytest.mark.parametrize("name, tail, kind", [
    ("get_matching_coefficient", (QO.NNLO, CT.SM), S),
    ("get_M", (QO.NNLO, CT.SM), S),
    ("get_full_matching_coefficient", (QO.NNLO, CT.SM), S),
    ("get_FM", (QO.NNLO, CT.SM), S),
    ("get_sep_order_matching_coefficient", (CT.SM,), dict),
    ("get_SM", (CT.SM,), dict),
    ("get_sep_order_run_coefficient", (CT.SM,), dict),
    ("get_SR", (CT.SM, WB.STANDARD), dict),
])
def test_other_reads_take_both_forms_and_refuse_the_rest(built_b_group, name, tail, kind):
    read = getattr(built_b_group, name)
    by_enum = read(WG.B, WC.C7, *tail)
    assert type(by_enum) is kind

    def plain(value):
        if kind is S:
            return value.real(), value.imag()
        return {order: (v.real(), v.imag()) for order, v in value.items()}

    for group in (gid("BCoefficients"), ScriptGroupId("BCoefficients")):
        assert plain(read(group, cid("C7"), *tail)) == plain(by_enum)
    for group, coeff, rest in ((WG.B, cid("C7"), tail), (gid("BCoefficients"), WC.C7, tail),
                               ("BCoefficients", "C7", tail), (WG.B, WC.C7, (1,) + tail[1:]),
                               (None, WC.C7, tail)):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            read(group, coeff, *rest)


def test_whole_group_reads_and_scales_convert_their_arguments_as_before(built_b_group):
    per_coefficient = built_b_group.get_all_full_run_coefficient(WG.B, QO.NNLO, CT.SM, WB.STANDARD)
    assert type(per_coefficient) is dict and all(type(v) is S for v in per_coefficient.values())
    with pytest.raises(TypeError, match="incompatible function arguments"):
        built_b_group.get_all_full_run_coefficient(gid("BCoefficients"), QO.NNLO, CT.SM, WB.STANDARD)
    wilson_params = core.ParameterProvider(PT.WILSON)
    try:
        # An integer scale converts to a float; a name does not.
        built_b_group.set_hadronic_scale(5)
        assert wilson_params("B_SCALE", common.LhaID(1)).real() == 5.0
        built_b_group.set_hadronic_scale(mu_h=4.5)
        assert wilson_params("B_SCALE", common.LhaID(1)).real() == 4.5
        with pytest.raises(TypeError, match="incompatible function arguments"):
            built_b_group.set_hadronic_scale("5")
    finally:
        built_b_group.set_hadronic_scale(MU_B)
