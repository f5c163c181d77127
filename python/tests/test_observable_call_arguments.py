"""The calls a Monte Carlo, a scan or a fit repeats (compute_observable,
compute_all, set_param and get_param) take and refuse
the same arguments in every form, in the overload order the interface
documents, and hand back results that are new, independent Python objects:
dicts keyed by identifiers that hash as Python defines hash() for a
__hash__ method returning an unsigned integer."""
import pathlib
import sys

import pytest

import pytolvarin

common = pytolvarin.common
core = pytolvarin.core
observable = pytolvarin.observable
O = common.Observables
D = common.Decays
QO = common.QCDOrder
PT = common.ParameterType
Id = common._CppObservableId
Binned = common.BinnedObservableId

SM_CARD = pathlib.Path(__file__).resolve().parents[2] / "assets" / "input_files" / "sm.slha"
BS_MUMU = common.ObservableMapper.to_id(O.BR_BS_MUMU_UNTAG).name
REFUSED = "incompatible function arguments"


class SubclassedId(Id):
    """A script's own identifier class: reaches the identifier overload."""


@pytest.fixture(scope="module")
def bs():
    core.TolvarinMaster().init(str(SM_CARD))
    interface = observable.ObservableInterface()
    interface.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
    interface.add_observable(O.DELTA_M_BS, QO.NNLO)
    return interface


def reference_value(bs):
    return bs.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value


# What each form gives: a list (one value per bin, here one) or the error. An
# identifier in any letter case and a subclass of the identifier class reach
# the identifier overload; an unbinned BinnedObservableId the binned one.
@pytest.mark.parametrize("argument, kind", [
    (O.BR_BS_MUMU_UNTAG, "list"),
    (Id(BS_MUMU), "list"),
    (Id(BS_MUMU.upper()), "list"),
    (SubclassedId(BS_MUMU.lower()), "list"),
    (Binned(Id(BS_MUMU)), ValueError),        # reaches the binned form, which wants a bin
    (BS_MUMU, TypeError),                     # a name is no identifier
    (None, TypeError),
    (int(O.BR_BS_MUMU_UNTAG), TypeError),     # nor is the enumerator's number
    (D.B__l_l, TypeError),                    # another enumeration
    (common.LhaID(1), TypeError),             # another bound class
    (common._CppDecayId(BS_MUMU), TypeError),  # another kind of identifier
], ids=["enumerator", "identifier", "identifier-upper", "identifier-subclass", "binned", "string", "none",
        "integer", "decay-enumerator", "lha-id", "decay-id"])
def test_compute_observable_takes_each_form_and_refuses_the_rest(bs, argument, kind):
    if kind is TypeError:
        with pytest.raises(TypeError, match=REFUSED):
            bs.compute_observable(argument)
        with pytest.raises(TypeError, match=REFUSED):
            bs.compute_observable(obs=argument)
        return
    if kind is ValueError:
        with pytest.raises(ValueError, match=f"^Observable {BS_MUMU} does not accept q² bins"):
            bs.compute_observable(argument)
        return
    expected = reference_value(bs)
    for values in (bs.compute_observable(argument), bs.compute_observable(obs=argument)):
        assert type(values) is list
        assert [type(v) for v in values] == [observable.ObservableValue]
        assert values[0].value == expected
        assert values[0].bin is None
        assert values[0].id == Id(BS_MUMU)


def test_compute_observable_refuses_an_unknown_keyword_and_a_second_argument(bs):
    with pytest.raises(TypeError, match=REFUSED):
        bs.compute_observable(observable=O.BR_BS_MUMU_UNTAG)
    with pytest.raises(TypeError, match=REFUSED):
        bs.compute_observable(O.BR_BS_MUMU_UNTAG, O.BR_BS_MUMU_UNTAG)
    with pytest.raises(TypeError, match=REFUSED):
        bs.compute_all(O.BR_BS_MUMU_UNTAG)


def test_results_are_new_objects_that_a_script_may_change(bs):
    first = bs.compute_observable(O.BR_BS_MUMU_UNTAG)
    second = bs.compute_observable(O.BR_BS_MUMU_UNTAG)
    assert first is not second and first[0] is not second[0]
    # Held once, by the list: nothing else keeps the objects alive (counted
    # outside the asserts, whose rewriting keeps references of its own).
    held = sys.getrefcount(first[0]), sys.getrefcount(first)
    assert held == (2, 2)
    expected = first[0].value
    first[0].value = -1.0
    first[0].id = Id("R_D")
    assert bs.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value == expected


def test_compute_all_is_a_dict_in_name_order_with_the_values_of_each_observable(bs):
    results = bs.compute_all()
    assert type(results) is dict
    keys = list(results)
    assert all(type(k) is Id for k in keys)
    # The library orders identifiers by their letters, case ignored.
    assert [k.name for k in keys] == sorted((k.name for k in keys), key=str.lower)
    assert {k.name for k in keys} == {BS_MUMU, common.ObservableMapper.to_id(O.DELTA_M_BS).name}
    del keys
    for key in results:
        values = results[key]
        # The dict, the loop's name and getrefcount's argument; the list for
        # the value.
        held = sys.getrefcount(key), sys.getrefcount(values), sys.getrefcount(values[0])
        assert held == (3, 3, 2)
        assert type(values) is list and len(values) == 1
        assert values[0].value == bs.compute_observable(key)[0].value
    # Found under any spelling of the name.
    assert results[Id(BS_MUMU.swapcase())] is results[Id(BS_MUMU)]


