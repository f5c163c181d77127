"""pytolvarin.observable as a physicist's script uses it: initialise on the
shipped Standard-Model card, select observables by enumerator, by name in
any letter case or by decay, compute one or all, read the results, and add a
decay of one's own whose observables are Python callables."""
import math
import pathlib
import textwrap

import pytest

import pytolvarin

common = pytolvarin.common
core = pytolvarin.core
observable = pytolvarin.observable
O = common.Observables
D = common.Decays
QO = common.QCDOrder
CT = common.ContributionType
PT = common.ParameterType
Id = common._CppObservableId

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"


@pytest.fixture(scope="module")
def oi():
    core.TolvarinMaster().init(str(SM_CARD))
    return observable.ObservableInterface()


def test_select_by_enumerator_name_and_decay(oi):
    assert oi.add_observable(O.BR_BU_TAU_NU, QO.LO) is oi
    assert oi.add_observable(Id("br_ds__TAU_nu"), QO.LO).add_observable(O.R_MU23, QO.LO) is oi
    oi.add_observables(D.K__pi_nu_nu, QO.NNLO)
    names = {str(b.s) for b in oi.get_current_observables()}
    assert {"BR_Bu__tau_nu", "br_ds__TAU_nu", "R_mu23", "BR_K__pi_nu_nu", "BR_KL__pi0_nu_nu"} <= names
    values = oi.compute_all()
    by_name = {str(k).lower(): v for k, v in values.items()}
    assert by_name["r_mu23"][0].value == 1.0
    assert 0.04 < by_name["br_ds__tau_nu"][0].value < 0.07
    for listed in values.values():
        assert len(listed) == 1 and listed[0].bin is None
    # One observable by enumerator and by identifier: the same number.
    by_enum = oi.compute_observable(O.BR_BU_TAU_NU)
    by_id = oi.compute_observable(Id("BR_BU__TAU_NU"))
    assert by_enum[0].value == by_id[0].value
    assert str(by_id[0].id) == "BR_Bu__tau_nu"


def test_observable_value_record():
    value = observable.ObservableValue(Id("BR_Bs__mu_mu"), 3.5e-09)
    assert value.bin is None
    assert repr(value) == "ObservableValue(id=BR_Bs__mu_mu, value=3.5e-09)"
    binned = observable.ObservableValue(Id("BR_Bs__mu_mu"), 0.5, (1.0, 6.0))
    assert repr(binned) == "ObservableValue(id=BR_Bs__mu_mu, value=0.5, bin=(1, 6))"
    assert binned.bin == (1.0, 6.0)
    with pytest.raises(RuntimeError):
        binned.bin = (1.0, 2.0, 3.0)
    assert binned.bin == (1.0, 6.0)
    binned.bin = None
    assert repr(binned) == "ObservableValue(id=BR_Bs__mu_mu, value=0.5)"
    binned.value = 1
    binned.id = Id("R_D")
    assert repr(binned) == "ObservableValue(id=R_D, value=1)"


def test_arguments_of_no_overload_are_a_type_error(oi):
    for call in (lambda: oi.add_observable(None, QO.LO), lambda: oi.compute_observable("R_D"),
                 lambda: oi.set_decay_config(D.B__D_l_nu, None)):
        with pytest.raises(TypeError):
            call()


def lambda_decay_config(name, observables, groups=(common.WGroup.B, common.WGroup.BPrime, common.WGroup.BScalar)):
    config = observable.LambdaDecayConfig()
    config.canonical = name
    # The facade's own scales, so that the decay shares the built-in groups.
    wilson = core.ParameterProvider(PT.WILSON)
    config.matching_scale = wilson("EW_SCALE", common.LhaID(1)).real()
    config.hadronic_scale = wilson("B_SCALE", common.LhaID(1)).real()
    config.order = QO.LO
    config.wilson_groups = {common.GroupMapper.to_id(g) for g in groups}
    config.observables = observables
    return config


def pid(type_, block, *code):
    return common.ParamId(type_, common.BlockName(block), common.LhaID(*code))


