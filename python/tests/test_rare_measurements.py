"""The mapping of published measurements onto the FOBS block (set-up's
generator), on a small hand-made measurement file, and the shipped plus
generated FOBS files as the likelihood reads them."""
import json
import math
import pathlib
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))

import rare_measurements as rm  # noqa: E402

# Two publications of one experiment (the later replaces the earlier), a
# correlated group in the upper-triangle form, asymmetric errors, a ratio, a
# power of ten after the errors, a mapping-form entry the mapping ignores and
# fields indented by three spaces.
FIXTURE = """\
Old LHCb B->K*mumu 2015 S 4-6:
  experiment: LHCb
  inspire: Old:2015
  values:
    - name: <S5>(B0->K*mumu)
      q2min: 4
      q2max: 6
      value: -0.100 ± 0.100 ± 0.010

LHCb B->K*mumu 2020 S 4-6:
  experiment: LHCb
  inspire: New:2020
  values:
    - name: <S5>(B0->K*mumu)
      q2min: 4
      q2max: 6
      value: -0.439 +0.052-0.055 ± 0.013
    - name: <S4>(B0->K*mumu)  # a comment
      q2min: 4
      q2max: 6
      value: -0.145 +0.057-0.060 ± 0.004
    - name: <FL>(B0->K*mumu)
      q2min: 4
      q2max: 6
      value: 0.684 ± 0.035 ± 0.015
  correlation: [[1.00, 0.20, -0.10],
                [1.00, 0.30],
                [1.00]]

Some averages 2014:
  experiment: HFAG
  values:
    BR(B+->K*gamma): 42.1 ± 1.8 e-6

LHCb ratios 2022:
   experiment: LHCb (9 fb-1)
   inspire: Ratio:2022
   values:
     - name: <Rmue>(B+->Kll)
       q2min: 0.045
       q2max: 1.1
       value: 0.949 +0.042 -0.041 +0.022 -0.022
     - name: <P4p>(B0->K*mumu)
       q2min: 1.1
       q2max: 6
       value: -0.312 ± 0.115 ± 0.013 ± 0.020
     - name: <dBR/dq2>(Bs->phimumu)
       q2min: 1.1
       q2max: 6.0
       value: 2.88 ± 0.15 ± 0.05 ± 0.14 e-8
     - name: <S4>(Bs->phimumu)
       q2min: 1.0
       q2max: 6.0
       value: -0.19 + 0.14 - 0.13 ± 0.01
"""

S5 = "511_9535_4_0_0_6_0_0_3_313_13_-13"
S4 = "511_9534_4_0_0_6_0_0_3_313_13_-13"
FL = "511_931_4_0_0_6_0_0_3_313_13_-13"
RK = "521_9121_0_45_3_1_1_1_3_321_13_-13"
P4P = "511_9524_1_1_1_6_0_0_3_313_13_-13"
BS_BR = "531_1_1_1_1_6_0_0_3_333_13_-13"
BS_S4 = "531_9534_1_0_0_6_0_0_3_333_13_-13"


def mapped(shipped=None, text=FIXTURE):
    return rm.map_measurements(rm.read_measurements(text, "fixture.yml"), shipped)


@pytest.mark.parametrize("bound, parts", [
    (0.045, (0, 45, 3)), (1.1, (1, 1, 1)), (6, (6, 0, 0)), (6.0, (6, 0, 0)), (0, (0, 0, 0)),
    (18.9, (18, 9, 1)), (0.000784, (0, 784, 6)), (12.86, (12, 86, 2)),
])
def test_bin_bounds_are_encoded_as_integer_fraction_and_digits(bound, parts):
    assert rm.bound_parts(bound) == parts


@pytest.mark.parametrize("bound", [-1.0, float("nan"), "6", True])
def test_a_bound_that_is_not_a_non_negative_number_is_refused(bound):
    with pytest.raises(rm.MeasurementError, match="bin bound"):
        rm.bound_parts(bound)


