"""The shipped example scripts, run as a new user runs them: each in a fresh
interpreter, from a scratch directory, with its arguments on sys.argv; none
may warn."""
import csv
import json
import math
import pathlib
import re

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"
# The inputs of the rare decays and the measurements the set-up writes from
# published fit files (git ignores them): without them every example fails.
SET_UP_WRITES = ["parameters_generated.json", "parameters_corr_generated.json",
                 "observables_generated.json", "observables_corr_generated.json"]


@pytest.fixture(scope="module", autouse=True)
def set_up_has_run():
    missing = [name for name in SET_UP_WRITES if not (REPO / "assets" / "default" / name).is_file()]
    if missing:
        pytest.fail(f"assets/default/{', '.join(missing)} missing: written by the set-up (scripts/setup.sh, "
                    "which scripts/build.sh and scripts/test.sh run); run it once in this checkout")


def run_example(run_python, tmp_path, name, *args, expected_warning=None):
    """stdout of examples/<name> run with `args`; fails on an error exit, on
    an error line of the library, and on any warning line but one holding
    `expected_warning`."""
    script = EXAMPLES / name
    done = run_python(f"import os, runpy, sys\n"
                      f"os.environ['TOLVARIN_CACHE_ROOT'] = {str(tmp_path / 'cache')!r}\n"
                      f"sys.argv = [{str(script)!r}, *{[str(a) for a in args]!r}]\n"
                      f"runpy.run_path({str(script)!r}, run_name='__main__')\n")
    text = done.stdout + done.stderr
    assert done.returncode == 0, text[-5000:]
    assert "[ERROR]" not in text, text[-5000:]
    warnings = [line for line in text.splitlines() if "[WARN]" in line]
    assert all(expected_warning and expected_warning in line for line in warnings), warnings
    return done.stdout


def table_rows(out, heading):
    """The lines of the table that follows the line starting with `heading`,
    up to the first blank line."""
    lines = out.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(heading))
    rows = []
    for line in lines[start + 2:]:
        if not line.strip():
            break
        rows.append(line)
    return rows


def test_quickstart_runs_without_a_warning(run_python, tmp_path):
    # A decay selected above the highest order it computes at warns; the
    # example selects each observable at its decay's own order.
    out = run_example(run_python, tmp_path, "quickstart.py", tmp_path / "export")
    assert "Observables at the Standard Model:" in out
    assert (tmp_path / "export" / "sm_database.yaml").is_file()


def shipped_measurement(experiment, key):
    """The central value and uncertainty a shipped file gives, typed values
    (observables.json) winning over the generated ones."""
    for name in ("observables.json", "observables_generated.json"):
        path = REPO / "assets" / "default" / name
        entries = json.loads(path.read_text())["FOBS"].get(experiment, {})
        if key in entries:
            entry = entries[key]
            return entry["central_value"], math.hypot(entry.get("stat_error", 0.0), entry.get("syst_error", 0.0))
    raise KeyError((experiment, key))


@pytest.fixture(scope="module")
def headline(tmp_path_factory, build_dir):
    from conftest import python_runner
    tmp = tmp_path_factory.mktemp("headline")
    return run_example(python_runner(build_dir, tmp), tmp, "headline_observables.py")


def test_the_main_job_shows_each_prediction_beside_the_shipped_measurements(headline):
    rows = table_rows(headline, "Standard Model (assets/input_files/sm.slha)")
    labels = [row[2:38].strip() for row in rows if row[2:38].strip()]
    assert labels[0] == "BR(Bs -> mu mu), untagged"
    # Five LHCb bins of each B0 -> K*0 mu mu observable, the rest once.
    assert len(labels) == 1 + 3 * 5 + 10
    # (row, experiment, FLHA key of the shipped entry, offset of the shown value)
    for row, experiment, key, offset in [
        ("BR(Bs -> mu mu), untagged", "DEFAULT", "531_15_0_0_0_0_0_0_2_13_-13", 0.0),
        ("BR(B -> Xs gamma)", "DEFAULT", "5_1_0_0_0_0_0_0_2_3_22", 0.0),
        ("R_K (B+ -> K+ mu mu / e e)", "LHCb", "521_9121_1_1_1_6_0_0_3_321_13_-13", 1.0),
        ("R_K (B+ -> K+ mu mu / e e)", "CMS", "521_9121_1_1_1_6_0_0_3_321_13_-13", 1.0),
    ]:
        value, error = shipped_measurement(experiment, key)
        shown = f"{value + offset:.3g} +- {error:.2g} ({experiment})"
        at = next(i for i, line in enumerate(rows) if line[2:38].strip() == row)
        # A row's further measurements follow on lines of their own.
        block = [rows[at]] + [line for line in rows[at + 1:at + 3] if not line[2:38].strip()]
        assert any(line.rstrip().endswith(shown) for line in block), (row, shown, block)
    # Observables without a shipped measurement say so.
    assert next(r for r in rows if r.startswith("  Delta M_s")).rstrip().endswith("-")


