"""The decay configurations of pytolvarin.observable: what a new object
holds, the nested enumerations, the docstrings, and the path of a
configuration through ObservableInterface.set_decay_config to the decay."""
import json
import pathlib

import pytest

import pytolvarin

common = pytolvarin.common
core = pytolvarin.core
observable = pytolvarin.observable
D = common.Decays
O = common.Observables
QO = common.QCDOrder

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"


@pytest.fixture(scope="module")
def interface():
    core.TolvarinMaster().init(str(SM_CARD))
    return observable.ObservableInterface()


def test_new_objects_hold_the_defaults_the_decays_start_with():
    assert observable.BDlnuConfig().charge == observable.BDlnuConfig.BCharge.B_PLUS
    assert observable.BDstarlnuConfig().charge == observable.BDstarlnuConfig.BCharge.B_PLUS
    kll = observable.KllDecayConfig()
    assert (kll.N_L_sign, kll.gen) == (1, 2)
    assert isinstance(observable.BDlnuConfig(), observable.DecayConfig)
    assert isinstance(observable.BDstarlnuConfig(), observable.DecayConfig)
    assert not isinstance(kll, observable.DecayConfig)


def test_nested_enumerations_are_scoped_per_class():
    b = observable.BDlnuConfig.BCharge
    bstar = observable.BDstarlnuConfig.BCharge
    assert [(m.name, m.value) for m in (b.B_0, b.B_PLUS)] == [("B_0", 0), ("B_PLUS", 1)]
    assert int(b.B_PLUS) == 1 and b(0) == b.B_0
    assert [10, 20][b.B_PLUS] == 20  # usable as an index
    assert b.B_0 != bstar.B_0  # members of different types
    assert not hasattr(observable.BDlnuConfig, "B_0")  # not copied into the class
    config = observable.BDlnuConfig()
    for wrong in (0, bstar.B_0, "B_0"):
        with pytest.raises(TypeError):
            config.charge = wrong
    assert config.charge == b.B_PLUS
    assert b.__doc__ == "B charge option for BDlnuConfig."
    assert bstar.__doc__ == "B charge option for BDstarlnuConfig."


def test_kll_fields_take_32_bit_integers_only():
    config = observable.KllDecayConfig()
    config.N_L_sign = -1
    config.gen = 3
    assert (config.N_L_sign, config.gen) == (-1, 3)
    for wrong in (2**31, -(2**31) - 1, 1.5, "2"):
        with pytest.raises(TypeError):
            config.gen = wrong
    assert config.gen == 3
    config.gen = -(2**31)
    assert config.gen == -(2**31)


def test_docstrings():
    assert observable.BDlnuConfig.__doc__ == (
        "\nConfiguration for the B -> D l nu decay engine.\n\nAttributes:\n"
        "    charge: B-meson charge convention used by the decay implementation.\n")
    assert observable.BDstarlnuConfig.__doc__.startswith("\nConfiguration for the B -> D* l nu decay engine.\n\n")
    assert observable.KllDecayConfig.__doc__.startswith(
        "\nConfiguration for the K_L,S -> l+ l- decay engine.\n\nAttributes:\n"
        "    N_L_sign: Sign convention for the K_L -> gamma gamma long-distance term.\n    gen: ")
    assert observable.DecayConfig.__doc__.startswith(
        "\nBase decay-configuration marker used by configurable decay implementations.\n\n")
    assert observable.DecayConfig.__init__.__doc__.strip().endswith("Create an empty base decay configuration.")
    assert observable.KllDecayConfig.gen.__doc__ == "Lepton-generation integer used by the backend."
    assert observable.BDlnuConfig.charge.__doc__ == "B-meson charge option."
    assert observable.KllDecayConfig.N_L_sign.__doc__ == "Sign convention for the long-distance K_L contribution."
    # The overloads in their registration order, each with its own sentence.
    overloads = observable.ObservableInterface.set_decay_config.__doc__
    sentences = ["Set the B -> D l nu decay configuration.", "Set the B -> D* l nu decay configuration.",
                 "Set the K -> l+ l- decay configuration.",
                 "Set a generic, empty decay configuration for a configurable decay."]
    positions = [overloads.index(sentence) for sentence in sentences]
    assert positions == sorted(positions)
    for kind, position in zip(["BDlnuConfig", "BDstarlnuConfig", "KllDecayConfig", "DecayConfig"], positions):
        assert overloads.rfind("config: pytolvarin.observable." + kind + ")", 0, position) > \
            max([p for p in positions if p < position] + [-1])