def bd_mumu_from_context(ctx, _id):
    """BR(B_d -> mu mu) from what the context reads, written as the rate
    formula: tau (G_F alpha)^2 / (64 pi^3) |V_tb V_td*|^2 f^2 m_B^3 beta
    [beta^2 |r S|^2 + |2 D dC10 + r P|^2]."""
    sm = lambda block, *code: ctx.get_sm_param(pid(PT.SM, block, *code))
    fl = lambda block, *code: ctx.get_flavor_param(pid(PT.FLAVOR, block, *code))
    dec = lambda block, *code: ctx.get_sm_param(pid(PT.DECAY, block, *code))
    group = lambda g: common.GroupMapper.to_id(g)
    coef = lambda name: common._CppWCoefId(name)
    fr = lambda g, name: ctx.get_FR(group(g), coef(name), QO.LO, CT.TOTAL)
    G_F, alpha = sm("SMINPUTS", 2).real(), sm("EW", 1, 2).real()
    m_mu, m_B, f_B = sm("MASS", 13).real(), fl("FMASS", 511).real(), fl("FCONST", 511, 1).real()
    tau = fl("FLIFE", 511).real() / 6.58211889e-25
    V_td, V_tb = sm("VCKM", 2, 0), sm("VCKM", 2, 2)
    lam = complex(V_td.real(), -V_td.imag()) * complex(V_tb.real(), V_tb.imag())
    r = m_B / (sm("QCD", 5, 2).real() + sm("MASS", 1).real())
    dC10 = fr(common.WGroup.B, "C10") - fr(common.WGroup.BPrime, "CP10")
    S = fr(common.WGroup.BScalar, "CQ1_MU") - fr(common.WGroup.BPrime, "CPQ1_MU")
    P = fr(common.WGroup.BScalar, "CQ2_MU") - fr(common.WGroup.BPrime, "CPQ2_MU")
    D_ = m_mu / m_B
    beta = math.sqrt(1 - 4 * D_ * D_)
    k = dec("B_ll", 2).real()
    return (tau * (G_F * alpha) ** 2 / 1984.4017075391882 * k * abs(lam) ** 2 * f_B ** 2 * m_B ** 3 * beta
            * (beta ** 2 * abs(r * S) ** 2 + abs(2 * D_ * dC10 + r * P) ** 2))


@pytest.mark.parametrize("canonical, aliases", [
    ("BR_Bu__tau_nu", []),          # the built-in name itself
    ("br_BU__TAU_nu", []),          # in another letter case
    ("Script_Tau_Nu", ["BR_Bu__tau_nu"]),  # through an alias
])
def test_a_python_observable_named_like_a_built_in_one_is_refused(oi, canonical, aliases):
    # The built-in name keeps its built-in meaning: the callable's value
    # would never be answered.
    LOC = observable.LambdaObservableConfig
    obs = LOC.scalar(canonical, lambda ctx, _id: 42.0)
    obs.aliases = aliases
    with pytest.raises(ValueError, match=(
            f"^Lambda observable {canonical} of decay Script_Named_Like_Builtin is named like the built-in "
            "observable BR_Bu__tau_nu; give it a name of its own.$")):
        oi.add_lambda_decay(lambda_decay_config("Script_Named_Like_Builtin", [obs], groups=()))
    oi.add_observable(O.BR_BU_TAU_NU, QO.LO)
    assert oi.compute_observable(O.BR_BU_TAU_NU)[0].value != 42.0


def test_a_python_decay_recomputes_the_built_in_bd_to_mu_mu(oi):
    LOC = observable.LambdaObservableConfig
    config = lambda_decay_config("Script_Bd_mumu", [LOC.scalar("Script_BR_Bd__mu_mu", bd_mumu_from_context)])
    assert oi.add_lambda_decay(config) is oi
    # Its observables are selected by default.
    assert "Script_BR_Bd__mu_mu" in {str(b.s) for b in oi.get_current_observables()}
    oi.add_observable(O.BR_BD_MUMU, QO.LO)
    built_in = oi.compute_observable(O.BR_BD_MUMU)[0].value
    mine = oi.compute_observable(Id("script_br_bd__MU_MU"))[0]
    assert str(mine.id).lower() == "script_br_bd__mu_mu" and mine.bin is None
    assert mine.value == pytest.approx(built_in, rel=1e-12)
    assert 0.8e-10 < built_in < 1.5e-10


