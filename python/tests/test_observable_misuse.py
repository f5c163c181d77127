"""The observable facade driven the ways a script gets it wrong: callbacks
and threads that change a facade while it computes, calls in the wrong
order, a decay defined twice, decays at other scales beside the built-in
ones, inputs that are not physical. Each case used to crash the process or
give a number without a word."""
import math
import pathlib
import re
import threading

import pytest

import pytolvarin

common = pytolvarin.common
core = pytolvarin.core
observable = pytolvarin.observable
O = common.Observables
QO = common.QCDOrder
CT = common.ContributionType
PT = common.ParameterType
Id = common._CppObservableId
LOC = observable.LambdaObservableConfig

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
B_GROUPS = (common.WGroup.B, common.WGroup.BPrime, common.WGroup.BScalar)


@pytest.fixture(scope="module", autouse=True)
def library():
    core.TolvarinMaster().init(str(SM_CARD))
    # The scale entries come with the first facade.
    observable.ObservableInterface()


def scale(block):
    return core.ParameterProvider(PT.WILSON)(block, common.LhaID(1)).real()


def script_decay(name, observables, groups=(), matching_scale=None, hadronic_scale=None, order=QO.LO):
    config = observable.LambdaDecayConfig()
    config.canonical = name
    config.matching_scale = scale("EW_SCALE") if matching_scale is None else matching_scale
    config.hadronic_scale = scale("B_SCALE") if hadronic_scale is None else hadronic_scale
    config.order = order
    config.wilson_groups = {common.GroupMapper.to_id(g) for g in groups}
    config.observables = observables
    return config


def names(facade):
    return sorted(str(b.s) for b in facade.get_current_observables())


# ---------------------------------------------------------------- changes while computing

# Each given the facade and the name of the decay's other observable.
CHANGES = {
    "add": lambda f, other: f.add_observable(O.R_MU23, QO.LO),
    "remove": lambda f, other: f.remove_observable(Id(other)),
    "compute_all": lambda f, other: f.compute_all(),
    "compute_one": lambda f, other: f.compute_observable(Id(other)),
    "threads": lambda f, other: f.set_decay_threads(common.Decays.B__l_l, 2),
}


@pytest.mark.parametrize("change", list(CHANGES))
def test_a_callback_cannot_change_the_facade_it_computes_with(change):
    facade = observable.ObservableInterface()
    other = f"Misuse_Other_{change}"
    refused = []

    def changing(ctx, _id):
        try:
            CHANGES[change](facade, other)
        except RuntimeError as e:
            refused.append(str(e))
        return 1.0

    facade.add_lambda_decay(script_decay(f"Misuse_Callback_{change}", [
        LOC.scalar(f"Misuse_Changing_{change}", changing), LOC.scalar(other, lambda ctx, _id: 2.0)]))
    before = names(facade)
    values = {str(k): v[0].value for k, v in facade.compute_all().items()}
    assert values == {f"Misuse_Changing_{change}": 1.0, other: 2.0}
    assert len(refused) == 1 and "the facade is computing" in refused[0]
    assert names(facade) == before
    # Once the computation has returned, the facade takes the change.
    CHANGES[change](facade, other)


def test_another_thread_cannot_change_a_facade_while_a_callback_waits():
    facade = observable.ObservableInterface()
    inside, release = threading.Event(), threading.Event()

    def waiting(ctx, _id):
        inside.set()
        release.wait(60)  # lets the other thread run
        return 3.0

    facade.add_lambda_decay(script_decay("Misuse_Waiting", [LOC.scalar("Misuse_Waits", waiting)]))
    results = {}
    worker = threading.Thread(target=lambda: results.update(facade.compute_all()))
    worker.start()
    try:
        assert inside.wait(60)
        for change in (lambda: facade.add_observable(O.R_MU23, QO.LO),
                       lambda: facade.remove_observable(Id("Misuse_Waits")),
                       lambda: facade.add_observables({O.BR_BS_MUMU: QO.LO}),
                       lambda: facade.compute_observable(Id("Misuse_Waits"))):
            with pytest.raises(RuntimeError, match="the facade is computing"):
                change()
    finally:
        release.set()
        worker.join(60)
    assert [v[0].value for v in results.values()] == [3.0]
    assert names(facade) == ["Misuse_Waits"]
    facade.add_observable(O.R_MU23, QO.LO)
    assert names(facade) == ["Misuse_Waits", "R_mu23"]