def test_set_decay_config_chains_and_reaches_its_decay(interface):
    b0 = observable.BDlnuConfig()
    b0.charge = observable.BDlnuConfig.BCharge.B_0
    assert interface.set_decay_config(D.B__D_l_nu, b0) is interface
    assert interface.set_decay_config(D.B__Dstar_l_nu, observable.BDstarlnuConfig()) is interface
    # Every observable computes with its own charge whatever is configured.
    interface.add_observable(O.R_D, QO.LO)
    with_b0 = interface.compute_observable(O.R_D)[0].value
    interface.set_decay_config(D.B__D_l_nu, observable.BDlnuConfig())
    assert interface.compute_observable(O.R_D)[0].value == with_b0


# (decay, record given, the class the decay takes): the refusal names the
# decay and the class it takes, after the library's own "bad any_cast".
WRONG_RECORDS = [
    (D.B__D_l_nu, "DecayConfig", "BDlnuConfig"),
    (D.B__D_l_nu, "BDstarlnuConfig", "BDlnuConfig"),
    (D.K__l_l, "BDlnuConfig", "KllDecayConfig"),
    (D.B__Xs_l_l, "BKstarGammaConfig", "BXsllConfig"),
    (D.B__Kstar_l_l, "BKllConfig", "BKstarllConfig"),
    (D.Lambda_b__Lambda_l_l, "BsPhiConfig", "LbLllConfig"),
]


@pytest.mark.parametrize("decay,given,taken", WRONG_RECORDS)
def test_a_record_of_another_decay_is_refused_naming_the_class_the_decay_takes(interface, decay, given, taken):
    with pytest.raises(RuntimeError) as refused:
        interface.set_decay_config(decay, getattr(observable, given)())
    assert str(refused.value) == (f"bad any_cast: set_decay_config(Decays.{decay.name}, {given}): "
                                  f"the decay {decay.name} takes a {taken}")


# A decay without options used to take any record and ignore it, so that a
# configuration meant for another decay was lost without a word.
@pytest.mark.parametrize("decay,given,configured", [
    (D.B__Xs_gamma, "BXsllConfig", "B__Xs_l_l"),
    (D.B__l_l, "KllDecayConfig", "K__l_l"),
    (D.M0_Mix, "BKstarGammaConfig", "B__Kstar_gamma"),
])
def test_a_record_given_to_a_decay_without_options_is_refused(interface, decay, given, configured):
    with pytest.raises(RuntimeError) as refused:
        interface.set_decay_config(decay, getattr(observable, given)())
    assert str(refused.value) == (f"set_decay_config(Decays.{decay.name}, {given}): the decay {decay.name} "
                                  f"takes no configuration; {given} configures {configured}")


def test_decays_without_options_take_the_empty_record_and_other_objects_are_type_errors(interface):
    for decay in (D.K__pi_nu_nu, D.M0_Mix, D.B__l_l, D.B__Xs_gamma):
        assert interface.set_decay_config(decay, observable.DecayConfig()) is interface
    for wrong in (None, 1, "B_0"):
        with pytest.raises(TypeError):
            interface.set_decay_config(D.K__l_l, wrong)


def test_a_refused_record_leaves_the_configuration_as_it_was(interface):
    interface.add_observable(O.BR_KS__MU_MU, QO.NNLO)
    electron = observable.KllDecayConfig()
    electron.gen = 1
    interface.set_decay_config(D.K__l_l, electron)
    before = interface.compute_observable(O.BR_KS__MU_MU)[0].value
    with pytest.raises(RuntimeError):
        interface.set_decay_config(D.K__l_l, observable.BDlnuConfig())
    assert interface.compute_observable(O.BR_KS__MU_MU)[0].value == before
    interface.set_decay_config(D.K__l_l, observable.KllDecayConfig())  # the module's interface back at muons


def test_kll_generation_is_checked_and_the_record_kept(interface):
    interface.add_observable(O.BR_KS__MU_MU, QO.NNLO)
    muon = interface.compute_observable(O.BR_KS__MU_MU)[0].value
    config = observable.KllDecayConfig()
    for gen in (0, 4, -3):
        config.gen = gen
        with pytest.raises(ValueError, match=f"^KllDecayConfig gen must be 1 [(]e[)], 2 [(]mu[)] or 3 [(]tau[)], "
                                             f"found {gen}$"):
            interface.set_decay_config(D.K__l_l, config)
    assert interface.compute_observable(O.BR_KS__MU_MU)[0].value == muon
    config.gen = 1
    interface.set_decay_config(D.K__l_l, config)
    electron = interface.compute_observable(O.BR_KS__MU_MU)[0].value
    assert electron != muon and electron > 0
    # A later change of the Python object does not reach the decay.
    config.gen = 2
    assert interface.compute_observable(O.BR_KS__MU_MU)[0].value == electron
    interface.set_decay_config(D.K__l_l, config)
    assert interface.compute_observable(O.BR_KS__MU_MU)[0].value == muon