def test_callable_results_and_exceptions(oi, capfd):
    LOC = observable.LambdaObservableConfig

    class Wrapped:
        _cpp_obj = 2.5

    class Broken:
        _cpp_obj = "no number"

        def __float__(self):
            return 7.0

    def raising(ctx, _id):
        raise KeyError("raised by the script")

    kept = []
    results = {
        "Res_Int": lambda ctx, _id: 3,
        "Res_Complex": lambda ctx, _id: 1 + 2j,
        "Res_Real_Complex": lambda ctx, _id: complex(4.0, 0.0),
        "Res_Wrapped": lambda ctx, _id: Wrapped(),
        "Res_Fallback": lambda ctx, _id: Broken(),
        "Res_Str": lambda ctx, _id: "3",
        "Res_Raise": raising,
        "Res_Keep": lambda ctx, _id: kept.append(ctx) or 0.0,
        "Res_Bins": lambda ctx, _id: float(len(ctx.current_bins())),
    }
    config = lambda_decay_config("Script_Results", [LOC.scalar(name, fn) for name, fn in results.items()], groups=())
    oi.add_lambda_decay(config)
    value = lambda name: oi.compute_observable(Id(name))[0].value
    assert value("Res_Int") == 3.0
    capfd.readouterr()
    assert value("Res_Complex") == 1.0
    assert "Casting complex values to double discards imaginary part: ( 1 , 2 )" in capfd.readouterr().out
    assert value("Res_Real_Complex") == 4.0
    assert "Casting complex" not in capfd.readouterr().out
    assert value("Res_Wrapped") == 2.5
    assert value("Res_Fallback") == 7.0
    assert value("Res_Bins") == 0.0
    with pytest.raises(RuntimeError):
        value("Res_Str")
    with pytest.raises(KeyError, match="raised by the script"):
        value("Res_Raise")
    # A context kept past its call refuses every use.
    assert value("Res_Keep") == 0.0
    with pytest.raises(RuntimeError, match="callback call that has returned"):
        kept[0].get_sm_param(pid(PT.SM, "SMINPUTS", 2))
    with pytest.raises(RuntimeError, match="callback call that has returned"):
        kept[0].current_bins()
    with pytest.raises(TypeError):
        LOC.scalar("Res_Not_Callable", 3)
    with pytest.raises(TypeError):
        observable.LambdaDecay()


def test_lambda_classes_hold_their_fields():
    config = observable.LambdaDecayConfig()
    assert (config.canonical, config.aliases, config.matching_scale, config.hadronic_scale) == ("", [], 81.0, 4.8)
    assert (config.order, config.max_order) == (QO.LO, QO.NNLO)
    assert config.wilson_groups == set() and config.observables == []
    assert config.propagate_custom_wilson_dependencies is True
    obs = observable.LambdaObservableConfig()
    assert obs.flha is None
    obs.flha = common.LhaID(5)
    assert obs.flha == common.LhaID(5)
    obs.flha = None
    aliases = obs.aliases
    aliases.append("changed")
    assert obs.aliases == []  # a copy
    assert observable.LambdaDecay.current_bins.__doc__.strip().endswith(
        "Return currently requested bins, or an empty list for unbinned calls.")
    assert observable.LambdaDecay.__doc__.startswith("\nExecution context passed to Python lambda observables.\n\n")
    assert observable.LambdaObservableConfig.__doc__.startswith(
        "\nRuntime observable definition for ``LambdaDecayConfig``.\n\n")
    assert observable.LambdaDecayConfig.__doc__.startswith("\nRuntime decay definition backed by Python lambdas.\n\n")


