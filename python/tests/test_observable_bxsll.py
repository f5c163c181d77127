"""B -> Xs l l from Python: the branching ratio of the low-q² bin on the
shipped Standard-Model defaults within a band around its published value,
the configuration record as Python sees it, and its path to the decay."""
import json
import pathlib
import textwrap

import pytest

import pytolvarin

common = pytolvarin.common
core = pytolvarin.core
observable = pytolvarin.observable
D = common.Decays
QO = common.QCDOrder

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"


def test_low_bin_branching_ratio_is_within_the_band_of_its_published_value(run_python):
    # SM 1.62(9)e-6 for q² in [1, 6] GeV², Huber, Hurth, Lunghi,
    # arXiv:1503.04849. The band allows for the library's inputs (1S mass,
    # the unfitted region corrections) and catches a factor or a sign.
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core, observable
        core.TolvarinMaster().init({str(SM_CARD)!r})
        facade = observable.ObservableInterface()
        values = {{}}
        for name in ("BR_B__Xs_mu_mu", "BR_B__Xs_e_e", "A_FB_B__Xs_mu_mu"):
            obs = common.BinnedObservableId(common.ObservableMapper.id_of(name), (1.0, 6.0))
            facade.add_observable(obs, common.QCDOrder.NNLO)
            values[name] = facade.compute_observable(obs).value
        print(json.dumps(values))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    values = json.loads(proc.stdout.strip().splitlines()[-1])
    assert 1.3e-6 <= values["BR_B__Xs_mu_mu"] <= 2.0e-6, values
    assert 1.3e-6 <= values["BR_B__Xs_e_e"] <= 2.1e-6, values
    # Unnormalised: divided by the rate, |A_FB| of [1, 6] is a few per cent.
    assert abs(values["A_FB_B__Xs_mu_mu"] / values["BR_B__Xs_mu_mu"]) < 0.1, values


def test_the_record_holds_the_decays_starting_lepton():
    config = observable.BXsllConfig()
    lepton = observable.BXsllConfig.Lepton
    assert config.gen == lepton.MU
    assert isinstance(config, observable.DecayConfig)
    assert [(m.name, m.value) for m in (lepton.E, lepton.MU, lepton.TAU)] == [("E", 0), ("MU", 1), ("TAU", 2)]
    assert lepton.__doc__ == "Lepton generation option for BXsllConfig."
    assert not hasattr(observable.BXsllConfig, "TAU")
    for wrong in (2, observable.BKstarllConfig.Lepton.TAU, "TAU"):
        with pytest.raises(TypeError):
            config.gen = wrong
    assert config.gen == lepton.MU
    assert observable.BXsllConfig.__doc__ == (
        "\nConfiguration for the inclusive B -> X_s l+ l- decay engine.\n\nAttributes:\n    gen: Lepton generation.\n")
    assert observable.BXsllConfig.gen.__doc__ == "Lepton generation."
    assert observable.BXsllConfig.__init__.__doc__.strip().endswith(
        "Create a B -> X_s l+ l- configuration with backend defaults.")


def test_its_overload_comes_between_those_of_the_exclusive_and_the_kaon_decays():
    overloads = observable.ObservableInterface.set_decay_config.__doc__
    sentences = ["Set the B -> K* l+ l- decay configuration.", "Set the B -> X_s l+ l- decay configuration.",
                 "Set the K -> l+ l- decay configuration."]
    positions = [overloads.index(sentence) for sentence in sentences]
    assert positions == sorted(positions)
    assert overloads.rfind("config: pytolvarin.observable.BXsllConfig)", 0, positions[1]) > positions[0]


def test_the_record_reaches_the_decay_and_each_observable_takes_its_own_lepton():
    core.TolvarinMaster().init(str(SM_CARD))
    interface = observable.ObservableInterface()
    obs = common.BinnedObservableId(common.ObservableMapper.id_of("BR_B__Xs_mu_mu"), (1.0, 6.0))
    interface.add_observable(obs, QO.NNLO)
    muon = interface.compute_observable(obs).value
    tau = observable.BXsllConfig()
    tau.gen = observable.BXsllConfig.Lepton.TAU
    assert interface.set_decay_config(D.B__Xs_l_l, tau) is interface
    assert interface.compute_observable(obs).value == muon
    for wrong in ("DecayConfig", "BKstarllConfig"):
        with pytest.raises(RuntimeError, match=f"^bad any_cast: set_decay_config[(]Decays.B__Xs_l_l, {wrong}[)]: "
                                               "the decay B__Xs_l_l takes a BXsllConfig$"):
            interface.set_decay_config(D.B__Xs_l_l, getattr(observable, wrong)())
    with pytest.raises(RuntimeError, match="^bad any_cast: .* the decay B__Kstar_l_l takes a BKstarllConfig$"):
        interface.set_decay_config(D.B__Kstar_l_l, tau)
    # A decay without options refuses it too, rather than dropping it unread.
    with pytest.raises(RuntimeError, match="the decay B__l_l takes no configuration; BXsllConfig configures "
                                           "B__Xs_l_l$"):
        interface.set_decay_config(D.B__l_l, tau)


# From a facade: a bin asked for is computed alone, and the bins of an
# observable removed are forgotten with it, so that the next selection
# computes its own bins only; a tau bin below the threshold 4 m_tau^2 is
# warned about once however often it is computed, with the reason.
def test_removed_bins_are_forgotten_and_an_invalid_bin_is_warned_about_once(run_python):
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core, observable
        core.TolvarinMaster().init({str(SM_CARD)!r})
        facade = observable.ObservableInterface()
        mu = common.ObservableMapper.id_of("BR_B__Xs_mu_mu")
        tau = common.ObservableMapper.id_of("BR_B__Xs_tau_tau")
        for bin in [(1.0, 2.0), (2.0, 4.3), (4.3, 6.0), (14.2, 22.0)]:
            facade.add_observable(common.BinnedObservableId(mu, bin), common.QCDOrder.NNLO)
        held = [v.bin for v in facade.compute_all()[mu]]
        facade.remove_observable(mu)
        facade.add_observable(common.BinnedObservableId(tau, (1.0, 6.0)), common.QCDOrder.NNLO)
        facade.add_observable(common.BinnedObservableId(tau, (15.0, 22.0)), common.QCDOrder.NNLO)
        after = {{str(k): [[v.bin, v.value] for v in vs] for k, vs in facade.compute_all().items()}}
        for _ in range(3):
            facade.compute_observable(common.BinnedObservableId(tau, (1.0, 6.0)))
        facade.compute_all()
        print(json.dumps([held, after]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    held, after = json.loads(proc.stdout.strip().splitlines()[-1])
    assert held == [[1.0, 2.0], [2.0, 4.3], [4.3, 6.0], [14.2, 22.0]]
    ((name, values),) = after.items()
    assert name == "BR_B__Xs_tau_tau"
    assert [bin for bin, _ in values] == [[1.0, 6.0], [15.0, 22.0]]
    assert values[0][1] is None or values[0][1] != values[0][1]  # NaN
    assert values[1][1] > 0.0
    warnings = [line for line in proc.stdout.splitlines() if "Skipping invalid BXsll bin" in line]
    assert len(warnings) == 1, warnings
    assert "(below the dilepton threshold 4 m_l² = " in warnings[0], warnings[0]
