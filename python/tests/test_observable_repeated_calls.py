"""set_param, get_param, compute_observable and compute_all (and the run
reads of WilsonInterface, whose arguments test_wilson_interface.py tries)
answer a call whose arguments are given by position with exactly their bound
types before pybind11's dispatcher sees it; every other call goes to
pybind11. Whichever way a call takes, its result, its error and what Python
shows of the method are the same: the reference for a call by position is
the same call by keyword (which pybind11 always takes), and for a refusal
the message pybind11 writes from its own record of the overloads."""
import math
import pathlib
import sys

import pytest

import pytolvarin
from pytolvarin import common, core, observable

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
Id, OI = common._CppObservableId, observable.ObservableInterface

SM_CARD = pathlib.Path(__file__).resolve().parents[2] / "assets" / "input_files" / "sm.slha"
BS_MUMU = common.ObservableMapper.to_id(O.BR_BS_MUMU_UNTAG).name
XS_AFB = "A_FB_B__Xs_e_e"
KEYWORDS = {"set_param": ("block", "code", "value", "type"), "get_param": ("block", "code", "type"),
            "compute_observable": ("obs",), "compute_all": ()}


class Text(str):
    pass


class Number(float):
    pass


class Code(common.LhaID):
    pass


class Script(OI):
    pass


@pytest.fixture(scope="module")
def bs():
    core.TolvarinMaster().init(str(SM_CARD))
    interface = OI()
    interface.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
    interface.add_observable(O.DELTA_M_BS, QO.NNLO)
    return interface


@pytest.fixture(scope="module")
def xs(bs):
    """The B -> Xs l l observables in the bin 1 to 6 GeV², the binned form."""
    interface = OI()
    interface.add_observables(common.Decays.B__Xs_l_l, QO.NNLO, False, (1.0, 6.0))
    return interface


def signatures(name, cls=OI):
    """The overloads of `name` as the docstring lists them."""
    lines = getattr(cls, name).__doc__.splitlines()
    if lines[0].endswith("(*args, **kwargs)"):
        return [line.split(". ", 1)[1] for line in lines if line[:1].isdigit()]
    return [lines[0]]


def shown(argument):
    try:
        return repr(argument)
    except Exception:
        return "<repr raised Error>"


def supported(name, cls=OI):
    return "".join(f"    {i}. {sig[len(name):]}\n" for i, sig in enumerate(signatures(name, cls), 1))


def refusal(name, args):
    """The message pybind11 writes when no overload takes `args` by position."""
    return (f"{name}(): incompatible function arguments. The following argument types are supported:\n"
            f"{supported(name)}\nInvoked with: {', '.join(shown(a) for a in args)}")


def comparable(result):
    """A result with its floats as their exact bits and its types kept."""
    if isinstance(result, float):
        return "float", result.hex()
    if isinstance(result, list):
        return "list", [comparable(v) for v in result]
    if isinstance(result, dict):
        return "dict", [(type(k).__name__, k.name, comparable(v)) for k, v in result.items()]
    if isinstance(result, observable.ObservableValue):
        return type(result).__name__, result.id.name, result.value.hex(), result.bin
    return type(result).__name__, result


def outcome(call):
    try:
        return "returned", comparable(call())
    except Exception as error:  # the error is part of what must agree
        return type(error), str(error)


def by_keyword(name, args):
    return lambda: getattr(args[0], name)(**dict(zip(KEYWORDS[name], args[1:])))


def by_position(name, args):
    return lambda: getattr(args[0], name)(*args[1:])