def test_each_value_lands_under_its_identifier_with_the_errors_combined():
    values, _, superseded, skipped = mapped()
    lhcb = values["LHCb"]
    cases = {
        # identifier: (central, stat, syst), computed by hand from FIXTURE
        S5: (-0.439, 0.055, 0.013),                                   # larger side of +0.052-0.055
        S4: (0.145, 0.060, 0.004),                                    # negated: the library's sign
        FL: (0.684, 0.035, 0.015),
        RK: (-0.051, 0.042, 0.022),                                   # R - 1
        P4P: (0.624, 0.230, 2 * math.hypot(0.013, 0.020)),            # times -2: 2 S_4/sqrt(F_L F_T)
        BS_BR: (2.88e-8, 0.15e-8, math.hypot(0.05, 0.14) * 1e-8),     # syst and normalisation joined
        BS_S4: (0.19, 0.14, 0.01),                                    # negated as the B -> K* S_4
    }
    assert set(lhcb) == set(cases)
    for identifier, (central, stat, syst) in cases.items():
        record = lhcb[identifier]
        assert record["central_value"] == pytest.approx(central, rel=1e-12, abs=1e-15), identifier
        assert record["stat_error"] == pytest.approx(stat, rel=1e-12), identifier
        assert record["syst_error"] == pytest.approx(syst, rel=1e-12), identifier
    assert "HFAG" not in values, "a name without an observable here is not mapped"
    assert superseded == [("Old LHCb B->K*mumu 2015 S 4-6", "<S5>(B0->K*mumu)", "LHCb B->K*mumu 2020 S 4-6")]
    assert skipped == []


def test_the_published_correlations_follow_the_sign_conversions():
    _, correlations, _, _ = mapped()
    pairs = {frozenset((c["id_1"], c["id_2"])): c["stat_correlation"] for c in correlations["LHCb"]}
    assert pairs == {
        frozenset((S5, S4)): pytest.approx(-0.20),  # S_4 negated
        frozenset((S5, FL)): pytest.approx(-0.10),
        frozenset((S4, FL)): pytest.approx(-0.30),
    }


def test_typed_values_win_and_an_average_keeps_single_results_out():
    shipped = {"FOBS": {"DEFAULT": {S5: {"central_value": 1.0}}, "LHCb": {RK: {"central_value": 2.0}}}}
    values, correlations, _, _ = mapped(shipped)
    assert S5 not in values["LHCb"] and RK not in values["LHCb"]
    assert FL in values["LHCb"]
    assert all(S5 not in (c["id_1"], c["id_2"]) for c in correlations["LHCb"])


def test_a_bin_given_twice_in_one_publication_is_left_out_and_named():
    twice = FIXTURE.replace("    - name: <FL>(B0->K*mumu)\n      q2min: 4\n      q2max: 6\n      value: 0.684",
                            "    - name: <S4>(B0->K*mumu)\n      q2min: 4\n      q2max: 6\n      value: 0.684")
    values, correlations, _, skipped = mapped(text=twice)
    assert S4 not in values["LHCb"]
    assert skipped == ["line 10: LHCb B->K*mumu 2020 S 4-6: <S4>(B0->K*mumu) in the bin [4, 6] given twice"]
    assert correlations == {}, "S_5 is the only value of the group left"


def test_an_unreadable_value_names_its_line_and_entry():
    with pytest.raises(rm.MeasurementError, match="line 22: LHCb B->K\\*mumu 2020 S 4-6: <FL>.*errors"):
        mapped(text=FIXTURE.replace("value: 0.684 ± 0.035 ± 0.015", "value: 0.684 ± oops"))


def test_a_correlation_of_the_wrong_size_is_refused():
    with pytest.raises(rm.MeasurementError, match="correlation has 2 rows for 3 values"):
        mapped(text=FIXTURE.replace("                [1.00, 0.30],\n", ""))


def fobs_experiments(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f).get("FOBS", {})


def test_no_observable_has_both_an_average_and_single_results():
    """What the library reads: the shipped FOBS file and, when set-up has run,
    the generated one beside it."""
    files = [REPO / "assets/default/observables.json", REPO / "assets/default/observables_generated.json"]
    experiments = {}
    for path in files:
        if path.exists():
            for experiment, entries in fobs_experiments(path).items():
                for identifier in entries:
                    experiments.setdefault(identifier, set()).add(experiment)
    both = sorted(i for i, e in experiments.items() if "DEFAULT" in e and len(e) > 1)
    assert both == []


@pytest.mark.skipif(not (REPO / "assets/default/observables_corr_generated.json").exists(),
                    reason="scripts/setup.sh has not generated the measurements")
