"""B -> K l l from Python on the shipped Standard-Model defaults (form factors
GKvD LCSR + lattice, full form factors): the muon rate and the mu/e ratio
within a band around their published Standard-Model values, the
configuration record as Python sees it, the record reaching the decay, the
sources that are not shipped, and the ratio of equal lepton masses.

Each script runs in a fresh interpreter: the parameter database is one per
process."""
import json
import textwrap

import pytest

from rare_decay_scripts import PRELUDE, REPO, band_tests, run_json

# (observable, bin): (low, high, published value and source)
BANDS = {
    ("dBR_dq2_B+__K+_mu_mu", (1.1, 6.0)): (2.9e-8, 4.7e-8, "about 3.5(2)e-8 GeV^-2 with lattice + LCSR form factors"),
    ("R-1_B__K_l_l", (1.1, 6.0)): (-0.01, 0.01, "R_K = 1.00(1), Bordone, Isidori, Pattori 2016"),
}


band_values_of_module, test_within_the_band_of_its_published_value = band_tests(BANDS, "bkll")


def test_the_configuration_record_as_python_sees_it(build_dir):
    import sys

    sys.path.insert(0, str(build_dir / "python"))
    from pytolvarin import observable as ob

    cfg = ob.BKllConfig()
    assert (cfg.ff_src, cfg.ff_type, cfg.charge, cfg.gen, cfg.n_threads) == (
        ob.BP_FF_Src.GKvD_SR_LAT, ob.B_FF_Type.FULL, ob.BKllConfig.BCharge.B_PLUS, ob.BKllConfig.Lepton.MU, 1)
    assert isinstance(cfg, ob.DecayConfig)
    assert ob.BKllConfig.__init__.__doc__.splitlines()[-1].strip() == (
        "Create a B -> K l+ l- configuration with backend defaults.")
    assert ob.BP_FF_Src.__doc__ == "\nSource of B -> pseudoscalar form factors used by BKllConfig.\n"
    assert [(m.name, int(m)) for m in ob.BP_FF_Src.__members__.values()] == [
        ("AS", 0), ("GRvDV", 1), ("GKvD_SR_LAT", 2), ("GKvD_SR", 3), ("FLAG24", 4), ("HPQCD22", 5)]
    assert ob.BKllConfig.BCharge.__doc__ == "B charge option for BKllConfig."
    assert ob.BKllConfig.Lepton.__doc__ == "Lepton generation option for BKllConfig."
    assert [m.name for m in ob.BKllConfig.Lepton.__members__.values()] == ["E", "MU", "TAU"]
    assert ob.BKllConfig.__doc__ == (
        "\nConfiguration for the exclusive B -> K l+ l- decay engine.\n\nAttributes:\n"
        "    ff_src: Source of B -> K form factors.\n"
        "    ff_type: Full or soft form-factor treatment.\n"
        "    charge: B-meson charge convention.\n"
        "    gen: Lepton generation.\n"
        "    n_threads: Number of worker threads requested by the decay implementation.\n")
    assert ob.BKllConfig.ff_src.__doc__ == "B -> pseudoscalar form-factor source."
    # One enumeration per record: the B -> K* charge is another type.
    assert ob.BKllConfig.BCharge.B_0 != ob.BKstarllConfig.BCharge.B_0
    with pytest.raises(TypeError):
        cfg.charge = ob.BKstarllConfig.BCharge.B_0
    with pytest.raises(TypeError):
        cfg.ff_src = ob.BV_FF_Src.GKvD_SR_LAT
    with pytest.raises(TypeError):
        cfg.gen = 0
    with pytest.raises(TypeError):
        cfg.n_threads = -1
    cfg.charge = ob.BKllConfig.BCharge.B_0
    assert cfg.charge == ob.BKllConfig.BCharge.B_0