# Arguments of every kind by position. "same" marks those pybind11 takes,
# whose outcome by keyword is the reference; "refused" those it refuses,
# whose refusal lists the arguments given; the name of an argument of
# set_param or get_param those refused naming that argument, by position and
# by keyword alike. The interface of each case is
# the fixture's unless the case says otherwise.
def cases(bs, xs):
    lha, f_bs = common.LhaID(531, 1), bs.get_param("FCONST", common.LhaID(531, 1), PT.FLAVOR)
    script = Script()
    script.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
    return [
        ("get_param", (bs, "FCONST", lha, PT.FLAVOR), "same"),
        ("get_param", (bs, Text("FCONST"), lha, PT.FLAVOR), "same"),
        ("get_param", (bs, "FCONST", Code(531, 1), PT.FLAVOR), "same"),
        ("get_param", (script, "FCONST", lha, PT.FLAVOR), "same"),
        ("get_param", (bs, "NO_SUCH_BLOCK", lha, PT.FLAVOR), "same"),
        ("get_param", (bs, "FCONST", common.LhaID(531, 9), PT.FLAVOR), "same"),
        ("get_param", (bs, "FCONST", lha, PT.SM), "same"),
        ("get_param", (bs, "F\udc00", lha, PT.FLAVOR), "block"),
        ("get_param", (bs, b"FCONST", lha, PT.FLAVOR), "same"),
        ("get_param", (bs, None, lha, PT.FLAVOR), "block"),
        ("get_param", (bs, "FCONST", (531, 1), PT.FLAVOR), "code"),
        ("get_param", (bs, "FCONST", lha, int(PT.FLAVOR)), "type"),
        ("set_param", (bs, "FCONST", lha, f_bs, PT.FLAVOR), "same"),
        ("set_param", (bs, "FCONST", lha, Number(f_bs), PT.FLAVOR), "same"),
        ("set_param", (bs, Text("FCONST"), Code(531, 1), f_bs, PT.FLAVOR), "same"),
        ("set_param", (script, "FCONST", lha, f_bs, PT.FLAVOR), "same"),
        ("set_param", (bs, "NO_SUCH_BLOCK", lha, 1.0, PT.FLAVOR), "same"),
        ("set_param", (bs, "FCONST", common.LhaID(531, 9), 1.0, PT.FLAVOR), "same"),
        ("set_param", (bs, "FCONST", lha, math.nan, PT.SM), "same"),
        ("set_param", (bs, "FCONST", lha, None, PT.FLAVOR), "value"),
        ("set_param", (bs, "FCONST", lha, "0.2", PT.FLAVOR), "value"),
        ("compute_observable", (bs, O.BR_BS_MUMU_UNTAG), "same"),
        ("compute_observable", (bs, Id(BS_MUMU.upper())), "same"),
        ("compute_observable", (bs, common.BinnedObservableId(Id(BS_MUMU))), "same"),
        ("compute_observable", (bs, common.BinnedObservableId(Id(BS_MUMU), (1.0, 6.0))), "same"),
        ("compute_observable", (bs, O.BR_BU_TAU_NU), "same"),
        ("compute_observable", (bs, Id("NO_SUCH_OBSERVABLE")), "same"),
        ("compute_observable", (xs, common.BinnedObservableId(Id(XS_AFB), (1.0, 6.0))), "same"),
        ("compute_observable", (xs, common.BinnedObservableId(Id(XS_AFB), (2.0, 4.0))), "same"),
        ("compute_observable", (xs, common.BinnedObservableId(Id(XS_AFB))), "same"),
        ("compute_observable", (script, Id(BS_MUMU)), "same"),
        ("compute_observable", (bs, BS_MUMU), "refused"),
        ("compute_observable", (bs, None), "refused"),
        ("compute_all", (bs,), "same"),
        ("compute_all", (script,), "same"),
    ]


def test_each_kind_of_argument_meets_the_outcome_pybind11_gives_it(bs, xs):
    f_bs = bs.get_param("FCONST", common.LhaID(531, 1), PT.FLAVOR)
    try:
        for name, args, expected in cases(bs, xs):
            got = outcome(by_position(name, args))
            if expected == "same":
                assert got == outcome(by_keyword(name, args)), (name, args)
            elif expected == "refused":
                assert got == (TypeError, refusal(name, args)), (name, args)
            else:
                assert got[0] is TypeError and got[1].startswith(f"{name}(): argument '{expected}' takes "), got
                assert outcome(by_keyword(name, args)) == got, (name, args)
    finally:
        bs.set_param("FCONST", common.LhaID(531, 1), f_bs, PT.FLAVOR)


