"""Mapper classes of pytolvarin.common: names, enumerators, identifiers and
FLHA codes. Expected names and codes are those the catalogues state."""
import pytest

from pytolvarin import common as c

SMALL_MAPPERS = [
    (c.OrderMapper, c.QCDOrder, ["None", "LO", "NLO", "NNLO"]),
    (c.ParameterTypeMapper, c.ParameterType,
     ["SM", "BSM", "FLAVOR", "WILSON", "DECAY", "PASSTHROUGH", "OBSERVABLE"]),
    (c.ModelMapper, c.Model, ["SM", "SUSY", "THDM", "MARTY"]),
    (c.WilsonBasisMapper, c.WilsonBasis, ["STANDARD", "TRADITIONAL"]),
    (c.ContributionTypeMapper, c.ContributionType, ["SM", "BSM", "TOTAL"]),
    (c.MassTypeMapper, c.MassType, ["POLE", "MSBAR"]),
    (c.ScaleTypeMapper, c.ScaleType, ["EW_SCALE", "B_SCALE"]),
]


@pytest.mark.parametrize("mapper, enum, names", SMALL_MAPPERS, ids=lambda x: getattr(x, "__name__", ""))
def test_small_mapper_round_trips(mapper, enum, names):
    members = list(enum.__members__.values())
    assert mapper.get_str() == names
    assert mapper.get_enum() == members
    assert sorted(mapper.get_str_all()) == sorted(names)
    assert mapper.get_str_all() == mapper.get_str_all()
    for member, name in zip(members, names):
        assert mapper.str(member) == name
        assert mapper.enum_elt(name) == member
        assert mapper.enum_elt(name.lower()) == member
        assert mapper.enum_elt(name.upper()) == member


@pytest.mark.parametrize("mapper, name", [
    (c.OrderMapper, "N3LO"),
    (c.ModelMapper, "Mssm"),
    (c.ScaleTypeMapper, "HADRONIC"),  # enumerator name, not a table name
    (c.WCoefMapper, "C11"),
    (c.GroupMapper, "B"),
    (c.DecayMapper, "B__Kstar_l_l"),  # the table spells it B__K*_l_l
])
def test_enum_elt_of_unknown_name_names_it_as_passed(mapper, name):
    with pytest.raises(IndexError, match="^Unknown name: " + name.replace("*", r"\*") + "$"):
        mapper.enum_elt(name)


@pytest.mark.parametrize("mapper", [c.OrderMapper, c.ObservableMapper, c.DecayMapper,
                                    c.DependenciesHelper, c.LhaParamsHelper])
def test_mapper_classes_have_no_constructor(mapper):
    with pytest.raises(TypeError):
        mapper()


def test_scale_type_mapper():
    assert c.ScaleTypeMapper.str(c.ScaleType.HADRONIC) == "B_SCALE"
    assert c.ScaleTypeMapper.block(c.ScaleType.HADRONIC) == "B_SCALE"
    assert c.ScaleTypeMapper.enum_elt("b_scale") == c.ScaleType.HADRONIC
    with pytest.raises(RuntimeError, match="^unknown$"):
        c.ScaleTypeMapper.id_of("MATCHING")
    # A known name finds its entry, but its identifier has no Python class.
    for name in ["ew_scale", "EW_SCALE"]:
        with pytest.raises(TypeError):
            c.ScaleTypeMapper.id_of(name)


@pytest.mark.parametrize("cls", [c._CppObservableId, c._CppDecayId, c._CppWGroupId, c._CppWCoefId])
def test_identifiers_compare_and_hash_ignoring_case(cls):
    a, b = cls("C9"), cls("c9")
    assert a == b and hash(a) == hash(b)
    assert a.name == "C9" and a.str() == "C9" and str(b) == "c9"
    assert repr(a) == f"<{cls.__name__} 'C9'>"
    assert cls() == cls("") and cls().name == ""
    assert cls("C9") != cls("C10")
    assert len({a, b, cls("C10")}) == 2
    assert (a == "C9") is False