def test_the_configuration_reaches_the_decay(run_python):
    """A GRvDV configuration changes the neutral rate; the record is copied at
    the call; threads give the same value up to rounding of the grid nodes;
    the record of another decay is refused by the B -> K* decay, which then
    computes as before."""
    values = run_json(run_python, """
        start()
        def br(configure):
            def afterwards(cfg):
                cfg.ff_src = observable.BP_FF_Src.AS
            return configured_value(common.Decays.B__K_l_l, observable.BKllConfig, configure,
                                    "dBR_dq2_B0__K0_mu_mu", (1.1, 6.0), afterwards)
        def grvdv(cfg):
            cfg.ff_src = observable.BP_FF_Src.GRvDV
        def threads(cfg):
            cfg.n_threads = 4
        facade = observable.ObservableInterface()
        before = value_of(facade, "dBR_dq2_B0__K*0_mu_mu", (1.1, 6.0))
        try:
            facade.set_decay_config(common.Decays.B__Kstar_l_l, observable.BKllConfig())
            refused = "accepted"
        except RuntimeError as e:
            refused = str(e)
        after = value_of(facade, "dBR_dq2_B0__K*0_mu_mu", (1.1, 6.0))
        print(json.dumps({"default": br(None), "grvdv": br(grvdv), "threads": br(threads),
                          "refused": refused, "kstar": [before, after]}))
    """)
    assert values["grvdv"] != values["default"]
    assert 2.0e-8 < values["grvdv"] < 5.0e-8
    assert values["threads"] == pytest.approx(values["default"], rel=1e-9)
    assert "bad any_cast" in values["refused"]
    assert values["kstar"][0] == values["kstar"][1]


def test_unshipped_sources_fail_naming_the_missing_entry_and_the_shipped_ones(run_python):
    messages = run_json(run_python, """
        start()
        out = {}
        for source in ("AS", "FLAG24", "HPQCD22"):
            facade = observable.ObservableInterface()
            cfg = observable.BKllConfig()
            cfg.ff_src = getattr(observable.BP_FF_Src, source)
            facade.set_decay_config(common.Decays.B__K_l_l, cfg)
            try:
                value_of(facade, "dBR_dq2_B+__K+_mu_mu", (1.1, 6.0))
                out[source] = "computed"
            except Exception as e:
                out[source] = str(e)
        print(json.dumps(out))
    """)
    for source, first in (("AS", "1_0_1"), ("FLAG24", "5_0_1"), ("HPQCD22", "6_0_1")):
        assert messages[source] == (
            f"B -> K form factors of source {source} cannot be loaded from block B_K : it doesn't contain parameter "
            f"{first} ; the sources shipped with the default inputs are GRvDV, GKvD_SR_LAT and GKvD_SR")


def test_an_unshipped_source_is_logged_once_without_the_block(run_python):
    """The error names the missing entry, the source and the shipped ones in
    one line, logged once: not the database's listing of the whole block
    (some sixty lines) followed by the same listing inside the calculator's
    message."""
    proc = run_python(PRELUDE + textwrap.dedent("""
        start()
        facade = observable.ObservableInterface()
        cfg = observable.BKllConfig()
        cfg.ff_src = observable.BP_FF_Src.AS
        facade.set_decay_config(common.Decays.B__K_l_l, cfg)
        try:
            value_of(facade, "dBR_dq2_B+__K+_mu_mu", (1.1, 6.0))
        except RuntimeError:
            pass
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    output = proc.stdout + proc.stderr
    errors = [line for line in output.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1, errors
    assert errors[0].endswith("[ValueError] B -> K form factors of source AS cannot be loaded from block B_K : it "
                              "doesn't contain parameter 1_0_1 ; the sources shipped with the default inputs are "
                              "GRvDV, GKvD_SR_LAT and GKvD_SR"), errors[0]
    assert "Available keys" not in output


def test_an_electron_as_heavy_as_the_muon_gives_a_ratio_of_one(run_python, tmp_path):
    params = json.loads((REPO / "assets" / "default" / "parameters.json").read_text())
    m_mu = params["MASS"]["13"]["central_value"]
    user_sm = tmp_path / "sm.yaml"
    user_sm.write_text(f"MASS:\n  11:\n    central_value: {m_mu!r}\n")
    values = run_json(run_python, f"""
        start({str(user_sm)!r})
        facade = observable.ObservableInterface()
        print(json.dumps([value_of(facade, name, (1.1, 6.0)) for name in ("R-1_B__K_l_l", "R-1_B0__K0_l_l")]))
    """)
    assert values == [0.0, 0.0]
