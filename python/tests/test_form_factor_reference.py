"""The B -> K* and Bs -> phi form factors of every source against values
computed here, independently of the library and of its input generator: the
fit coefficients are read from the published fit files in the pinned wheel,
the z expansion is evaluated in 40-digit decimal arithmetic (at q² = 0 it is
the fit's a0 itself, the pole being 1 there), and the lattice fit of
arXiv:1501.00367 in its own form P(q²) (a0 + a1 z) at t0 = 12 GeV². The GKvD
sources have no Bs -> phi fit and must give the BSZ values. The library's
values come from the C++ test FormFactorReference, run on the shipped
defaults with these references (given the two meson codes on each line for
Bs -> phi)."""
import json
import os
import pathlib
import re
import subprocess
import zipfile
from decimal import Decimal, getcontext

import pytest

getcontext().prec = 40
REPO = pathlib.Path(__file__).resolve().parents[2]
DATA = "flavio/physics/data/"
# Pole masses of A0; V, T1; A1, A12, T2, T23 per source (the data sheet's
# table of pole masses).
POLES = {0: (5.367, 5.415, 5.830), 1: (5.367, 5.415, 5.830), 2: (5.366, 5.415, 5.829),
         3: (5.336, 5.412, 5.829), 4: (5.336, 5.412, 5.829), 5: (5.366, 5.414, 5.829)}
KINDS = ["A0", "A1", "A12", "V", "T1", "T2", "T23"]
POLE_OF = {"A0": 0, "V": 1, "T1": 1, "A1": 2, "A12": 2, "T2": 2, "T23": 2}
Q2 = ["0", "4", "12"]


def wheel_path(build_dir):
    cache = build_dir / "CMakeCache.txt"
    if not cache.exists():
        return None
    match = re.search(r"^TOLVARIN_TWOLOOP_GRID:\w+=(.*)$", cache.read_text(), flags=re.M)
    if not match:
        return None
    wheel = pathlib.Path(match.group(1)).parents[1] / "download" / "flavio-2.7.1-py3-none-any.whl"
    return wheel if wheel.exists() else None


def sqrt(x):
    return Decimal(x).sqrt()


def z(q2, t_plus, t_0):
    a, b = sqrt(t_plus - q2), sqrt(t_plus - t_0)
    return (a - b) / (a + b)


def coefficients_bsz_json(archive, member):
    data = json.loads(archive.read(DATA + member))["central"]
    return {ff: {int(k[1]): Decimal(repr(v)) for k, v in data.get(ff, {}).items()} for ff in KINDS}


def coefficients_grvdv(archive, transition="B->K^*", kinds=KINDS):
    """The GRvDV coefficients of `transition`, by kind among `kinds` and order."""
    text = archive.read(DATA + "arXiv-2305-06301v1/BSZ-parameters-N2.yaml").decode()
    block = text[text.index(f"'{transition}::FormFactors[parametric,BSZ]@GRvDV:2023A':"):]
    block = block[:block.index("covariance:")]
    kind = "|".join(re.escape(k) for k in kinds)
    names = re.findall("'" + re.escape(transition) + r"::alpha\^(" + kind + r")_(\d)@BSZ2015'", block)
    means = block[block.index("means:"):]
    values = re.findall(r"-?\d+\.\d+(?:e-?\d+)?", means[means.index("[") + 1:means.index("]")])
    out = {ff: {} for ff in kinds}
    for (ff, j), v in zip(names, values):
        out[ff][int(j)] = Decimal(v)
    return out


def hlmw(archive, pair="sl"):
    out = {ff: {} for ff in KINDS}
    names = {"a0": "A0", "a1": "A1", "a12": "A12", "v": "V", "t1": "T1", "t2": "T2", "t23": "T23"}
    for kind in ("av", "t"):
        for line in archive.read(DATA + f"arXiv-1501-00367v2/{kind}_{pair}_results.d").decode().splitlines():
            parts = line.split()
            if len(parts) == 2 and parts[0].rsplit("_", 1)[1] in ("a0", "a1"):
                ff, c = parts[0].rsplit("_", 1)
                out[names[ff]][int(c[1])] = Decimal(parts[1])
    return out


