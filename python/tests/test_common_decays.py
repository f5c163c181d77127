"""Decays, their observables and the registration of custom observables and
decays from a script. Names registered here are unique to this file, since
the registries live as long as the process."""
import pytest

from pytolvarin import common as c

D, O = c.DecayMapper, c.ObservableMapper


def test_decay_names_and_identifiers():
    assert D.str(c.Decays.B__Xs_gamma) == "B__Xs"
    assert D.str(c.Decays.B__Xs_l_l) == "B__Xs_ll"
    assert D.str(c.Decays.B__Kstar_l_l) == "B__K*_l_l"
    assert D.enum_elt("b__k*_L_L") == c.Decays.B__Kstar_l_l
    assert D.enum_elt_legacy("b__xs") == c.Decays.B__Xs_gamma
    assert D.to_id(decay=c.Decays.B__l_l) == c._CppDecayId("B__l_l")
    assert repr(D.to_id(c.Decays.B__l_l)) == "<_CppDecayId 'B__l_l'>"
    assert D.id_of("b__L_L").name == "B__l_l"
    assert D.enum_elt_dynamic("m0_mix").name == "M0_Mix"
    assert D.get_enum() == list(c.Decays.__members__.values())
    assert set(D.get_str()) <= set(D.get_str_all())
    with pytest.raises(RuntimeError, match="^unknown$"):
        D.id_of("B__nothing")


@pytest.mark.parametrize("decay", list(c.Decays.__members__.values()))
def test_observables_of_builtin_decays_agree_both_ways(decay):
    observables = D.get_observables(decay)
    assert observables, decay
    assert D.get_observable_ids(decay) == [O.to_id(o) for o in observables]
    assert D.get_observables(D.to_id(decay)) == [O.to_id(o) for o in observables]
    assert D.get_observables_by_name(D.str(decay)) == [O.to_id(o) for o in observables]
    assert D.has_observables(D.to_id(decay))
    assert D.require_observables(D.to_id(decay)) is None
    for obs in observables:
        parent = D.get_decay(obs)
        assert int(parent) <= int(decay)
        assert obs in D.get_observables(parent)
        assert D.get_decay_id(obs) == D.to_id(parent)
        assert D.get_decay_id(O.to_id(obs)) == D.to_id(parent)
        assert D.get_decay_id_or_throw(O.to_id(obs)) == D.to_id(parent)


def test_returned_observable_lists_are_copies():
    first = D.get_observables(c.Decays.B__l_l)
    expected = list(first)
    first.clear()
    assert D.get_observables(c.Decays.B__l_l) == expected


def test_has_observables_ignores_case():
    assert D.has_observables(c._CppDecayId("b__l_l"))


def test_unmapped_observable_errors():
    # The test observable belongs to no decay; the enumerator form names none.
    with pytest.raises(RuntimeError, match="^Observable not mapped to any decay$"):
        D.get_decay(c.Observables.TEST)
    assert D.get_decay_id(c.Observables.TEST) is None
    assert D.get_decay_id(c._CppObservableId("py_orphan")) is None
    with pytest.raises(RuntimeError, match="^Observable not mapped to any decay: py_orphan$"):
        D.get_decay_id_or_throw(c._CppObservableId("py_orphan"))
    assert D.has_observables(c._CppDecayId("PyNoSuchDecay")) is False
    with pytest.raises(RuntimeError, match="^Decay must have at least one observable: PyNoSuchDecay$"):
        D.require_observables(c._CppDecayId("PyNoSuchDecay"))


def test_decay_external_identifiers():
    assert D.set_external(c._CppDecayId("PyNoDecay"), c.LhaID(1)) is False
    assert D.external_of(c._CppDecayId("PyNoDecay")) is None
    first, second = c.LhaID([901, 1]), c.LhaID([901, 2])
    assert D.from_external(first) is None
    assert D.set_external(c._CppDecayId("b__l_NU"), first) is True
    assert D.from_external(first).name == "B__l_nu"
    assert D.external_of(D.to_id(c.Decays.B__l_nu)) == first
    # A second identifier replaces the first, which still leads to the decay.
    assert D.set_external(D.to_id(c.Decays.B__l_nu), second) is True
    assert D.external_of(D.to_id(c.Decays.B__l_nu)) == second
    assert D.from_external(first).name == D.from_external(second).name == "B__l_nu"
    # One identifier given to two decays in turn leads to the later one.
    assert D.set_external(D.to_id(c.Decays.D__l_nu), second) is True
    assert D.from_external(second).name == "D__l_nu"
    assert D.external_of(D.to_id(c.Decays.B__l_nu)) == second