def test_identifier_aliases():
    assert c.WCoefId is c._CppWCoefId
    assert c.WGroupId is c._CppWGroupId
    assert not hasattr(c, "ObservableId") and not hasattr(c, "DecayId")


@pytest.mark.parametrize("group, scale, basis, expected", [
    (c.WGroup.B, c.ScaleType.MATCHING, None, "BCoefficients_EW_SCALE"),
    (c.WGroup.B, c.ScaleType.HADRONIC, None, "BCoefficients_B_SCALE_STANDARD"),
    (c.WGroup.B, c.ScaleType.HADRONIC, c.WilsonBasis.TRADITIONAL, "BCoefficients_B_SCALE_TRADITIONAL"),
    (c.WGroup.MESON_MIXING, c.ScaleType.MATCHING, c.WilsonBasis.TRADITIONAL, "MesonMixing_EW_SCALE"),
])
def test_group_storage_block_names(group, scale, basis, expected):
    args = () if basis is None else (basis,)
    assert c.GroupMapper.str(group, scale, *args) == expected
    assert c.GroupMapper.str_id(c.GroupMapper.to_id(name=group), scale, *args) == expected


def test_group_mapper_names():
    assert c.GroupMapper.str(c.WGroup.K) == "K"
    assert c.GroupMapper.str(c.WGroup.CC_cd) == "DdChargedCurrentCoefficiens"
    assert c.GroupMapper.enum_elt("bcoefficients") == c.WGroup.B
    assert c.GroupMapper.id_of("mesonmixing").name == "MesonMixing"
    assert c.GroupMapper.canonical(c.WGroupId("x")) == "x"
    with pytest.raises(RuntimeError, match="^unknown$"):
        c.GroupMapper.id_of("NoSuchGroup")


def test_group_registration_keeps_builtins():
    assert c.GroupMapper.register_custom("bcoefficients") is False
    assert c.GroupMapper.get_str_all().count("BCoefficients") == 1
    assert c.GroupMapper.register_custom("PyGroupA", ["PyAliasA1", "PyAliasA2"]) is True
    names = c.GroupMapper.get_str_all()
    assert names.count("PyGroupA") == 1 and "PyAliasA1" not in names
    assert c.GroupMapper.id_of("pyaliasa2").name == "PyGroupA"
    assert c.GroupMapper.register_custom("PyGroupB", aliases=["K"], external="ext-b") is True
    assert c.GroupMapper.id_of("K").name == "K"
    assert {"K", "PyGroupB"} <= set(c.GroupMapper.get_str_all())


@pytest.mark.parametrize("name, external, accepted", [
    ("PyGroupBytes", b"ext-bytes", True),
    ("PyGroupByteArray", bytearray(b"ext-array"), True),
    ("PyGroupInt", 7, False),
    ("PyGroupList", ["ext"], False),
])
def test_group_external_identifier_conversion(name, external, accepted):
    if accepted:
        assert c.GroupMapper.register_custom(name, [], external) is True
    else:
        # Refused by the string conversion before the registry is reached.
        with pytest.raises(RuntimeError, match="^Unable to cast Python instance"):
            c.GroupMapper.register_custom(name, external=external)
    assert (name in c.GroupMapper.get_str_all()) is accepted


# FLHA code pairs as the coefficient catalogue states them (C7: 305, 4422;
# C9: 3051313, 4133 -- b s mu mu and the operator code).
@pytest.mark.parametrize("coef, pair", [
    (c.WCoef.C7, (305, 4422)),
    (c.WCoef.C9, (3051313, 4133)),
    (c.WCoef.C2, (3040405, 4141)),
])
def test_wcoef_flha_codes(coef, pair):
    assert c.WCoefMapper.flha_base(coef) == pair
    assert c.WCoefMapper.flha_base(c.WCoefMapper.to_id(name=coef)) == pair
    assert c.WCoefMapper.from_external(pair) == c.WCoefId(c.WCoefMapper.str(coef))
    assert c.WCoefMapper.external_of(c.WCoefMapper.to_id(coef)) == pair


