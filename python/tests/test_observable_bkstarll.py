"""B -> K* l l from Python on the shipped Standard-Model defaults (form
factors BSZ LCSR + lattice, full form factors, QCD-factorisation power
corrections): each observable within a band around its published Standard-
Model value, the configuration record as Python sees it, and the decay's
configuration reaching its computation.

The bands are wide enough for the library's inputs and its blend of the low-
and high-q² forms, and narrow enough to catch a factor, a sign or a wrong
form-factor set. Each script runs in a fresh interpreter: the parameter
database is one per process."""
import pytest

from rare_decay_scripts import band_tests, run_json

# (observable, bin or None): (low, high, published value and source)
BANDS = {
    ("dBR_dq2_B0__K*0_mu_mu", (1.1, 6.0)): (3.0e-8, 6.0e-8, "4.7(7)e-8 GeV^-2, SM with the BSZ 2016 form factors"),
    ("dBR_dq2_B0__K*0_mu_mu", (15.0, 19.0)): (4.0e-8, 7.5e-8, "5.8(7)e-8 GeV^-2, same"),
    ("P'_5_B0__K*0_mu_mu", (4.0, 6.0)): (-0.90, -0.60, "-0.76(8), same; -0.82 Descotes-Genon et al. 2014"),
    ("q0_A_FB_B0__K*0_mu_mu", None): (3.4, 4.8, "4.0-4.4 GeV^2 in QCD factorisation"),
    ("R-1_B0__K*0_l_l", (1.1, 6.0)): (-0.02, 0.005, "R_K* = 1.00(1), Bordone, Isidori, Pattori 2016"),
}


band_values_of_module, test_within_the_band_of_its_published_value = band_tests(BANDS, "bkstarll")


def test_the_configuration_record_as_python_sees_it(build_dir):
    import sys

    sys.path.insert(0, str(build_dir / "python"))
    from pytolvarin import observable as ob

    cfg = ob.BKstarllConfig()
    assert (cfg.ff_src, cfg.ff_type, cfg.power_corr_impl, cfg.charge, cfg.gen, cfg.n_threads) == (
        ob.BV_FF_Src.BSZ_SR_LAT, ob.B_FF_Type.FULL, ob.BKstarllConfig.PowerCorrectionsImpl.BFS,
        ob.BKstarllConfig.BCharge.B_PLUS, ob.BKstarllConfig.Lepton.MU, 1)
    assert ob.BKstarllConfig.__init__.__doc__.splitlines()[-1].strip() == (
        "Create a B -> K* l+ l- configuration with backend defaults.")
    assert ob.B_FF_Type.__doc__ == ("\nChoice of form-factor scheme for exclusive B decays.\n\nMembers:\n\n"
                                    "  FULL : Use full form factors.\n\n  SOFT : Use soft form-factor approximation.\n")
    assert ob.B_FF_Type.__entries["FULL"][1] == "Use full form factors."
    assert ob.B_FF_Type.__entries["SOFT"][1] == "Use soft form-factor approximation."
    assert [m.name for m in ob.BV_FF_Src.__members__.values()] == [
        "BSZ_SR_LAT", "BSZ_SR", "GRvDV", "GKvD_SR_LAT", "GKvD_SR", "HLMW"]
    assert [int(m) for m in ob.BV_FF_Src.__members__.values()] == [0, 1, 2, 3, 4, 5]
    assert ob.BKstarllConfig.PowerCorrectionsImpl.__doc__ == "Power-correction model for BKstarllConfig."
    assert ob.BKstarllConfig.BCharge.__doc__ == "B charge option for BKstarllConfig."
    assert ob.BKstarllConfig.Lepton.__doc__ == "Lepton generation option for BKstarllConfig."
    doc = ob.BKstarllConfig.__doc__
    assert doc.startswith("\nConfiguration for the exclusive B -> K* l+ l- decay engine.\n\nAttributes:\n")
    assert "    power_corr_impl: Non-factorisable power-correction prescription.\n" in doc
    # Each field takes only its own enumeration, n_threads a non-negative int.
    with pytest.raises(TypeError):
        cfg.charge = ob.BDstarlnuConfig.BCharge.B_0
    with pytest.raises(TypeError):
        cfg.gen = 0
    with pytest.raises(TypeError):
        cfg.n_threads = -1
    cfg.n_threads = 3
    assert cfg.n_threads == 3