def test_a_script_with_lambda_decays_exits_cleanly(run_python):
    script = f"""
        from pytolvarin import common, core, observable
        core.TolvarinMaster().init({str(SM_CARD)!r})
        oi = observable.ObservableInterface()
        config = observable.LambdaDecayConfig()
        config.canonical = "Exit_Decay"
        config.observables = [observable.LambdaObservableConfig.scalar("Exit_Value", lambda ctx, _id: 1.5)]
        oi.add_lambda_decay(config)
        assert oi.compute_observable(common._CppObservableId("Exit_Value"))[0].value == 1.5
        print("computed")
    """
    proc = run_python(textwrap.dedent(script))
    assert proc.returncode == 0, proc.stdout[-2000:] + proc.stderr[-2000:]
    assert "computed" in proc.stdout
    assert proc.stderr == ""


def test_a_context_kept_past_its_interface_refuses_use(oi):
    # The decay behind the context goes with its interface; the context
    # must not reach it (run under AddressSanitizer by scripts/test.sh).
    # `oi` initialises the library: the facade made here is a second one,
    # so that it can go while the first stays.
    import gc
    kept = []
    facade = observable.ObservableInterface()
    config = lambda_decay_config("Script_Gone", [observable.LambdaObservableConfig.scalar(
        "Gone_Value", lambda ctx, _id: kept.append(ctx) or ctx.get_sm_param(pid(PT.SM, "SMINPUTS", 2)).real())],
        groups=())
    facade.add_lambda_decay(config)
    assert facade.compute_observable(Id("Gone_Value"))[0].value == pytest.approx(1.1663788e-05)
    del facade, config
    gc.collect()
    for call in (lambda: kept[0].get_sm_param(pid(PT.SM, "SMINPUTS", 2)), kept[0].current_bins,
                 lambda: kept[0].get_FR(common.GroupMapper.to_id(common.WGroup.B), common._CppWCoefId("C10"),
                                        QO.LO, CT.TOTAL)):
        with pytest.raises(RuntimeError, match="callback call that has returned"):
            call()


# Measurements shipped in assets/default/observables.json (experiment
# "DEFAULT"): value and total uncertainty as PDG 2024 quotes them.
SHIPPED_MEASUREMENTS = [(O.BR_BS_MUMU_UNTAG, 3.34e-09, 2.7e-10), (O.BR_BU_TAU_NU, 1.09e-04, 2.4e-05)]


@pytest.mark.parametrize("obs, value, uncertainty", SHIPPED_MEASUREMENTS)
def test_experimental_values_of_the_shipped_measurements(oi, obs, value, uncertainty):
    facade = observable.ObservableInterface()
    facade.add_observable(obs, QO.LO)
    by_id = common.ObservableMapper.to_id(obs)
    UT = common.UncertaintyType
    assert facade.get_exp_value(obs).real() == value
    assert facade.get_exp_value(by_id).real() == value
    assert facade.get_exp_uncertainty(obs).real() == pytest.approx(uncertainty, rel=1e-12)
    assert facade.get_exp_uncertainty(by_id).real() == facade.get_exp_uncertainty(obs, UT.COMBINED).real()
    assert facade.get_exp_uncertainty(obs, u_type=UT.STAT).real() == uncertainty


def test_an_observable_without_measurement_names_the_block(oi):
    facade = observable.ObservableInterface()
    facade.add_observable(O.R_D, QO.LO)
    with pytest.raises(IndexError, match="Block FOBS_DEFAULT doesn't contain parameter"):
        facade.get_exp_value(O.R_D)


