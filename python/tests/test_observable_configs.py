"""The decay configurations of pytolvarin.observable: what a new object
holds, the nested enumerations, the docstrings, and the path of a
configuration through ObservableInterface.set_decay_config to the decay."""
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


def test_a_record_of_another_decay_is_a_bad_any_cast(interface):
    for decay, config in [(D.B__D_l_nu, observable.DecayConfig()), (D.B__D_l_nu, observable.BDstarlnuConfig()),
                          (D.K__l_l, observable.BDlnuConfig())]:
        with pytest.raises(RuntimeError, match="^bad any_cast$"):
            interface.set_decay_config(decay, config)
    # Decays without options take any record and ignore it.
    for decay in (D.K__pi_nu_nu, D.M0_Mix, D.B__l_l):
        assert interface.set_decay_config(decay, observable.DecayConfig()) is interface
        assert interface.set_decay_config(decay, observable.KllDecayConfig()) is interface
    for wrong in (None, 1, "B_0"):
        with pytest.raises(TypeError):
            interface.set_decay_config(D.K__l_l, wrong)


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