# ---------------------------------------------------------------- wrong order and wrong arguments

def test_computing_an_observable_never_selected_is_a_key_error(capfd):
    facade = observable.ObservableInterface()
    capfd.readouterr()
    with pytest.raises(KeyError) as failure:
        facade.compute_observable(O.BR_BS_MUMU)
    assert str(failure.value) == "Observable manager doesn't contain observable BR_Bs__mu_mu"
    out = capfd.readouterr().out
    assert "[ERROR] [KeyError] Observable manager doesn't contain observable BR_Bs__mu_mu" in out
    # Nothing was enabled or built for it on the way.
    assert "missing sources" not in out and "addDependentParameter" not in out
    facade.add_observable(O.BR_BS_MUMU, QO.NNLO)
    assert 2.5e-9 < facade.compute_observable(O.BR_BS_MUMU)[0].value < 4.5e-9


@pytest.mark.parametrize("select", [
    lambda f: f.add_observable(O.BR_BS_MUMU, QO.NONE),
    lambda f: f.add_observable(Id("BR_Bs__mu_mu"), QO.NONE),
    lambda f: f.add_observables({O.R_D: QO.NONE}),
    lambda f: f.add_observables(common.Decays.B__l_l, QO.NONE),
    lambda f: f.add_lambda_decay(script_decay("Misuse_None", [LOC.scalar("Misuse_None_Value", lambda c, i: 1.0)],
                                              order=QO.NONE)),
], ids=["enumerator", "identifier", "map", "decay", "lambda"])
def test_an_observable_is_not_selected_at_order_none(select):
    facade = observable.ObservableInterface()
    with pytest.raises(ValueError, match="cannot be selected at the QCD order NONE"):
        select(facade)
    assert names(facade) == []
    assert facade.compute_all() == {}


@pytest.mark.parametrize("call, message", [
    (lambda f: f.compute_observable(Id("R_D")), "Observable manager doesn't contain observable R_D"),
    (lambda f: f.get_exp_value(O.R_D), "Observable manager doesn't contain observable R_D"),
    (lambda f: f.add_observable_parameter(Id("R_D"), common.ParamId(PT.DECAY, common.BlockName("B_Dlnu"),
                                                                     common.LhaID(1))),
     "Observable manager doesn't contain observable R_D"),
    (lambda f: f.add_observable(O.BR_BS_MUMU, QO.LO).get_exp_value(O.R_D),
     "Observable manager doesn't contain observable R_D"),
])
def test_failed_lookups_are_key_errors_with_the_message_unquoted(call, message):
    facade = observable.ObservableInterface()
    with pytest.raises(KeyError) as failure:
        call(facade)
    assert str(failure.value) == message
    # Scripts written against the earlier IndexError keep working.
    assert isinstance(failure.value, IndexError) and isinstance(failure.value, pytolvarin.KeyLookupError)


# ---------------------------------------------------------------- decays defined twice

def test_a_decay_defined_again_serves_its_new_callable_to_selected_observables():
    facade = observable.ObservableInterface()
    facade.add_lambda_decay(script_decay("Misuse_Twice", [LOC.scalar("Misuse_Twice_Value", lambda c, i: 1.0)],
                                         order=QO.NLO))
    assert facade.compute_observable(Id("Misuse_Twice_Value"))[0].value == 1.0
    # Defined again without selecting: the observable selected before is
    # computed by the new definition, at the order it was selected with.
    facade.add_lambda_decay(script_decay("Misuse_Twice", [LOC.scalar("Misuse_Twice_Value", lambda c, i: 2.0)]),
                            add_observables=False)
    assert facade.compute_observable(Id("Misuse_Twice_Value"))[0].value == 2.0
    assert [v[0].value for v in facade.compute_all().values()] == [2.0]
    # A new definition without the selected observable says so.
    facade.add_lambda_decay(script_decay("Misuse_Twice", [LOC.scalar("Misuse_Twice_Other", lambda c, i: 3.0)]),
                            add_observables=False)
    with pytest.raises(KeyError, match="Lambda decay Misuse_Twice does not contain observable Misuse_Twice_Value"):
        facade.compute_all()