def test_every_generated_correlation_joins_two_stored_measurements_of_its_experiment():
    stored = {}
    for name in ("observables.json", "observables_generated.json"):
        for experiment, entries in fobs_experiments(REPO / "assets/default" / name).items():
            stored.setdefault(experiment, set()).update(entries)
    with open(REPO / "assets/default/observables_corr_generated.json", encoding="utf-8") as f:
        correlations = json.load(f)["correlations"]
    seen = set()
    for experiment, pairs in correlations.items():
        for pair in pairs:
            key = (experiment, frozenset((pair["id_1"], pair["id_2"])))
            assert key not in seen and len(key[1]) == 2, pair
            seen.add(key)
            assert {pair["id_1"], pair["id_2"]} <= stored.get(experiment, set()), (experiment, pair)
            assert isinstance(pair["stat_correlation"], float) and -1.0 <= pair["stat_correlation"] <= 1.0, pair


# Identifiers the generator writes, decoded by the library: the observable
# named by the sheet of published inputs and the bin of the measurement.
DECODED = {
    RK: ("R-1_B__K_l_l", (0.045, 1.1)),
    S4: ("S_4_B0__K*0_mu_mu", (4.0, 6.0)),
    P4P: ("P'_4_B0__K*0_mu_mu", (1.1, 6.0)),
    BS_BR: ("dBR_dq2_Bs__phi_mu_mu", (1.1, 6.0)),
    "5122_53_15_0_0_20_0_0_3_3122_13_-13": ("A_FB_lh_Lambda_b__Lambda_mu_mu", (15.0, 20.0)),
    "5_1_0_1_1_2_0_0_3_3_11_-11": ("BR_B__Xs_e_e", (0.1, 2.0)),
    "511_9512_0_784_6_0_257_3_3_313_11_-11": ("P_2_B0__K*0_e_e", (0.000784, 0.257)),
}


def test_the_library_decodes_the_generated_identifiers(build_dir):
    sys.path.insert(0, str(build_dir / "python"))
    from pytolvarin import common

    for text, (name, bin) in DECODED.items():
        binned = common.BinnedObservableId.from_flha(common.LhaID(text))
        assert common.ObservableMapper.id_of(name) == binned.s, text
        assert binned.p == pytest.approx(bin, rel=1e-15), text
        assert binned.flha().to_string() == text
    # Every identifier set-up wrote names an observable the library knows.
    generated = REPO / "assets/default/observables_generated.json"
    if generated.exists():
        for experiment, entries in fobs_experiments(generated).items():
            for text in entries:
                binned = common.BinnedObservableId.from_flha(common.LhaID(text))
                assert binned.flha().to_string() == text, (experiment, text)
                assert common.ObservableMapper.id_of(binned.s.name) == binned.s


# Standard-Model signs in the experiments' convention (sheet of published
# inputs, sign anchors), by observable and bin.
ANCHORS = {
    ("A_FB_B0__K*0_mu_mu", (1.1, 6.0)): +1, ("A_FB_B0__K*0_mu_mu", (15.0, 19.0)): +1,
    ("F_L_B0__K*0_mu_mu", (1.1, 6.0)): +1, ("P'_5_B0__K*0_mu_mu", (4.0, 6.0)): -1,
    ("S_5_B0__K*0_mu_mu", (4.0, 6.0)): -1, ("S_4_B0__K*0_mu_mu", (4.0, 6.0)): -1,
    ("P'_4_B0__K*0_mu_mu", (4.0, 6.0)): -1,
    ("F_L_Bs__phi_mu_mu", (1.0, 6.0)): +1, ("S_4_Bs__phi_mu_mu", (1.0, 6.0)): -1,
}
CODES = {"A_FB": 5, "F_L": 931, "P'_5": 9525, "S_5": 9535, "S_4": 9534, "P'_4": 9524}
PARENTS = {"B0__K*0": 511, "Bs__phi": 531}


def code_and_parent(name):
    kind, decay = name.split("_mu_mu")[0].rsplit("_B", 1)
    return CODES[kind], PARENTS["B" + decay]