# The README quotes rows of the main job's output: each is a line the
# example prints as it stands.
def test_the_readme_quotes_the_main_job_as_it_prints(headline):
    readme = (REPO / "README.md").read_text()
    block = readme.split("(`examples/headline_observables.py`", 1)[1].split("```\n", 1)[1].split("```", 1)[0]
    quoted = [line for line in block.splitlines() if line.strip() and not line.strip().startswith("...")]
    assert len(quoted) > 10
    printed = set(headline.splitlines())
    assert [line for line in quoted if line not in printed] == []


def test_new_physics_in_c9_and_c10_moves_only_what_depends_on_them(headline):
    rows = table_rows(headline, "New physics in C9 and C10")
    # The last column: the ratio to the Standard Model ("x 0.726") for the
    # rates, the difference ("+0.130") for the other observables.
    change = {(row[2:38].strip(), row[39:51].strip()): float(row.split()[-1]) for row in rows}

    def moved(label, q2=""):
        return change[(label, q2)]
    # The radiative decays, mixing and b -> c tau nu do not read C9 or C10.
    for label in ("BR(B -> Xs gamma)", "BR(B0 -> K*0 gamma)", "Delta M_s [ps^-1]", "|epsilon_K|", "R(D)", "R(D*)"):
        assert moved(label) == 1.0, label
    # C9 and C10 are lepton-universal: the ratios of muons to electrons stay.
    assert abs(moved("R_K (B+ -> K+ mu mu / e e)", "[1.1, 6]")) < 5e-4
    assert abs(moved("R_K* (B0 -> K*0 mu mu / e e)", "[1.1, 6]")) < 5e-4
    # BR(Bs -> mu mu) is proportional to |C10|^2: C10_NP = +0.61 against a
    # Standard-Model C10 near -4.2 lowers it by about (1 - 0.61/4.2)^2 = 0.73.
    assert moved("BR(Bs -> mu mu), untagged") == pytest.approx((1 - 0.61 / 4.2) ** 2, abs=0.02)
    # C9_NP < 0 lowers the rate of B0 -> K*0 mu mu below the charmonium resonances.
    assert moved("dBR/dq2(B0 -> K*0 mu mu) [GeV^-2]", "[4, 6]") < 0.9
    assert "C9_NP  (FWCOEF 3051313_4133_0_1)  -0.610" in headline
    assert "C10_NP (FWCOEF 3051313_4137_0_1)  +0.610" in headline


# The shipped correlations of the B -> K* form-factor coefficients, published
# to three digits, are not positive semi-definite: a Monte Carlo over them
# (P'_5, the fit's theory covariance) says so, and samples the nearest valid
# ones.
NOT_POSITIVE_SEMI_DEFINITE = "are not positive semi-definite; the nearest valid ones are sampled instead"


@pytest.mark.long
def test_monte_carlo_uncertainties_show_their_progress(run_python, tmp_path):
    out = run_example(run_python, tmp_path, "mc_uncertainties.py", 200, expected_warning=NOT_POSITIVE_SEMI_DEFINITE)
    assert "[Monte-Carlo]" in out and "200/200 accepted" in out
    rows = table_rows(out, "Standard-Model predictions, 200 Monte Carlo draws")
    assert len(rows) == 9
    for row in rows:
        central, sigma, _, mean = row[30:].split()[:4]
        central, sigma, mean = float(central), float(sigma), float(mean)
        assert sigma > 0, row
        # The mean of the draws lies within the spread around the central value.
        assert abs(mean - central) < sigma, row