# ---------------------------------------------------------------- decays at other scales

def test_a_decay_at_other_scales_changes_neither_its_neighbours_nor_the_scale_entries():
    mu_w, mu_b = scale("EW_SCALE"), scale("B_SCALE")
    c7_read = lambda ctx, _id: ctx.get_FR(common.GroupMapper.to_id(common.WGroup.B), common._CppWCoefId("C7"),
                                          QO.NNLO, CT.SM).real
    # Each alone first: the values they give whatever is selected beside them.
    alone = observable.ObservableInterface().add_observable(O.BR_BS_MUMU, QO.NNLO)
    bs_mumu = alone.compute_all()[Id("BR_Bs__mu_mu")][0].value
    at_3_gev = script_decay("Misuse_At_3_GeV", [LOC.scalar("Misuse_C7_At_3_GeV", c7_read)], B_GROUPS,
                            matching_scale=mu_w, hadronic_scale=3.0, order=QO.NNLO)
    c7_alone = observable.ObservableInterface().add_lambda_decay(at_3_gev).compute_all()
    c7_at_3_gev = c7_alone[Id("Misuse_C7_At_3_GeV")][0].value
    assert (scale("EW_SCALE"), scale("B_SCALE")) == (mu_w, mu_b)

    facade = observable.ObservableInterface().add_observable(O.BR_BS_MUMU, QO.NNLO).add_lambda_decay(at_3_gev)
    for _ in range(2):
        values = facade.compute_all()
        assert values[Id("BR_Bs__mu_mu")][0].value == pytest.approx(bs_mumu, rel=1e-12)
        assert values[Id("Misuse_C7_At_3_GeV")][0].value == pytest.approx(c7_at_3_gev, rel=1e-12)
        assert (scale("EW_SCALE"), scale("B_SCALE")) == (mu_w, mu_b)
    assert facade.compute_observable(Id("Misuse_C7_At_3_GeV"))[0].value == pytest.approx(c7_at_3_gev, rel=1e-12)
    assert scale("B_SCALE") == mu_b
    assert facade.compute_observable(O.BR_BS_MUMU)[0].value == pytest.approx(bs_mumu, rel=1e-12)
    # C7 runs from 4.8 down to 3 GeV by several per cent: the reading at 3 GeV
    # is not the one at the database's scale.
    assert abs(c7_at_3_gev) > 1.02 * abs(
        observable.ObservableInterface().add_lambda_decay(script_decay(
            "Misuse_At_Own_Scale", [LOC.scalar("Misuse_C7_At_Own_Scale", c7_read)], B_GROUPS, order=QO.NNLO))
        .compute_all()[Id("Misuse_C7_At_Own_Scale")][0].value)


# ---------------------------------------------------------------- unphysical inputs