def test_an_input_set_by_position_reaches_a_read_by_keyword_and_back(bs):
    code = common.LhaID(531, 1)
    f_bs = bs.get_param("FCONST", code, PT.FLAVOR)
    before = bs.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value
    try:
        bs.set_param("FCONST", code, 2 * f_bs, PT.FLAVOR)
        assert bs.get_param(block="FCONST", code=code, type=PT.FLAVOR) == 2 * f_bs
        # BR(Bs -> mu mu) goes as f_Bs squared.
        after = bs.compute_observable(obs=O.BR_BS_MUMU_UNTAG)[0].value
        assert after == pytest.approx(4 * before, rel=1e-12)
        assert bs.compute_all()[Id(BS_MUMU)][0].value == after
        bs.set_param(block="FCONST", code=code, value=3 * f_bs, type=PT.FLAVOR)
        assert bs.get_param("FCONST", code, PT.FLAVOR) == 3 * f_bs
    finally:
        bs.set_param("FCONST", code, f_bs, PT.FLAVOR)
    assert bs.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value == before


def test_compute_all_gives_the_dict_python_builds_item_by_item(bs):
    everything = OI()
    for decay in (common.Decays.B__l_l, common.Decays.B__l_nu, common.Decays.B__D_l_nu, common.Decays.M0_Mix,
                  common.Decays.K__l_l, common.Decays.K__pi_nu_nu, common.Decays.D__l_nu):
        everything.add_observables(decay, QO.NNLO, False, (0.0, 0.0))
    ids = list(everything.compute_all())
    assert len(ids) > 22  # past three doublings of the table
    for n in range(len(ids) + 1):
        some = OI()
        for ident in ids[:n]:
            some.add_observable(ident, QO.NNLO)
        results = some.compute_all()
        grown = {}
        for key, values in results.items():
            grown[key] = values
        assert list(results) == list(grown) == ids[:n]
        assert sys.getsizeof(results) == sys.getsizeof(grown), n


# The methods answered before pybind11's dispatcher, with as many arguments
# as none of their overloads takes as given.
# (set_param and get_param check the arguments of the right count themselves,
# naming the one refused: they are given one too many.)
@pytest.mark.parametrize("cls, name, wrong", [
    (OI, name, len(KEYWORDS[name]) + (name in ("set_param", "get_param")) or 1) for name in sorted(KEYWORDS)] + [
    (pytolvarin.wilson.wilson_interface.WilsonInterface, name, 4)
    for name in ("get_run_coefficient", "get_R", "get_full_run_coefficient", "get_FR")])
def test_the_method_shows_python_what_a_pybind11_method_shows(bs, cls, name, wrong):
    # An interface is made only on an initialised library: `bs` initialises it,
    # whichever test of this file a worker process runs first.
    plain = OI.__dict__["add_observables"]
    function = getattr(cls, name)
    assert type(cls.__dict__[name]) is type(plain)
    assert type(function) is type(OI.add_observables)
    assert type(function.__self__) is type(OI.add_observables.__self__)
    assert function.__name__ == name
    assert function.__module__ == cls.__module__
    assert function.__qualname__ == f"{type(function.__self__).__qualname__}.{name}"
    assert function.__text_signature__ is None
    # The text lists the overloads pybind11 holds: its refusal, written from
    # its own records, names the same signatures.
    with pytest.raises(TypeError) as refused:
        getattr(cls(), name)(*([None] * wrong))
    assert "supported:\n" + supported(name, cls) + "\nInvoked with: " in str(refused.value)