# ---- custom observables ----------------------------------------------------

@pytest.mark.parametrize("register, parent", [
    (O.register_custom, "b__l_l"),
    (O.register_custom_with_decay_id, c._CppDecayId("B__l_l")),
    (O.register_custom_with_decay_enum, c.Decays.B__l_l),
])
def test_register_custom_observable_three_ways(register, parent):
    name = "PyObs_" + type(parent).__name__
    assert register(name, parent, ["PyAlias_" + type(parent).__name__], c.LhaID([95, 1, len(name)])) is True
    assert O.id_of(name.lower()).name == name
    assert O.id_of("pyalias_" + type(parent).__name__.lower()).name == name
    assert O.flha(O.id_of(name)) == c.LhaID([95, 1, len(name)])
    assert D.get_decay_id(O.id_of(name)) == c._CppDecayId("B__l_l")
    assert name in O.get_str_all()
    # A built-in observable name, in any case, is refused and left alone.
    assert register("br_bs__mu_mu", parent) is False
    assert O.id_of("BR_BS__MU_MU").name == "BR_Bs__mu_mu"


def test_register_custom_observable_twice_replaces():
    assert O.register_custom("PyObsTwice", "B__l_l", ext=c.LhaID([96, 1])) is True
    assert O.register_custom("PyObsTwice", "B__l_l", aliases=["PyTwiceAlias"], ext=c.LhaID([96, 2])) is True
    assert O.flha(O.id_of("PyObsTwice")) == c.LhaID([96, 2])
    assert O.id_of("PyTwiceAlias").name == "PyObsTwice"


@pytest.mark.parametrize("call, error, message", [
    (lambda: O.register_custom("PyObsBad1", "NoSuchDecay"), RuntimeError, "^unknown$"),
    (lambda: O.register_custom_with_decay_id("PyObsBad2", c._CppDecayId("NoSuchDecay")),
     RuntimeError, "^unknown$"),
    (lambda: O.register_custom("PyObsBad3", "B__l_l", ext=5), RuntimeError,
     r"^Unable to cast Python instance of type <class 'int'> to C\+\+ type 'LhaID' \(argument ext\)$"),
    (lambda: O.register_custom("PyObsBad4", "B__l_l", ext="1_2"), RuntimeError,
     r"^Unable to cast Python instance of type <class 'str'> to C\+\+ type 'LhaID' \(argument ext\)$"),
    (lambda: O.register_custom_with_decay_enum("PyObsBad5", "B__l_l"), TypeError, "incompatible"),
    (lambda: O.register_custom("PyObsBad6", "B__l_l", aliases="abc"), TypeError, "incompatible"),
    # An enumerator made from an integer the decay table does not hold is
    # refused where it is made.
    (lambda: O.register_custom_with_decay_enum("PyObsBad7", c.Decays(99)), ValueError, "^99 is not a valid Decays$"),
])
def test_register_custom_observable_errors_register_nothing(call, error, message):
    with pytest.raises(error, match=message):
        call()
    assert not [n for n in O.get_str_all() if n.startswith("PyObsBad")]


# ---- custom decays -----------------------------------------------------------

def test_custom_observable_record():
    custom = c.CustomObservableSpec()
    assert custom.canonical == "" and custom.aliases == [] and custom.ext is None
    custom = c.CustomObservableSpec("X", ["Y"], c.LhaID(1, 2))
    assert (custom.canonical, custom.aliases, custom.ext) == ("X", ["Y"], c.LhaID(1, 2))
    custom.aliases.append("Z")
    assert custom.aliases == ["Y"]
    custom.ext = None
    assert custom.ext is None
    with pytest.raises(RuntimeError, match="^Unable to cast"):
        c.CustomObservableSpec("X", ext=[1, 2])