NAN = float("nan")
UNPHYSICAL = [
    # type, block, code, value, observable, the entry as the message names it
    (PT.FLAVOR, "FMASS", (531,), -5.36688, O.BR_BS_MUMU, "FMASS 531"),
    (PT.FLAVOR, "FLIFE", (531,), -1.52e-12, O.BR_BS_MUMU, "FLIFE 531"),
    (PT.FLAVOR, "FCONST", (531, 1), 0.0, O.BR_BS_MUMU, "FCONST 531_1"),
    (PT.FLAVOR, "FMASS", (531,), NAN, O.BR_BS_MUMU, "FMASS 531"),
    (PT.SM, "SMINPUTS", (2,), NAN, O.BR_BS_MUMU, "SMINPUTS 2"),
    (PT.SM, "VCKM", (2, 2), math.inf, O.BR_BS_MUMU, "VCKM 2_2"),
    (PT.SM, "MASS", (15,), NAN, O.R_D, "MASS 15"),
    (PT.FLAVOR, "FLIFE", (521,), -1.6e-12, O.BR_BU_TAU_NU, "FLIFE 521"),
    (PT.SM, "MASS", (4,), 0.0, O.BR_K__PI_NU_NU, "MASS 4"),
    (PT.FLAVOR, "FCONST", (321, 1), -0.156, O.BR_K__MU_NU__BR_PI__MU_NU, "FCONST 321_1"),
]


@pytest.mark.parametrize("type_, block, code, value, obs, entry", UNPHYSICAL,
                         ids=[f"{row[1]}{row[2]}={row[3]}" for row in UNPHYSICAL])
def test_an_unphysical_input_is_refused_naming_its_block_and_entry(type_, block, code, value, obs, entry):
    facade = observable.ObservableInterface().add_observable(obs, QO.LO)
    lha = common.LhaID(*code)
    kept = facade.get_param(block, lha, type_)
    try:
        # A value that is no finite number is refused as it is set; the
        # others when the computation reads them.
        with pytest.raises(ValueError, match=re.escape(entry) + " .*must be"):
            facade.set_param(block, lha, value, type_)
            facade.compute_all()
    finally:
        facade.set_param(block, lha, kept, type_)
    assert 0.0 < facade.compute_all()[common.ObservableMapper.to_id(obs)][0].value < math.inf


def test_a_kinematically_closed_semileptonic_channel_has_no_rate():
    """B+ lighter than D0 + tau (1.865 + 1.777 GeV) and than D*0 + tau: the
    tau channels close, the electron ones stay open."""
    facade = observable.ObservableInterface()
    closed = [O.BR_B__D0_TAU_NU, O.R_D0, O.BR_B__DSTAR0_TAU_NU, O.R_DSTAR0]
    open_ = [O.R_D, O.R_DSTAR]  # the B0 channels
    for obs in closed + open_:
        facade.add_observable(obs, QO.LO)
    lha = common.LhaID(521)
    kept = facade.get_param("FMASS", lha, PT.FLAVOR)
    try:
        facade.set_param("FMASS", lha, 3.6, PT.FLAVOR)
        values = {k: v[0].value for k, v in facade.compute_all().items()}
    finally:
        facade.set_param("FMASS", lha, kept, PT.FLAVOR)
    for obs in closed:
        assert values[common.ObservableMapper.to_id(obs)] == 0.0, obs
    for obs in open_:
        assert 0.2 < values[common.ObservableMapper.to_id(obs)] < 0.4, obs


# ---------------------------------------------------------------- bins

EDGES = [(NAN, 6.0), (1.1, math.inf), (-math.inf, 6.0)]


@pytest.mark.parametrize("name", ["dBR_dq2_B0__K*0_mu_mu", "dBR_dq2_B+__K+_mu_mu", "dBR_dq2_Bs__phi_mu_mu",
                                  "dG_dq2_CPA_Lambda_b__Lambda_mu_mu", "BR_B__Xs_mu_mu"])
@pytest.mark.parametrize("edges", EDGES, ids=["nan-low", "inf-high", "minus-inf-low"])
def test_a_bin_edge_that_is_not_finite_is_refused_when_selected(name, edges):
    """Refused with a ValueError naming the observable and the bin, before
    anything is selected; it used to fail only at the evaluation with "has no
    value for bin [ nan , 6 ]"."""
    facade = observable.ObservableInterface()
    obs = common.BinnedObservableId(common.ObservableMapper.id_of(name), edges)
    with pytest.raises(ValueError, match=re.escape(f"Observable {name} cannot be selected in the bin [ ")):
        facade.add_observable(obs, QO.NNLO)
    assert names(facade) == []
    assert facade.compute_all() == {}