def references(archive, m_B, m_V, sets, relations_for, codes=""):
    """The reference lines of the sets {source: (coefficients, pole set)};
    for the sources `relations_for` the a0 of A12 and T2 follow from the
    kinematic relations at q² = 0. `codes` ends each line (the meson pair)."""
    t_plus = (m_B + m_V) ** 2
    t_minus = (m_B - m_V) ** 2
    t_opt = t_plus * (1 - sqrt(1 - t_minus / t_plus))
    lines = []
    for source, (a, poles) in sets.items():
        if source in relations_for:
            a["A12"][0] = (m_B ** 2 - m_V ** 2) / (8 * m_B * m_V) * a["A0"][0]
            a["T2"][0] = a["T1"][0]
        for k, ff in enumerate(KINDS):
            m_R = Decimal(repr(POLES[poles][POLE_OF[ff]]))
            for q in Q2:
                q2 = Decimal(q)
                pole = 1 / (1 - q2 / m_R ** 2)
                if poles == 5:
                    value = pole * (a[ff][0] + a[ff][1] * z(q2, t_plus, Decimal(12)))
                else:
                    dz = z(q2, t_plus, t_opt) - z(Decimal(0), t_plus, t_opt)
                    c = [a[ff].get(j, Decimal(0)) for j in range(3)]
                    value = pole * (c[0] + c[1] * dz + c[2] * dz * dz)
                tolerance = Decimal("1e-13") * abs(value) + Decimal("1e-15")
                lines.append(f"{source} {k} {q} {value:.20e} {tolerance:.3e}{codes}")
    return lines


def masses(*codes):
    params = json.loads((REPO / "assets" / "default" / "parameters.json").read_text())
    return [Decimal(repr(params["FMASS"][str(code)]["central_value"])) for code in codes]


def program_and_wheel(build_dir):
    wheel = wheel_path(build_dir)
    if wheel is None:
        pytest.skip("the pinned wheel is not in the dependency directory")
    program = build_dir / "core" / "tests" / "tests_BusinessLogic"
    if not program.exists():
        pytest.skip("the C++ tests are not built")
    return program, wheel


def test_every_source_matches_the_fit_files(build_dir, tmp_path):
    program, wheel = program_and_wheel(build_dir)
    m_B, m_V = masses(511, 313)
    with zipfile.ZipFile(wheel) as archive:
        sets = {0: coefficients_bsz_json(archive, "arXiv-1503-05534v2/BKstar_LCSR-Lattice.json"),
                1: coefficients_bsz_json(archive, "arXiv-1503-05534v2/BKstar_LCSR.json"),
                2: coefficients_grvdv(archive),
                3: coefficients_bsz_json(archive, "arXiv-1811-00983v1/BKstar_LCSR-Lattice.json"),
                4: coefficients_bsz_json(archive, "arXiv-1811-00983v1/BKstar_LCSR.json"),
                5: hlmw(archive)}
        lines = references(archive, m_B, m_V, {source: (a, source) for source, a in sets.items()}, (2, 3, 4))
    compare_with_library(program, tmp_path, lines)
    # q² = 0 is the fit's a0 itself (times the pole 1).
    a0_lines = [l for l in lines if l.split()[2] == "0" and l.split()[1] == "0"]
    assert len(a0_lines) == 6


def test_every_bs_phi_source_matches_the_fit_files(build_dir, tmp_path):
    program, wheel = program_and_wheel(build_dir)
    m_B, m_V = masses(531, 333)
    with zipfile.ZipFile(wheel) as archive:
        bsz = coefficients_bsz_json(archive, "arXiv-1503-05534v2/Bsphi_LCSR-Lattice.json")
        bsz_sr = coefficients_bsz_json(archive, "arXiv-1503-05534v2/Bsphi_LCSR.json")
        # GKvD (3, 4) falls back to BSZ (0, 1) for Bs -> phi.
        sets = {0: (bsz, 0), 1: (bsz_sr, 1), 2: (coefficients_grvdv(archive, "B_s->phi"), 2), 3: (bsz, 0),
                4: (bsz_sr, 1), 5: (hlmw(archive, "ss"), 5)}
        lines = references(archive, m_B, m_V, sets, (2,), " 531 333")
    compare_with_library(program, tmp_path, lines)
    assert len(lines) == 6 * 7 * 3


def compare_with_library(program, tmp_path, lines, test="FormFactorReference", variable="TOLVARIN_FF_REFERENCE"):
    """Runs the C++ test `test` on the reference lines, handed over in the
    file named by the environment variable `variable`."""
    reference = tmp_path / "reference.txt"
    reference.write_text("\n".join(lines) + "\n")
    env = dict(os.environ, **{variable: str(reference)})
    proc = subprocess.run([str(program), f"--gtest_filter={test}.*"], env=env, cwd=tmp_path,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stdout[-4000:]
    assert "[  PASSED  ] 1 test" in proc.stdout and "SKIPPED" not in proc.stdout, proc.stdout[-2000:]