@pytest.mark.parametrize("order, contribution, tail", [
    (c.QCDOrder.LO, c.ContributionType.SM, [0, 0]),
    (c.QCDOrder.NNLO, c.ContributionType.BSM, [2, 1]),
    (c.QCDOrder.NLO, c.ContributionType.TOTAL, [1, 2]),
    (c.QCDOrder.NONE, c.ContributionType.SM, [-1, 0]),
])
def test_wcoef_flha_full(order, contribution, tail):
    assert c.WCoefMapper.flha_full(c.WCoef.C7, order, contribution).get_parts() == [305, 4422] + tail
    assert c.WCoefMapper.flha_full(id=c.WCoefId("c7"), order=order, type=contribution).get_parts() \
        == [305, 4422] + tail


@pytest.mark.parametrize("generic, muon", [
    (c.WCoef.CQ1, c.WCoef.CQ1_MU), (c.WCoef.CQ2, c.WCoef.CQ2_MU),
    (c.WCoef.CPQ1, c.WCoef.CPQ1_MU), (c.WCoef.CPQ2, c.WCoef.CPQ2_MU),
])
def test_lepton_blind_scalars_take_muon_codes(generic, muon):
    assert c.WCoefMapper.flha_base(generic) == c.WCoefMapper.flha_base(muon)
    full = c.WCoefMapper.flha_full(generic, c.QCDOrder.LO, c.ContributionType.SM)
    assert full.get_parts()[:2] == list(c.WCoefMapper.flha_base(muon))
    assert c.WCoefMapper.from_external(c.WCoefMapper.flha_base(muon)).name == c.WCoefMapper.str(muon)


def test_wcoef_mapper_lists_and_lookups():
    W = c.WCoef
    assert c.WCoefMapper.B_group() == [W(v) for v in range(0, 10)]
    assert c.WCoefMapper.B_prime_group() == [W(v) for v in range(16, 32)]
    assert c.WCoefMapper.B_scalar_group() == [W(v) for v in range(10, 16)]
    assert c.WCoefMapper.b_clnu_group() == [W(v) for v in range(36, 41)]
    first = c.WCoefMapper.B_group()
    first.clear()
    assert len(c.WCoefMapper.B_group()) == 10
    assert c.WCoefMapper.str(W.CP10) == "CP10"
    assert c.WCoefMapper.get_str() == [m.name for m in sorted(W.__members__.values(), key=int)]
    assert c.WCoefMapper.enum_elt("cq1_mu") == W.CQ1_MU
    assert c.WCoefMapper.id_of("c_v1_BC").name == "C_V1_bc"
    assert c.WCoefMapper.from_external((1, 2)) is None
    assert c.WCoefMapper.external_of(c.WCoefId("nothing")) is None
    assert c.WCoefMapper.external_of(c.WCoefId("CQ1")) is None
    assert set(c.WCoefMapper.get_str()) <= set(c.WCoefMapper.get_str_all())
    with pytest.raises(TypeError):
        c.WCoefMapper.to_id(coef=W.C9)


def test_wcoef_custom_registration_needs_flha():
    assert c.WCoefMapper.register_custom("PyCoefA", flha=(777001, 1)) is True
    assert c.WCoefMapper.from_external((777001, 1)).name == "PyCoefA"
    assert c.WCoefMapper.flha_base(c.WCoefId("pycoefa")) == (777001, 1)
    with pytest.raises(TypeError):
        c.WCoefMapper.register_custom("PyCoefB")


