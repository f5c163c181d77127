"""Bs -> phi l l from Python on the shipped Standard-Model defaults (form
factors BSZ LCSR + lattice, full form factors, QCD-factorisation
corrections, time integration over Bs mixing): the branching ratio within a
band around its published Standard-Model value, the configuration record as
Python sees it, and the decay's configuration reaching its computation.

Each script runs in a fresh interpreter: the parameter database is one per
process."""
import pytest

from rare_decay_scripts import run_json


def test_the_branching_ratio_and_the_configuration_reaching_the_decay(run_python):
    """The band 3.5-7.0e-8 GeV^-2 holds the SM value with the BSZ 2016 form
    factors, about 5.3(5)e-8, with room for the library's inputs. HLMW form
    factors change the value; the record is copied at the call, so a later
    change of the Python object does not reach the decay; threads fill the
    same grid up to rounding."""
    values = run_json(run_python, """
        start()
        def br(configure):
            def afterwards(cfg):
                cfg.ff_src = observable.BV_FF_Src.BSZ_SR
            return configured_value(common.Decays.Bs__phi_l_l, observable.BsPhiConfig, configure,
                                    "dBR_dq2_Bs__phi_mu_mu", (1.1, 6.0), afterwards)
        def hlmw(cfg):
            cfg.ff_src = observable.BV_FF_Src.HLMW
        def threads(cfg):
            cfg.n_threads = 4
        print(json.dumps({"default": br(None), "hlmw": br(hlmw), "threads": br(threads)}))
    """)
    assert 3.5e-8 <= values["default"] <= 7.0e-8, values["default"]
    assert values["hlmw"] != values["default"]
    assert 2.0e-8 < values["hlmw"] < 9.0e-8
    assert values["threads"] == pytest.approx(values["default"], rel=1e-6)


def test_the_configuration_record_as_python_sees_it(build_dir):
    import sys

    sys.path.insert(0, str(build_dir / "python"))
    from pytolvarin import common
    from pytolvarin import observable as ob

    cfg = ob.BsPhiConfig()
    assert (cfg.ff_src, cfg.ff_type, cfg.gen, cfg.n_threads) == (
        ob.BV_FF_Src.BSZ_SR_LAT, ob.B_FF_Type.FULL, ob.BsPhiConfig.Lepton.MU, 1)
    assert not isinstance(cfg, ob.DecayConfig)
    assert ob.BsPhiConfig.__doc__ == (
        "\nConfiguration for the exclusive Bs -> phi l+ l- decay engine.\n\nAttributes:\n"
        "    ff_src: Source of Bs -> phi form factors.\n"
        "    ff_type: Full or soft form-factor treatment.\n"
        "    gen: Lepton generation.\n"
        "    n_threads: Number of worker threads requested by the decay implementation.\n")
    assert ob.BsPhiConfig.__init__.__doc__.splitlines()[-1].strip() == (
        "Create a Bs -> phi l+ l- configuration with backend defaults.")
    assert ob.BsPhiConfig.Lepton.__doc__ == "Lepton generation option for BsPhiConfig."
    assert [(m.name, int(m)) for m in ob.BsPhiConfig.Lepton.__members__.values()] == [
        ("E", 0), ("MU", 1), ("TAU", 2)]
    assert ob.BsPhiConfig.Lepton.E != ob.BKstarllConfig.Lepton.E
    props = {name: getattr(ob.BsPhiConfig, name).__doc__ for name in ("ff_src", "ff_type", "gen", "n_threads")}
    assert props == {"ff_src": "Bs -> phi form-factor source.", "ff_type": "Form-factor treatment, full or soft.",
                     "gen": "Lepton generation.", "n_threads": "Number of worker threads."}
    with pytest.raises(TypeError):
        cfg.gen = ob.BKstarllConfig.Lepton.E
    with pytest.raises(TypeError):
        cfg.gen = 0
    with pytest.raises(TypeError):
        cfg.n_threads = -1
    cfg.gen = ob.BsPhiConfig.Lepton.TAU
    assert cfg.gen == ob.BsPhiConfig.Lepton.TAU
    # The sixth overload of set_decay_config, after B -> K* and before K -> l l.
    docs = ob.ObservableInterface.set_decay_config.__doc__
    bkstar = docs.index("Set the B -> K* l+ l- decay configuration.")
    bsphi = docs.index("Set the Bs -> phi l+ l- decay configuration.")
    kll = docs.index("Set the K -> l+ l- decay configuration.")
    assert bkstar < bsphi < kll
    assert "config: pytolvarin.observable.BsPhiConfig" in docs
    assert common.Decays.Bs__phi_l_l is not None
