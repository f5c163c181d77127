"""Lambda_b -> Lambda l l from Python on the shipped Standard-Model defaults
(the Detmold-Meinel form factors): the branching fraction within a band
around its published value, a muon bin reaching below 4 m_mu² computed over
its open part and averaged over its listed width with a warning, the
configuration record as Python sees it and its path to the decay. Each
script runs in a fresh interpreter: the parameter database is one per
process."""
import json
import pathlib
import textwrap

import pytest

import pytolvarin

observable = pytolvarin.observable
D = pytolvarin.common.Decays
REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

PRELUDE = f"""
import json
from pytolvarin import common, core, observable
QO = common.QCDOrder
core.TolvarinMaster().init({str(SM_CARD)!r})

def value_of(facade, name, bin):
    obs = common.BinnedObservableId(common.ObservableMapper.id_of(name), tuple(bin))
    facade.add_observable(obs, QO.NNLO)
    return facade.compute_observable(obs).value
"""


def run_json(run_python, body):
    proc = run_python(PRELUDE + textwrap.dedent(body))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1]), proc.stdout + proc.stderr


def test_branching_fraction_and_clipped_muon_bin(run_python):
    values, output = run_json(run_python, """
        facade = observable.ObservableInterface()
        values = [value_of(facade, "dG_dq2_CPA_Lambda_b__Lambda_mu_mu", (15.0, 20.0)),
                  value_of(facade, "dG_dq2_CPA_Lambda_b__Lambda_mu_mu", (0.0, 2.0)),
                  value_of(facade, "F_L_Lambda_b__Lambda_mu_mu", (0.0, 2.0)),
                  value_of(facade, "dG_dq2_CPA_Lambda_b__Lambda_tau_tau", (1.1, 6.0))]
        threaded = observable.LbLllConfig()
        threaded.n_threads = 4
        facade.set_decay_config(common.Decays.Lambda_b__Lambda_l_l, threaded)
        values.append(value_of(facade, "dG_dq2_CPA_Lambda_b__Lambda_mu_mu", (15.0, 20.0)))
        print(json.dumps(values))
    """)
    high, low_mu, fl_low_mu, tau_below, threaded = values
    # 0.76(7)e-7 GeV^-2 in [15, 20], Detmold, Meinel, arXiv:1602.01399.
    assert 0.5e-7 <= high <= 1.1e-7, high
    # 4 m_mu² + 1e-7 = 0.0446549 GeV²: the bin is integrated over [0.0446549, 2]
    # and averaged over its listed width.
    assert low_mu == low_mu and low_mu > 0.0, low_mu
    assert 0.0 < fl_low_mu < 1.0
    assert ("LbLll bin [ 0 , 2 ] reaches beyond the kinematic range [ 0.0446548 , 20.2853 ]: integrated over "
            "[ 0.0446549 , 2 ] and averaged over the listed width") in output
    # Wholly below 4 m_tau²: rate 0, named with its clipped range.
    assert tau_below == 0.0
    assert "Skipping invalid LbLll bin [ 1.1 , 6 ] clipped to [ 12.6" in output
    # The bins on four threads are the serial numbers.
    assert threaded == high


def test_record_defaults_enumerations_and_docstrings():
    config = observable.LbLllConfig()
    assert (config.ff_src, config.gen, config.n_threads) == (observable.LbL_FF_Src.DM, observable.LbLllConfig.Lepton.MU, 1)
    assert not isinstance(config, observable.DecayConfig)
    lepton = observable.LbLllConfig.Lepton
    assert [(m.name, m.value) for m in (lepton.E, lepton.MU, lepton.TAU)] == [("E", 0), ("MU", 1), ("TAU", 2)]
    assert lepton.__doc__ == "Lepton generation option for LbLllConfig."
    assert int(observable.LbL_FF_Src.DM) == 0 and observable.LbL_FF_Src(0) == observable.LbL_FF_Src.DM
    assert observable.LbL_FF_Src.__doc__ == (
        "\nSource of Lambda_b -> Lambda form factors used by LbLllConfig.\n\n"
        "Only the sources available in the current build are exposed.\n")
    assert observable.LbLllConfig.__doc__ == (
        "\nConfiguration for the Lambda_b -> Lambda l+ l- decay engine.\n\nAttributes:\n"
        "    ff_src: Source of Lambda_b -> Lambda form factors.\n"
        "    gen: Lepton generation.\n"
        "    n_threads: Number of worker threads requested by the decay implementation.\n")
    assert observable.LbLllConfig.__init__.__doc__.strip().endswith(
        "Create a Lambda_b -> Lambda l+ l- configuration with backend defaults.")
    assert observable.LbLllConfig.ff_src.__doc__ == "Lambda_b -> Lambda form-factor source."
    assert observable.LbLllConfig.gen.__doc__ == "Lepton generation."
    assert observable.LbLllConfig.n_threads.__doc__ == "Number of worker threads."
    for field, wrong in [("gen", 1), ("gen", observable.BKstarllConfig.Lepton.MU), ("ff_src", 0),
                         ("n_threads", -1), ("n_threads", 1.5)]:
        with pytest.raises(TypeError):
            setattr(config, field, wrong)
    config.n_threads = 0
    assert config.n_threads == 0


def test_set_decay_config_takes_the_record_for_its_decay_only():
    overloads = observable.ObservableInterface.set_decay_config.__doc__
    kll = overloads.index("Set the K -> l+ l- decay configuration.")
    lbl = overloads.index("Set the Lambda_b -> Lambda l+ l- decay configuration.")
    generic = overloads.index("Set a generic, empty decay configuration for a configurable decay.")
    assert kll < lbl < generic
    assert overloads.rfind("config: pytolvarin.observable.LbLllConfig)", 0, lbl) > kll
    pytolvarin.core.TolvarinMaster().init(str(SM_CARD))
    interface = observable.ObservableInterface()
    assert interface.set_decay_config(D.Lambda_b__Lambda_l_l, observable.LbLllConfig()) is interface
    for wrong in (observable.BKstarllConfig(), observable.DecayConfig()):
        with pytest.raises(RuntimeError, match="^bad any_cast: .* the decay Lambda_b__Lambda_l_l takes a LbLllConfig$"):
            interface.set_decay_config(D.Lambda_b__Lambda_l_l, wrong)
    with pytest.raises(RuntimeError, match="^bad any_cast: .* the decay B__Kstar_l_l takes a BKstarllConfig$"):
        interface.set_decay_config(D.B__Kstar_l_l, observable.LbLllConfig())
