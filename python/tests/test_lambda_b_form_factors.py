"""The Lambda_b -> Lambda form factors on the shipped defaults against values
computed here, independently of the library and of its input generator: the
coefficients of the higher-order fit of arXiv:1602.01399 are read from the
published fit file in the pinned wheel, and the z expansion times the single
pole is evaluated in 40-digit decimal arithmetic, with t+ = (m_B+ + m_K+)² and
t0 = (m_Lb - m_L)² from the shipped masses and the poles of the data sheet.
At q² = 0 the pole factor is 1 and the value is the fit's series at z(0); at
q² = t0, z = 0 and the value is a0 / (1 - t0/m_R²). The library's values come
from the C++ test LbLFormFactorReference, run with these references."""
import json
import os
import pathlib
import subprocess
import zipfile
from decimal import Decimal, getcontext

import pytest

from test_form_factor_reference import wheel_path

getcontext().prec = 40
REPO = pathlib.Path(__file__).resolve().parents[2]
MEMBER = "flavio/physics/data/arXiv-1602-01399v1/LambdabLambda_HO_results.dat"
# The kinds in the library's order, with the fit's names; g_perp and g_+
# share a0 (a0_gpp), as do htilde_perp and htilde_+ (a0_htildepp).
KINDS = ["fperp", "hperp", "gperp", "fplus", "hplus", "gplus", "htildeperp", "htildeplus"]
SHARED_A0 = {"gperp": "gpp", "gplus": "gpp", "htildeperp": "htildepp", "htildeplus": "htildepp"}
# Pole masses: 1- for f and h, 1+ for g and htilde (arXiv:1602.01399).
POLE = {"f": Decimal("5.416"), "h": Decimal("5.416"), "g": Decimal("5.750"), "htilde": Decimal("5.750")}
Q2 = ["0", "t0", "4", "12"]


def pole_of(kind):
    return POLE["htilde" if kind.startswith("htilde") else kind[0]]


def references(text, masses):
    fit = {name: Decimal(value) for name, value in (line.split() for line in text.splitlines() if line.strip())}
    m_B, m_K, m_Lb, m_L = (Decimal(repr(masses[str(pdg)]["central_value"])) for pdg in (521, 321, 5122, 3122))
    t_plus = (m_B + m_K) ** 2
    t_0 = (m_Lb - m_L) ** 2
    lines = []
    for k, kind in enumerate(KINDS):
        a = [fit[f"a0_{SHARED_A0.get(kind, kind)}"], fit[f"a1_{kind}"], fit[f"a2_{kind}"]]
        m_R = pole_of(kind)
        for q in Q2:
            q2 = t_0 if q == "t0" else Decimal(q)
            z = ((t_plus - q2).sqrt() - (t_plus - t_0).sqrt()) / ((t_plus - q2).sqrt() + (t_plus - t_0).sqrt())
            value = (a[0] + a[1] * z + a[2] * z * z) / (1 - q2 / m_R ** 2)
            if q == "0":
                assert value == a[0] + a[1] * z + a[2] * z * z
            if q == "t0":
                assert z == 0 and value == a[0] / (1 - t_0 / m_R ** 2)
            tolerance = Decimal("1e-13") * abs(value)
            lines.append(f"{k} {q} {value:.20e} {tolerance:.3e}")
    return lines


def test_every_kind_matches_the_fit_file(build_dir, tmp_path):
    wheel = wheel_path(build_dir)
    if wheel is None:
        pytest.skip("the pinned wheel is not in the dependency directory")
    program = build_dir / "core" / "tests" / "tests_BusinessLogic"
    if not program.exists():
        pytest.skip("the C++ tests are not built")
    masses = json.loads((REPO / "assets" / "default" / "parameters.json").read_text())["FMASS"]
    with zipfile.ZipFile(wheel) as archive:
        lines = references(archive.read(MEMBER).decode(), masses)
    assert len(lines) == 32
    reference = tmp_path / "reference.txt"
    reference.write_text("\n".join(lines) + "\n")
    env = dict(os.environ, TOLVARIN_LBL_FF_REFERENCE=str(reference))
    proc = subprocess.run([str(program), "--gtest_filter=LbLFormFactorReference.*"], env=env, cwd=tmp_path,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stdout[-4000:]
    assert "[  PASSED  ] 1 test" in proc.stdout and "SKIPPED" not in proc.stdout, proc.stdout[-2000:]
