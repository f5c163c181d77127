"""pytolvarin.wilson.wilson_interface: the run-time definitions of
coefficients and groups (CustomWilsonCoefficientConfig,
CustomWilsonGroupConfig) and how a script's callables are called.

The FLHA codes expected below are those of the coefficient table of the
common submodule (WCoefMapper.flha_base); the keys are {codes, order - 1,
contribution}."""
import pathlib

import pytest

import pytolvarin

common = pytolvarin.common
W = pytolvarin.wilson.wilson_interface
S = pytolvarin.math.scalar_t
QO = common.QCDOrder
CT = common.ContributionType
WB = common.WilsonBasis
PT = common.ParameterType


def coef(name):
    return common._CppWCoefId(name)


@pytest.fixture(scope="module")
def sm_database():
    """The shipped Standard-Model card, for the tests that build a group."""
    master = pytolvarin.core.TolvarinMaster()
    master.init(str(pathlib.Path(__file__).resolve().parents[2] / "assets" / "input_files" / "sm.slha"))
    return master


def test_group_defaults():
    config = W.CustomWilsonGroupConfig()
    assert config.matching_scale == 81.0
    assert config.hadronic_scale == 4.8
    assert config.order == QO.LO
    assert config.contribution == CT.SM
    assert config.install_identity_running_if_empty is True
    assert config.display_name == ""
    assert config.coefficients == []
    assert config.group.name == ""
    assert W.CustomWilsonGroupConfig(common._CppWGroupId("G")).group.name == "G"


def test_docstrings():
    assert W.CustomWilsonCoefficientConfig.__doc__.startswith(
        "\nRuntime definition of a custom Wilson coefficient.\n\n")
    assert "``ParamSrc``" in W.CustomWilsonCoefficientConfig.__doc__
    assert W.CustomWilsonGroupConfig.__doc__.startswith(
        "\nRuntime definition of a Wilson group backed by user lambdas.\n\n")
    assert "identity running" in W.CustomWilsonGroupConfig.__doc__
    assert "Register a matching lambda for one QCD order." in W.CustomWilsonCoefficientConfig.set_matching.__doc__
    assert "Append a coefficient config to this group." in W.CustomWilsonGroupConfig.add_coefficient.__doc__
    assert "Register a running lambda for one basis and QCD order." in W.CustomWilsonGroupConfig.set_running.__doc__


def test_identifier_properties_refer_to_the_record():
    config = W.CustomWilsonCoefficientConfig(coef("C9"))
    ident = config.id
    del config
    assert ident.name == "C9", "the identifier keeps its configuration alive"
    group = W.CustomWilsonGroupConfig()
    group.group = common._CppWGroupId("Renamed")
    assert group.group.name == "Renamed"


def test_calls_chain_on_the_same_object():
    c = W.CustomWilsonCoefficientConfig(coef("C7"))
    assert c.set_matching(QO.LO, set(), lambda src: 1.0).set_matching(QO.NLO, set(), lambda src: 2.0) is c
    g = W.CustomWilsonGroupConfig(common._CppWGroupId("G"))
    assert g.add_coefficient(c) is g
    assert g.set_running(WB.STANDARD, QO.LO, {}, lambda values, blocks: {}) is g


def test_sources_must_be_a_set_of_param_ids():
    c = W.CustomWilsonCoefficientConfig(coef("C7"))
    pid = common.ParamId(PT.SM, common.BlockName("SMINPUTS"), common.LhaID(1))
    for accepted in ({pid}, frozenset({pid}), {pid: 1}.keys(), set()):
        c.set_matching(QO.LO, accepted, lambda src: 0.0)
    for refused in ([pid], (pid,), {1}, "SMINPUTS"):
        with pytest.raises(TypeError):
            c.set_matching(QO.LO, refused, lambda src: 0.0)
    with pytest.raises(TypeError):
        c.set_matching(QO.LO, set(), "not callable")
    with pytest.raises(TypeError):
        c.set_matching(1, set(), lambda src: 0.0)
    g = W.CustomWilsonGroupConfig()
    for refused in ([("SMINPUTS",)], {PT.SM: "SMINPUTS"}, {"SM": ["SMINPUTS"]}):
        with pytest.raises(TypeError):
            g.set_running(WB.STANDARD, QO.LO, refused, lambda values, blocks: {})
    with pytest.raises(TypeError):
        g.set_running(WB.STANDARD, QO.LO, {}, None)


def test_missing_flha_codes():
    for name in ("", "NotACoefficient"):
        c = W.CustomWilsonCoefficientConfig(coef(name)) if name else W.CustomWilsonCoefficientConfig()
        with pytest.raises(RuntimeError, match="^No FLHA key for " + name + "$"):
            c.set_matching(QO.LO, set(), lambda src: 0.0)


def test_added_coefficients_are_copies(sm_database):
    c = W.CustomWilsonCoefficientConfig(coef("C7"))
    g = W.CustomWilsonGroupConfig(common._CppWGroupId("CopiedCoefficientGroup"))
    g.add_coefficient(c)
    c.set_matching(QO.LO, set(), lambda src: 1.0)
    # The group built from the configuration has the coefficient as it was
    # added, without the order registered afterwards.
    wi = W.WilsonInterface().add_custom_group(g)
    assert wi.get_M(g.group, coef("C7"), QO.LO, CT.SM).real() == 0.0
    assert W.WilsonInterface().add_custom_group(
        W.CustomWilsonGroupConfig(common._CppWGroupId("LaterCoefficientGroup")).add_coefficient(c)).get_M(
        common._CppWGroupId("LaterCoefficientGroup"), coef("C7"), QO.LO, CT.SM).real() == 1.0
    copy = g.coefficients[0]
    copy.id = coef("C9")
    assert g.coefficients[0].id.name == "C7", "a list element read and changed does not change the group"
    g.coefficients = [c, c]
    assert [x.id.name for x in g.coefficients] == ["C7", "C7"]