def test_the_conversions_take_the_library_values_to_the_experiments_signs(run_python):
    """The library's Standard-Model values on the shipped defaults, divided by
    the conversion the generator applies to a measurement, have the sign the
    experiments' convention gives them; and P'_4 is twice S_4/sqrt(F_L F_T)
    there (bin averages, so only roughly), the factor the conversion uses."""
    cases = [[name, list(bin)] for name, bin in ANCHORS] + [["F_L_B0__K*0_mu_mu", [4.0, 6.0]],
                                                           ["S_4_B0__K*0_mu_mu", [1.0, 6.0]]]
    proc = run_python(f"""
import json
from pytolvarin import common, core, observable
core.TolvarinMaster().init({str(REPO / "assets/input_files/sm.slha")!r})
facade = observable.ObservableInterface()
values = {{}}
for name, bin in {cases!r}:
    obs = common.BinnedObservableId(common.ObservableMapper.id_of(name), tuple(bin))
    facade.add_observable(obs, common.QCDOrder.NNLO)
    values[name + str(bin)] = facade.compute_observable(obs).value
print(json.dumps(values))
""")
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    values = json.loads(proc.stdout.strip().splitlines()[-1])
    for (name, bin), sign in ANCHORS.items():
        code, parent = code_and_parent(name)
        factor = rm.SIGN_CONVERSIONS.get((parent, code), 1.0)
        assert math.copysign(1.0, values[name + str(list(bin))] / factor) == sign, (name, bin)
    # Bs -> phi and B -> K* share J_4 and the effective coefficients; their
    # form factors differ by SU(3) breaking of some 10-20 %, which S_4, a
    # ratio of form-factor products, feels only in part: the two S_4 in one
    # bin agree in sign, and in size within 40 %.
    s4_phi = values["S_4_Bs__phi_mu_mu[1.0, 6.0]"]
    s4_kstar = values["S_4_B0__K*0_mu_mu[1.0, 6.0]"]
    assert 0.6 < s4_phi / s4_kstar < 1.4, (s4_phi, s4_kstar)
    f_l = values["F_L_B0__K*0_mu_mu[4.0, 6.0]"]
    ratio = values["P'_4_B0__K*0_mu_mu[4.0, 6.0]"] / (values["S_4_B0__K*0_mu_mu[4.0, 6.0]"] / math.sqrt(f_l * (1 - f_l)))
    assert ratio == pytest.approx(abs(rm.SIGN_CONVERSIONS[(511, 9524)]), rel=0.05)


@pytest.mark.skipif(not (REPO / "assets/default/observables_generated.json").exists(),
                    reason="scripts/setup.sh has not generated the measurements")
def test_the_library_reads_the_generated_measurements_beside_the_typed_ones(run_python):
    """LHCb 2022 R_K = 0.949 +0.042-0.041 +0.022-0.022 in [1.1, 6] with the
    correlation 0.015 to [0.1, 1.1] (the published 4 x 4 matrix); CMS
    R_K = 0.78 typed; the isospin asymmetry of B -> K* gamma typed as 0.063(17)."""
    proc = run_python(f"""
import json
from pytolvarin import common, core
core.TolvarinMaster().init({str(REPO / "assets/input_files/sm.slha")!r})
obs = core.ParameterProvider(common.ParameterType.OBSERVABLE)
DT = common.DataType
rk = common.LhaID("521_9121_1_1_1_6_0_0_3_321_13_-13")
low = common.BinnedObservableId.from_flha(common.LhaID("521_9121_0_1_1_1_1_1_3_321_13_-13"))
central = common.BinnedObservableId.from_flha(rk)
corr = core.CorrelationProvider()
print(json.dumps({{
    "lhcb": [obs("FOBS_LHCb", rk, dt).real() for dt in (DT.VALUE, DT.STD_STAT, DT.STD_SYST)],
    "cms": obs("FOBS_CMS", rk, DT.VALUE).real(),
    "corr": corr("LHCb", low, central, core.CorrelationProvider.CorrelationType.STAT),
    "ia": [obs("FOBS_DEFAULT", common.LhaID(f"{{p}}_4_0_0_0_0_0_0_2_{{d}}_22"), DT.VALUE).real()
           for p, d in ((511, 313), (521, 323))],
}}))
""")
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    got = json.loads(proc.stdout.strip().splitlines()[-1])
    assert got["lhcb"] == pytest.approx([0.949 - 1, 0.042, 0.022], rel=1e-12)
    assert got["cms"] == pytest.approx(0.78 - 1, rel=1e-12)
    assert got["corr"] == pytest.approx(0.015, rel=1e-12)
    assert got["ia"] == pytest.approx([0.063, 0.063], rel=1e-12)