def test_the_configuration_reaches_the_decay(run_python):
    """A neutral-B configuration with electrons and HLMW form factors gives the
    neutral channel a different value than the defaults do; the record is
    copied at the call, so a later change of the Python object does not
    reach the decay."""
    values = run_json(run_python, """
        start()
        def br(configure):
            def afterwards(cfg):
                cfg.ff_src = observable.BV_FF_Src.BSZ_SR
            return configured_value(common.Decays.B__Kstar_l_l, observable.BKstarllConfig, configure,
                                    "dBR_dq2_B0__K*0_mu_mu", (1.1, 6.0), afterwards)
        def hlmw(cfg):
            cfg.ff_src = observable.BV_FF_Src.HLMW
        def threads(cfg):
            cfg.n_threads = 4
        print(json.dumps({"default": br(None), "hlmw": br(hlmw), "threads": br(threads)}))
    """)
    assert values["hlmw"] != values["default"]
    assert 2.0e-8 < values["hlmw"] < 8.0e-8
    # The threaded grid fill evaluates the same points up to rounding.
    assert values["threads"] == pytest.approx(values["default"], rel=1e-6)


def test_unshipped_power_corrections_fail_naming_the_missing_entry(run_python):
    """BCvDV and KMPW inputs are published in papers only and not shipped:
    selecting them fails at the load, naming the first entry missing."""
    messages = run_json(run_python, """
        start()
        out = {}
        for impl in ("BCvDV", "KMPW"):
            facade = observable.ObservableInterface()
            cfg = observable.BKstarllConfig()
            cfg.power_corr_impl = getattr(observable.BKstarllConfig.PowerCorrectionsImpl, impl)
            facade.set_decay_config(common.Decays.B__Kstar_l_l, cfg)
            try:
                value_of(facade, "dBR_dq2_B__K*_mu_mu", (1.1, 6.0))
                out[impl] = "computed"
            except Exception as e:
                out[impl] = str(e)
        print(json.dumps(out))
    """)
    assert messages["BCvDV"].startswith("Block B_Ks doesn't contain parameter 19_1_1_0 ")
    assert messages["KMPW"].startswith("Block B_Ks doesn't contain parameter 20_0 ")


def test_a_facade_of_two_leptons_computes_nothing_again_with_nothing_changed(run_python):
    """One facade holding the muons' and the electrons' rate of one channel:
    compute_all again with nothing changed gives the same values, which are
    those of a facade holding each lepton alone, and leaves the angular table
    as the first compute_all left it (the same file, not a new one written
    in its place), that of the lepton computed last."""
    values = run_json(run_python, """
        import os
        start()
        names = ["dBR_dq2_B0__K*0_mu_mu", "dBR_dq2_B0__K*0_e_e"]
        ids = [common.BinnedObservableId(common.ObservableMapper.id_of(n), (1.1, 6.0)) for n in names]
        both = observable.ObservableInterface()
        for i in ids:
            both.add_observable(i, QO.NNLO)
        def rates():
            computed = both.compute_all()
            return [v.value for n in names for v in computed[common.ObservableMapper.id_of(n)]]
        first = rates()
        written = os.stat("B_Ksll_J.csv")
        with open("B_Ksll_J.csv") as table:
            first_q2 = float(table.read().splitlines()[1].split(",")[0])
        again = [rates() for _ in range(3)]
        kept = os.stat("B_Ksll_J.csv")
        alone = [value_of(observable.ObservableInterface(), n, (1.1, 6.0)) for n in names]
        print(json.dumps({"first": first, "again": again, "alone": alone, "first_q2": first_q2,
                          "same_file": [written.st_ino, written.st_mtime_ns] == [kept.st_ino, kept.st_mtime_ns]}))
    """)
    assert all(v == values["first"] for v in values["again"])
    assert values["first"] == values["alone"]
    assert values["same_file"]
    # The table starts at 4 m_l² of one of the two leptons (PDG masses).
    assert values["first_q2"] in (pytest.approx(4 * 0.1056583755**2, rel=1e-5),
                                  pytest.approx(4 * 0.00051099895**2, rel=1e-5))