# The configuration interface as a whole, typed from its published
# description: enumerations with their members, the classes with their bases,
# nested enumerations and fields in record order with the defaults.
MODULE_ENUMS = {
    "B_FF_Type": ["FULL", "SOFT"],
    "BP_FF_Src": ["AS", "GRvDV", "GKvD_SR_LAT", "GKvD_SR", "FLAG24", "HPQCD22"],
    "BV_FF_Src": ["BSZ_SR_LAT", "BSZ_SR", "GRvDV", "GKvD_SR_LAT", "GKvD_SR", "HLMW"],
    "LbL_FF_Src": ["DM"],
}
CHARGE, LEPTON, POWER = ["B_0", "B_PLUS"], ["E", "MU", "TAU"], ["BFS", "BCvDV", "KMPW"]
# class: (derives from DecayConfig, nested enumerations in creation order,
#         fields in record order with the defaults as names or ints)
CLASSES = {
    "DecayConfig": (True, {}, {}),
    "BDlnuConfig": (True, {"BCharge": CHARGE}, {"charge": "B_PLUS"}),
    "BDstarlnuConfig": (True, {"BCharge": CHARGE}, {"charge": "B_PLUS"}),
    # GKvD_SR_LAT: the AS fit is not shipped (assets/default/SOURCES.md).
    "BKllConfig": (True, {"BCharge": CHARGE, "Lepton": LEPTON},
                   {"ff_src": "GKvD_SR_LAT", "ff_type": "FULL", "charge": "B_PLUS", "gen": "MU", "n_threads": 1}),
    "BKstarllConfig": (True, {"PowerCorrectionsImpl": POWER, "BCharge": CHARGE, "Lepton": LEPTON},
                       {"ff_src": "BSZ_SR_LAT", "ff_type": "FULL", "power_corr_impl": "BFS", "charge": "B_PLUS",
                        "gen": "MU", "n_threads": 1}),
    "BKstarGammaConfig": (True, {"BCharge": CHARGE}, {"ff_src": "BSZ_SR_LAT", "charge": "B_PLUS"}),
    "BsPhiConfig": (False, {"Lepton": LEPTON}, {"ff_src": "BSZ_SR_LAT", "ff_type": "FULL", "gen": "MU", "n_threads": 1}),
    "BXsllConfig": (True, {"Lepton": LEPTON}, {"gen": "MU"}),
    "KllDecayConfig": (False, {}, {"N_L_sign": 1, "gen": 2}),
    "LbLllConfig": (False, {"Lepton": LEPTON}, {"ff_src": "DM", "gen": "MU", "n_threads": 1}),
}
OVERLOADS = [
    ("BDlnuConfig", "Set the B -> D l nu decay configuration."),
    ("BDstarlnuConfig", "Set the B -> D* l nu decay configuration."),
    ("BKllConfig", "Set the B -> K l+ l- decay configuration."),
    ("BKstarllConfig", "Set the B -> K* l+ l- decay configuration."),
    ("BKstarGammaConfig", "Set the B -> K* gamma decay configuration."),
    ("BsPhiConfig", "Set the Bs -> phi l+ l- decay configuration."),
    ("BXsllConfig", "Set the B -> X_s l+ l- decay configuration."),
    ("KllDecayConfig", "Set the K -> l+ l- decay configuration."),
    ("LbLllConfig", "Set the Lambda_b -> Lambda l+ l- decay configuration."),
    ("DecayConfig", "Set a generic, empty decay configuration for a configurable decay."),
]


def _value_name(value):
    return value if isinstance(value, int) else value.name