def test_parameters_set_through_the_facade_reach_the_next_computation(oi):
    facade = observable.ObservableInterface()
    facade.add_observable(O.BR_BU_TAU_NU, QO.LO)
    code = common.LhaID(521, 1)
    f_B = facade.get_param("FCONST", code, PT.FLAVOR)
    assert f_B == core.ParameterProvider(PT.FLAVOR)("FCONST", code).real()
    before = facade.compute_observable(O.BR_BU_TAU_NU)[0].value
    try:
        facade.set_param(block="FCONST", code=code, value=2 * f_B, type=PT.FLAVOR)
        # The rate goes as f_B^2.
        assert facade.compute_observable(O.BR_BU_TAU_NU)[0].value == pytest.approx(4 * before, rel=1e-14)
    finally:
        facade.set_param("FCONST", code, f_B, PT.FLAVOR)
    facade.reload_params()
    facade.enable_obs()
    assert facade.compute_observable(O.BR_BU_TAU_NU)[0].value == before


def test_a_prediction_asked_again_is_the_same_and_follows_the_next_change(oi, capfd):
    facade = observable.ObservableInterface()
    facade.add_observable(O.BR_K__PI_NU_NU, QO.NNLO)
    facade.add_observable(O.BR_BS_MUMU, QO.NNLO)
    values = lambda: {str(k): v[0].value.hex() for k, v in facade.compute_all().items()}
    first = values()
    capfd.readouterr()
    assert [values() for _ in range(3)] == [first] * 3
    # K -> pi nu nu writes its coefficient at every load, kept or not.
    assert capfd.readouterr().out.count("C_L = ") == 3
    code = common.LhaID(531, 1)
    f_Bs = facade.get_param("FCONST", code, PT.FLAVOR)
    try:
        facade.set_param("FCONST", code, 1.01 * f_Bs, PT.FLAVOR)
        moved = values()
        # The rate goes as f_Bs^2; K -> pi nu nu does not read it.
        assert float.fromhex(moved["BR_Bs__mu_mu"]) == pytest.approx(
            1.0201 * float.fromhex(first["BR_Bs__mu_mu"]), rel=1e-13)
        assert moved["BR_K__pi_nu_nu"] == first["BR_K__pi_nu_nu"]
    finally:
        facade.set_param("FCONST", code, f_Bs, PT.FLAVOR)
    assert values() == first


def test_selection_is_edited_by_every_form_and_kept_per_facade(oi):
    facade, other = observable.ObservableInterface(), observable.ObservableInterface()
    names = lambda f: sorted(str(b.s) for b in f.get_current_observables())
    assert facade.add_observables({O.R_D: QO.LO, O.R_DSTAR: QO.LO}) is None
    facade.add_observables({Id("phi_S"): QO.LO})
    facade.add_observables(decay=D.K__pi_nu_nu, order=QO.NNLO)
    facade.add_observables(common._CppDecayId("d__L_NU"), QO.LO)
    assert names(facade) == ["BR_D__mu_nu", "BR_KL__pi0_nu_nu", "BR_K__pi_nu_nu", "R_D", "R_D*", "phi_S"]
    assert names(other) == []
    facade.remove_observable(O.R_D)
    facade.remove_observable(Id("PHI_S"))
    facade.remove_observables({O.R_DSTAR, O.BR_D__MU_NU})
    assert names(facade) == ["BR_KL__pi0_nu_nu", "BR_K__pi_nu_nu"]
    facade.remove_observables(D.K__pi_nu_nu)
    assert names(facade) == []


def test_declared_dependencies_of_a_selected_observable(oi):
    facade = observable.ObservableInterface()
    pid_of = lambda type_, block, *code: pid(type_, block, *code)
    f_Bs, y_s = pid_of(PT.FLAVOR, "FCONST", 531, 1), pid_of(PT.DECAY, "B_ll", 1)
    facade.add_observable(O.BR_BS_MUMU, QO.LO)
    # Nothing declared yet: the decay's whole list, f_Bs among it.
    assert {f_Bs, y_s} <= facade.get_all_ops_deps(O.BR_BS_MUMU)
    facade.add_observable_parameter(O.BR_BS_MUMU, f_Bs)
    facade.add_observable_parameters(Id("br_bs__mu_mu"), {y_s, pid_of(PT.DECAY, "K_ll", 1)})
    # K_ll is no input of B -> l l: left out with a warning.
    assert facade.get_all_ops_deps(O.BR_BS_MUMU) == {f_Bs, y_s}
    assert facade.get_all_ops_deps(Id("BR_Bs__mu_mu")) == {f_Bs, y_s}
    # Selected with its dependencies, Delta M_s carries f_Bs and the B_s bag
    # parameters, so their uncertainties reach it.
    facade.add_observable(O.DELTA_M_BS, QO.LO, True)
    deps = facade.get_all_ops_deps(O.DELTA_M_BS)
    assert {f_Bs, pid_of(PT.FLAVOR, "FBAG", 531, 1), pid_of(PT.DECAY, "M0_Mix", 2)} <= deps