def test_results_outlive_each_other_in_any_order_and_name_their_own_observable(bs):
    # Results made and dropped over and over reuse each other's memory: an
    # identifier read from a value (a view into it, which keeps the value
    # alive) must be that value's own, whichever results died before and
    # whichever object now sits where a dead one was.
    expected = {k.name: v[0].value for k, v in bs.compute_all().items()}
    kept = []
    for turn in range(40):
        results = bs.compute_all()
        for key, values in results.items():
            ident = values[0].id
            assert ident == key and ident.name == key.name
            assert values[0].value == expected[key.name]
            if turn % 3 == 0:
                kept.append((ident, values[0], key))
        del results
        if turn % 5 == 4:
            kept = kept[len(kept) // 2:]
    for ident, value, key in kept:
        assert ident == key == value.id and value.value == expected[key.name]


def test_identifiers_hash_as_python_hashes_the_integer_their_hash_method_returns():
    names = common.ObservableMapper.get_str_all()
    seen_small = seen_large = False
    for name in names:
        ident = Id(name)
        raw = Id.__hash__(ident)
        # Python keeps an integer hash that fits a signed word as it is and
        # hashes a larger one as an int.
        expected = raw if raw <= sys.maxsize else hash(raw)
        seen_small |= raw <= sys.maxsize
        seen_large |= raw > sys.maxsize
        assert hash(ident) == expected
        assert hash(Id(name.upper())) == hash(ident)
    assert seen_small and seen_large
    # A subclass without a __hash__ of its own hashes through the method.
    assert hash(SubclassedId(names[0])) == hash(Id(names[0]))
    for kind in (common._CppDecayId, common._CppWGroupId, common._CppWCoefId):
        assert hash(kind("Some_Name")) == hash(kind("SOME_NAME"))


# (code, type, None when accepted, else the refused argument and the end of
# the message: what it was given and, for a code, what to write instead).
@pytest.mark.parametrize("code, type_, refused", [
    (common.LhaID(531, 1), PT.FLAVOR, None),
    (common.LhaID([531, 1]), PT.FLAVOR, None),
    ((531, 1), PT.FLAVOR, ("code", "not tuple (531, 1): write common.LhaID(531, 1)")),  # a tuple is no LhaID
    (531, PT.FLAVOR, ("code", "not int 531: write common.LhaID(531)")),
    ("531_1", PT.FLAVOR, ("code", "not str '531_1': write common.LhaID('531_1')")),
    (None, PT.FLAVOR, ("code", "not NoneType None")),
    (common.LhaID(531, 1), 2, ("type", "not int 2")),     # the type's number is no ParameterType
    (common.LhaID(531, 1), "FLAVOR", ("type", "not str 'FLAVOR'")),
    (common.LhaID(531, 1), D.B__l_l, ("type", "not Decays <Decays.B__l_l: 3>")),
], ids=["lha-id", "lha-id-from-list", "tuple", "integer", "string", "none", "integer-type", "string-type",
        "other-enum"])
def test_set_and_get_param_take_an_lha_id_and_a_parameter_type(bs, code, type_, refused):
    if refused:
        argument, tail = refused
        takes = {"code": "a common.LhaID (the entry, for instance LhaID(6) or LhaID(531, 1))",
                 "type": "a common.ParameterType (for instance ParameterType.SM)"}[argument]
        for call, function in ((lambda: bs.get_param("FCONST", code, type_), "get_param"),
                               (lambda: bs.set_param("FCONST", code, 0.2, type_), "set_param"),
                               (lambda: bs.set_param(block="FCONST", code=code, value=0.2, type=type_), "set_param")):
            with pytest.raises(TypeError) as error:
                call()
            assert str(error.value) == f"{function}(): argument '{argument}' takes {takes}, {tail}"
        return
    f_bs = bs.get_param("FCONST", code, type_)
    assert f_bs == bs.get_param(block="FCONST", code=code, type=type_)
    try:
        bs.set_param("FCONST", code, 2 * f_bs, type_)
        assert bs.get_param("FCONST", common.LhaID(531, 1), PT.FLAVOR) == 2 * f_bs
        # An integer value converts as a float does.
        bs.set_param(block="FCONST", code=code, value=1, type=type_)
        assert bs.get_param("FCONST", code, type_) == 1.0
    finally:
        bs.set_param("FCONST", code, f_bs, type_)
    assert bs.get_param("FCONST", code, type_) == f_bs


def test_a_changed_input_reaches_the_next_prediction_by_every_form(bs):
    # BR(Bs -> mu mu) goes as f_Bs squared.
    code = common.LhaID(531, 1)
    f_bs = bs.get_param("FCONST", code, PT.FLAVOR)
    before = reference_value(bs)
    try:
        bs.set_param("FCONST", code, 2 * f_bs, PT.FLAVOR)
        for argument in (O.BR_BS_MUMU_UNTAG, Id(BS_MUMU)):
            assert bs.compute_observable(argument)[0].value == pytest.approx(4 * before, rel=1e-12)
        assert bs.compute_all()[Id(BS_MUMU)][0].value == pytest.approx(4 * before, rel=1e-12)
    finally:
        bs.set_param("FCONST", code, f_bs, PT.FLAVOR)
    assert reference_value(bs) == before


def test_a_subclassed_interface_takes_the_same_calls(bs):
    class ScriptInterface(observable.ObservableInterface):
        pass

    mine = ScriptInterface()
    mine.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
    expected = reference_value(bs)
    assert mine.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value == expected
    assert mine.compute_observable(Id(BS_MUMU))[0].value == expected
    assert [(k.name, v[0].value) for k, v in mine.compute_all().items()] == [(BS_MUMU, expected)]
    code = common.LhaID(531, 1)
    assert mine.get_param("FCONST", code, PT.FLAVOR) == bs.get_param("FCONST", code, PT.FLAVOR)