def test_the_whole_configuration_interface():
    # Four enumerations and ten classes, created in this order.
    created = [name for name in vars(observable) if name in MODULE_ENUMS or name in CLASSES]
    assert created == ["DecayConfig", *MODULE_ENUMS, *list(CLASSES)[1:]]
    for name, members in MODULE_ENUMS.items():
        enum = getattr(observable, name)
        assert [(enum(i).name, int(enum(i))) for i in range(len(members))] == list(zip(members, range(len(members))))
    for name, (is_decay_config, nested, fields) in CLASSES.items():
        cls = getattr(observable, name)
        assert issubclass(cls, observable.DecayConfig) == is_decay_config, name
        own = list(vars(cls))
        assert [k for k in own if k in nested] == list(nested), name
        assert [k for k in own if not k.startswith("_") and k not in nested] == list(fields), name
        for enum_name, members in nested.items():
            enum = getattr(cls, enum_name)
            assert [getattr(enum, m).value for m in members] == list(range(len(members))), (name, enum_name)
        config = cls()
        assert {field: _value_name(getattr(config, field)) for field in fields} == fields, name
        assert cls.__init__.__doc__ is not None
    # Ten overloads in registration order, each naming its class.
    doc = observable.ObservableInterface.set_decay_config.__doc__
    for number, (cls, sentence) in enumerate(OVERLOADS, start=1):
        head = f"{number}. set_decay_config(self: pytolvarin.observable.ObservableInterface, " \
               f"decay: pytolvarin.common.Decays, config: pytolvarin.observable.{cls}) -> " \
               f"pytolvarin.observable.ObservableInterface\n\n{sentence}"
        assert head in doc, head
    assert f"{len(OVERLOADS) + 1}. set_decay_config" not in doc


# Every nested enumeration is a type of its own: a member of the same name
# from another class, or its int, is refused and the field keeps its value.
@pytest.mark.parametrize("enum_name,field", [("BCharge", "charge"), ("Lepton", "gen")])
def test_nested_members_are_refused_across_classes(enum_name, field):
    holders = [name for name, (_, nested, _) in CLASSES.items() if enum_name in nested]
    assert len(holders) == 5
    for target in holders:
        config = getattr(observable, target)()
        before = getattr(config, field)
        for source in holders:
            member = getattr(getattr(getattr(observable, source), enum_name), before.name)
            if source == target:
                setattr(config, field, member)
                continue
            with pytest.raises(TypeError):
                setattr(config, field, member)
        with pytest.raises(TypeError):
            setattr(config, field, int(before))
        assert getattr(config, field) == before


# A decay that was never configured computes as with a new object of its
# class: the record defaults are the decays' starting configurations.
STARTS = [
    ("BDlnuConfig", "B__D_l_nu", "R_D", None),
    ("BDstarlnuConfig", "B__Dstar_l_nu", "R_DSTAR", None),
    ("BKllConfig", "B__K_l_l", "DBR_DQ2_B__K_MU_MU", (1.0, 6.0)),
    ("BKstarllConfig", "B__Kstar_l_l", "DBR_DQ2_B__KSTAR_MU_MU", (1.0, 6.0)),
    ("BKstarGammaConfig", "B__Kstar_gamma", "BR_B__KSTAR_GAMMA", None),
    ("BsPhiConfig", "Bs__phi_l_l", "DBR_DQ2_BS__PHI_MU_MU", (1.0, 6.0)),
    ("BXsllConfig", "B__Xs_l_l", "BR_B__Xs_mu_mu", (1.0, 6.0)),
    ("KllDecayConfig", "K__l_l", "BR_KS__MU_MU", None),
    ("LbLllConfig", "Lambda_b__Lambda_l_l", "DBR_DQ2_LAMBDA_B__LAMBDA_MU_MU", (15.0, 20.0)),
]


def test_new_objects_compute_as_the_decays_start(run_python):
    proc = run_python(f"""
import json
from pytolvarin import common, core, observable
core.TolvarinMaster().init({str(SM_CARD)!r})
result = {{}}
for cls, decay, name, bin in {STARTS!r}:
    facade = observable.ObservableInterface()
    obs = getattr(common.Observables, name)
    if bin is not None:
        obs = common.BinnedObservableId(common.ObservableMapper.to_id(obs), bin)
    facade.add_observable(obs, common.QCDOrder.NNLO)
    value = lambda: (facade.compute_observable(obs).value if bin is not None
                     else facade.compute_observable(obs)[0].value)
    start = value()
    facade.set_decay_config(getattr(common.Decays, decay), getattr(observable, cls)())
    result[cls] = [start, value()]
print(json.dumps(result))
""")
    assert proc.returncode == 0, proc.stderr[-3000:]
    values = json.loads(proc.stdout.strip().splitlines()[-1])
    assert list(values) == [cls for cls, *_ in STARTS]
    for cls, (start, configured) in values.items():
        assert start == configured and start == start, (cls, start, configured)