@pytest.mark.parametrize("decay, obs", [(D.B__l_l, O.BR_BS_MUMU), (D.B__D_l_nu, O.R_D), (D.M0_Mix, O.PHI_S),
                                        (D.K__l_l, O.BR_KS__MU_MU), (D.Ds__l_nu, O.BR_DS__TAU_NU)])
def test_these_decays_take_no_bins_and_no_threads(oi, capfd, decay, obs):
    facade = observable.ObservableInterface()
    assert facade.is_decay_binned(decay) is False
    assert facade.is_decay_binned(common._CppDecayId(str(decay).split(".")[-1])) is False
    assert facade.is_observable_binned(obs) is False
    assert facade.is_observable_binned(common.ObservableMapper.to_id(obs)) is False
    capfd.readouterr()
    assert facade.set_decay_threads(decay, 4) is None
    assert "Thread configuration is not implemented for decay" in capfd.readouterr().out


def test_documented_methods_of_the_facade():
    OI = observable.ObservableInterface
    documented = {
        "add_lambda_decay": ["Register a lambda-backed custom decay and optionally add its observables."],
        "add_observables": ["Add all observables of a decay. Observables requiring q² bins receive ``bin``; mixed "
                            "decays keep their unbinned observables unbinned.",
                            "Add all observables of a dynamic decay id. Observables requiring q² bins receive "
                            "``bin``."],
        "is_decay_binned": ["Return true if the decay has at least one q²-binned observable.",
                            "Return true if the dynamic decay has at least one q²-binned observable."],
        "is_observable_binned": ["Return true if this observable must be registered/computed with a q² bin.",
                                 "Return true if this observable id must be registered/computed with a q² bin."],
    }
    for name, sentences in documented.items():
        for sentence in sentences:
            assert sentence in getattr(OI, name).__doc__, name
    assert "bin" in OI.add_observables.__doc__ and "= (1.0, 6.0)" in OI.add_observables.__doc__
    # Methods given no docstring of their own still say what they return.
    assert "dict" in OI.compute_all.__doc__ and "ObservableValue" in OI.compute_all.__doc__


# The whole built-in table from Python: seventeen decays, five of them binned
# in q², four running worker threads (the others refuse a thread count with a
# warning naming the decay).
BINNED = {"B__Xs_l_l", "B__K_l_l", "B__Kstar_l_l", "Bs__phi_l_l", "Lambda_b__Lambda_l_l"}
THREADED = {"B__K_l_l", "B__Kstar_l_l", "Bs__phi_l_l", "Lambda_b__Lambda_l_l"}


def test_the_seventeen_built_in_decays(oi, capfd):
    facade = observable.ObservableInterface()
    members = D.__members__
    assert len(members) == 17
    assert {name for name, decay in members.items() if facade.is_decay_binned(decay)} == BINNED
    threaded = set()
    for name, decay in members.items():
        capfd.readouterr()
        facade.set_decay_threads(decay, 1)
        if "Thread configuration is not implemented for decay" not in capfd.readouterr().out:
            threaded.add(name)
    assert threaded == THREADED
    assert common.DecayMapper.to_id(D.B__Xs_gamma).name == "B__Xs"