def test_observable_mapper_names_and_identifiers():
    O = c.ObservableMapper
    assert O.str(c.Observables.BR_BS_MUMU) == "BR_Bs__mu_mu"
    assert O.str(c.Observables.TEST) == "test"
    assert O.str(c.Observables(38)) == "dGamma_dq2_B__K*_e_e"
    assert O.enum_elt("br_bs__MU_MU") == c.Observables.BR_BS_MUMU
    assert O.enum_elt_legacy("br_bs__MU_MU") == c.Observables.BR_BS_MUMU
    assert O.get_enum() == sorted(c.Observables.__members__.values(), key=int)
    assert O.to_id(obs=c.Observables.BR_BS_MUMU) == O.id_of("BR_BS__MU_MU")
    assert O.enum_elt_dynamic("br_bs__mu_mu").name == "BR_Bs__mu_mu"
    assert O.canonical(O.to_id(c.Observables.R_D)) == O.str(c.Observables.R_D)
    with pytest.raises(RuntimeError, match='^unknown: no observable is named "no_such_observable"'):
        O.id_of("no_such_observable")


def test_observable_flha_round_trip():
    O = c.ObservableMapper
    for obs in [c.Observables.BR_BS_MUMU, c.Observables.R_D, c.Observables.BR_DS__TAU_NU]:
        lha = O.flha(obs)
        assert O.flha(O.to_id(obs)) == lha
        assert O.from_flha(lha) == O.to_id(obs)
    assert O.from_flha(c.LhaID([999, 999, 999])) is None


def test_mapper_keyword_names():
    assert c.OrderMapper.str(value=c.QCDOrder.LO) == "LO"
    assert c.OrderMapper.enum_elt(name="lo") == c.QCDOrder.LO
    assert c.DecayMapper.str(decay=c.Decays.B__Xs_gamma) == "B__Xs"
    assert c.GroupMapper.str(group=c.WGroup.B, scale=c.ScaleType.MATCHING) == "BCoefficients_EW_SCALE"
    assert c.WCoefMapper.str(coef=c.WCoef.C1) == "C1"
    assert c.ScaleTypeMapper.block(type=c.ScaleType.MATCHING) == "EW_SCALE"


# A name nothing is registered under: "unknown", then the name and the
# nearest known names, nearest first (letters compared without case).
@pytest.mark.parametrize("typed, nearest", [
    ("BR_Bs__mu_muu", "BR_Bs__mu_mu"),              # one letter too many
    ("F_L_B0__Kstar0_mu_mu", "F_L_B0__K*0_mu_mu"),  # K* spelled out
    ("br_bs__MU_MUU", "BR_Bs__mu_mu"),              # letter case does not count
    ("Delta_M_B_s", "Delta_M_Bs"),                 # an underscore too many
])
def test_an_unknown_observable_name_is_answered_with_the_closest_known_names(typed, nearest):
    for lookup in (c.ObservableMapper.id_of, c.ObservableMapper.enum_elt_dynamic):
        with pytest.raises(RuntimeError) as error:
            lookup(typed)
        assert str(error.value).startswith(f'unknown: no observable is named "{typed}"; the closest known name')
        assert str(error.value).split("; the closest known name")[1].split('"')[1] == nearest


def test_an_observable_name_far_from_every_known_one_points_to_the_list_of_names():
    with pytest.raises(RuntimeError) as error:
        c.ObservableMapper.id_of("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz")
    assert str(error.value) == ('unknown: no observable is named "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", and no known '
                                'name is close to it (ObservableMapper.get_str_all() lists them)')


def test_observables_registered_by_a_script_are_among_the_closest_names():
    assert c.DecayMapper.register_custom_with_observables("PyClosestNameDecay",
                                                          [c.CustomObservableSpec("PyClosestNameObs")])
    with pytest.raises(RuntimeError, match='the closest known names? (are|is) "PyClosestNameObs"'):
        c.ObservableMapper.id_of("PyClosestNameOb")