def test_the_charged_higgs_raises_b_to_xs_gamma_and_decouples(run_python, tmp_path):
    # Type II adds to C7 with the Standard Model's sign at every tan(beta),
    # so BR(B -> Xs gamma) lies above the Standard Model and falls back to it
    # as M_H+ grows (Misiak, Steinhauser 2017, arXiv:1702.04571).
    out = run_example(run_python, tmp_path, "thdm_scan.py", 300, 1000, 3000, 10000)
    lines = out.splitlines()
    at = next(i for i, line in enumerate(lines) if line.strip().startswith("M_H+ [GeV]"))
    rows = [line.split() for line in lines[at + 1:at + 5]]
    masses = [float(r[0]) for r in rows]
    xs_gamma = [float(r[2]) for r in rows]
    bs_mumu = [float(r[4]) for r in rows]
    assert masses == [300.0, 1000.0, 3000.0, 10000.0]
    assert all(r > 1.0 for r in xs_gamma)
    assert xs_gamma == sorted(xs_gamma, reverse=True)
    assert xs_gamma[-1] < 1.005
    # At tan(beta) = 3 the scalar exchanges barely reach Bs -> mu mu.
    assert all(abs(r - 1.0) < 0.03 for r in bs_mumu)


def test_sps1a_prints_its_susy_coefficients_and_observables_without_a_warning(run_python, tmp_path):
    # The second read of the card (switch_lha to the Standard Model) used to
    # warn that USQMIX had been declared twice.
    out = run_example(run_python, tmp_path, "sps1a_susy.py")
    coefficients = {line.split()[0]: [float(x) for x in line.split()[1:]] for line in out.splitlines()
                    if re.match(r"  C(7|8|9|10) ", line)}
    assert set(coefficients) == {"C7", "C8", "C9", "C10"}
    # The SUSY dipole contribution at LO is there, and of the Standard
    # Model's order of magnitude at most.
    sm_lo, susy_lo = coefficients["C7"][0], coefficients["C7"][1]
    assert susy_lo != 0.0 and abs(susy_lo) < abs(sm_lo)
    assert "Observables on SPS1a and in the Standard Model" in out


def point_in_polygon(x, y, polygon):
    inside = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


@pytest.mark.long
def test_the_fit_writes_contours_that_enclose_the_fitted_point(run_python, tmp_path):
    out = run_example(run_python, tmp_path, "fit_c9_c10.py", tmp_path / "fit",
                      expected_warning=NOT_POSITIVE_SEMI_DEFINITE)
    csv_path, png_path = tmp_path / "fit" / "fit_c9_c10_contours.csv", tmp_path / "fit" / "fit_c9_c10_contours.png"
    assert f"Picture:        {png_path}" in out
    assert png_path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    text = csv_path.read_text().splitlines()
    best = re.match(r"# best fit C9_NP = (\S+), C10_NP = (\S+)", text[0])
    x0, y0 = float(best.group(1)), float(best.group(2))
    contours = {}
    for row in csv.DictReader(text[2:]):
        contours.setdefault((float(row["sigma"]), int(row["path"])), []).append(
            (float(row["C9_NP"]), float(row["C10_NP"])))
        level = float(row["delta_nll"])
        # Delta(-ln L) of the two-parameter region with the coverage of
        # z Gaussian standard deviations: -ln(1 - erf(z / sqrt 2)).
        assert level == pytest.approx(-math.log(1 - math.erf(float(row["sigma"]) / math.sqrt(2))), rel=1e-9)
    assert {z for z, _ in contours} == {1.0, 2.0}
    for (z, _), polygon in contours.items():
        assert len(polygon) > 10
        assert point_in_polygon(x0, y0, polygon), z
    # The 2 sigma region holds the 1 sigma one.
    outer = contours[(2.0, 0)]
    assert all(point_in_polygon(x, y, outer) for x, y in contours[(1.0, 0)])


def test_a_python_decay_reproduces_the_built_in_b_to_tau_nu(run_python, tmp_path):
    # The Python observable writes the tree-level rate out again from the
    # database's inputs; on the Standard-Model card the built-in one is the
    # same expression times a ratio of coefficients equal to 1.
    out = run_example(run_python, tmp_path, "python_observable.py")
    ratio = float(re.search(r"ratio Python / built-in BR\(B\+ -> tau nu\) = (\S+)", out).group(1))
    assert ratio == pytest.approx(1.0, abs=1e-8)
    c10 = float(re.search(r"C10_at_mb_py\s+(\S+)", out).group(1))
    # C10 of the Standard Model, about -4.2 (no QCD running).
    assert -4.4 < c10 < -4.0