def test_register_custom_decay_with_observables():
    customs = [c.CustomObservableSpec("PyDecObsA", ["PyDecObsAlias"]),
             c.CustomObservableSpec("BR_Bs__mu_mu"),
             c.CustomObservableSpec("PyDecObsB", ext=c.LhaID([97, 1]))]
    assert D.register_custom_with_observables("PyDecay", customs, aliases=["PyDecayAlias"]) is True
    ids = D.get_observables_by_name("pydecayalias")
    assert ids == [c._CppObservableId("PyDecObsA"), c._CppObservableId("PyDecObsB")]
    assert D.get_decay_id(O.id_of("PyDecObsAlias")).name == "PyDecay"
    assert O.get_str_all().count("PyDecObsA") == 1
    # The built-in observable kept its own decay.
    assert D.get_decay_id(c.Observables.BR_BS_MUMU) == D.to_id(D.get_decay(c.Observables.BR_BS_MUMU))
    assert D.has_observables(c._CppDecayId("pydecay"))


def test_register_custom_decay_refusals():
    with pytest.raises(ValueError, match="^Cannot register custom decay 'PyEmptyDecay' without observables$"):
        D.register_custom_with_observables("PyEmptyDecay", [])
    with pytest.raises(RuntimeError, match="^unknown$"):
        D.id_of("PyEmptyDecay")
    assert D.register_custom_with_observables("b__l_l", [c.CustomObservableSpec("PyNotRegistered")]) is False
    with pytest.raises(RuntimeError, match='^unknown: no observable is named "PyNotRegistered"'):
        O.id_of("PyNotRegistered")


def test_decay_without_observables():
    # Its one entry names a built-in observable, which is skipped.
    assert D.register_custom_with_observables("PyBareDecay", [c.CustomObservableSpec("br_bs__mu_mu")]) is True
    assert D.id_of("pybaredecay").name == "PyBareDecay"
    with pytest.raises(RuntimeError, match="^Decay has no observable: PyBareDecay$"):
        D.get_observables_by_name("PyBareDecay")
    assert D.has_observables(c._CppDecayId("PyBareDecay")) is False
    with pytest.raises(RuntimeError, match="^Decay must have at least one observable: PyBareDecay$"):
        D.require_observables(c._CppDecayId("PyBareDecay"))
    with pytest.raises(RuntimeError, match="^unknown$"):
        D.get_observables_by_name("PyNeverRegistered")


def test_dependencies_helpers():
    obs = c.Observables.BR_BS_MUMU
    allowed = c.DependenciesHelper.get_allowed_parameters(obs)
    assert allowed and all(isinstance(p, c.ParamId) for p in allowed)
    assert c.DependenciesHelper.get_allowed_parameters_from_id(O.to_id(obs)) == allowed
    some = next(iter(allowed))
    assert c.DependenciesHelper.is_param_allowed(obs, some)
    assert c.DependenciesHelper.is_param_allowed_from_id(obs_id=O.to_id(obs), param=some)
    stranger = c.ParamId(c.ParameterType.BSM, c.BlockName("PYNOBLOCK"), c.LhaID(1))
    assert not c.DependenciesHelper.is_param_allowed(obs, stranger)


# Minimal block contents as the LHA conventions table lists them.
def test_minimal_block_content():
    content = c.LhaParamsHelper.get_minimal_content(block_name=c.BlockName("FCONST"))
    assert content == [[511, 1], [521, 1], [531, 1], [323, 1], [323, 2]]
    assert c.LhaParamsHelper.get_minimal_content(c.BlockName("FLIFE")) == \
        [[211], [321], [323], [411], [421], [431], [511], [521], [531]]
    with pytest.raises(IndexError, match="^Unknown block SMINPUTS$"):
        c.LhaParamsHelper.get_minimal_content(c.BlockName("SMINPUTS"))