# Every observable of every built-in decay at NNLO: each decay reads each of
# its coefficient groups at most at the highest order the group is run at in
# the basis read (BPrime at LO, BScalar to NLO, group B in the traditional
# basis to NLO, the mixing group at LO), since a read of a higher order
# fails; B -> K* gamma read group B in the traditional basis at NNLO.
def test_every_built_in_observable_at_nnlo_reads_only_orders_its_groups_are_run_at(oi, capfd):
    facade = observable.ObservableInterface()
    added = 0
    for decay in D.__members__.values():
        binned = facade.is_decay_binned(decay)
        for o in common.DecayMapper.get_observables(decay):
            oid = common.ObservableMapper.to_id(o)
            bin = (15.0, 19.0) if "tau" in oid.name else (1.1, 6.0)
            try:
                facade.add_observable(common.BinnedObservableId(oid, bin) if binned else oid, QO.NNLO)
            except ValueError:  # a decay's unbinned observable (the zero of A_FB)
                facade.add_observable(oid, QO.NNLO)
            added += 1
    capfd.readouterr()
    values = facade.compute_all()
    assert "is not run to the hadronic scale" not in capfd.readouterr().out
    assert len(values) == added > 500


# A read of a class-typed field handed out a reference into the record: the
# value read changed when the field was assigned again, and pointed to freed
# memory once it was emptied (flha set to None, a list or set replaced),
# which AddressSanitizer reports (scripts/test.sh --sanitized runs this
# file). Each read is now a copy of its own: it keeps its value after the
# field is emptied and refilled and after the record is gone, and changing
# it changes nothing in the record.
COPIED_FIELDS_SCRIPT = r"""
from pytolvarin import common, observable, wilson
PT = common.ParameterType
long_name = "X" * 64
def dependency(block):
    return common.ParamId(PT.SM, common.BlockName(block), common.LhaID(6))
def lambda_observable(name):
    made = observable.LambdaObservableConfig()
    made.canonical = name
    return made
def group(name):
    return wilson.wilson_interface.CustomWilsonGroupConfig(common._CppWGroupId(name))
obs_id = common.ObservableMapper.id_of
def value():
    return observable.ObservableValue(obs_id("BR_B__Xs_gamma"), 1.0)
# (record, field, first value, values assigned after the read, how a value shows)
cases = [
    (observable.LambdaObservableConfig, "flha", common.LhaID([1, 2]), [None, common.LhaID([3, 4, 5])], repr),
    (observable.LambdaObservableConfig, "dependencies", {dependency("SMINPUTS" + long_name)},
     [set(), {dependency("MASS")}], lambda v: sorted(map(repr, v))),
    (observable.LambdaDecayConfig, "wilson_groups", {common._CppWGroupId("G" + long_name)},
     [set(), {common._CppWGroupId("H")}], lambda v: sorted(g.name for g in v)),
    (observable.LambdaDecayConfig, "observables", [lambda_observable("First" + long_name)],
     [[], [lambda_observable("Other"), lambda_observable("More")]], lambda v: [o.canonical for o in v]),
    (observable.LambdaDecayConfig, "custom_wilson_groups", [group("Own" + long_name)],
     [[], [group("Other")]], lambda v: [g.group.name for g in v]),
    (value, "id", obs_id("BR_B__Xs_gamma"), [obs_id("BR_B0__K0*_gamma")], repr),
]
# An element of a list read changed changes nothing in the record.
decay = observable.LambdaDecayConfig()
decay.observables = [lambda_observable("Kept")]
decay.custom_wilson_groups = [group("Kept")]
decay.observables[0].canonical = "Changed"
decay.custom_wilson_groups[0].display_name = "Changed"
extra = [decay.observables[0].canonical, decay.custom_wilson_groups[0].display_name]
"""


def test_fields_read_from_records_are_copies_that_outlive_what_they_were_read_from(read_record_fields):
    rows, elements = read_record_fields(COPIED_FIELDS_SCRIPT)
    assert [row[0] for row in rows] == ["flha", "dependencies", "wilson_groups", "observables",
                                        "custom_wilson_groups", "id"]
    for field, shown, kept, now, last_assigned, outlived in rows:
        assert kept == shown, field
        assert now == last_assigned != shown, field
        assert outlived == shown, field
    assert elements == ["Kept", ""]
