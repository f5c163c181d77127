"""The Bs -> phi form factors of every source against values computed here,
independently of the library and of its input generator: the fit
coefficients are read from the published fit files in the pinned wheel
(q² = 0 is the fit's a0 itself), the z expansion is evaluated in 40-digit
decimal arithmetic at 4 and 12 GeV², and the lattice fit of arXiv:1501.00367
in its own form P(q²) (a0 + a1 z) at t0 = 12 GeV². The GKvD sources have no
Bs -> phi fit and must give the BSZ values. The library's values come from
the C++ test FormFactorReference, given the two meson codes on each line."""
import json
import pathlib
import zipfile
from decimal import Decimal

import pytest

from test_form_factor_reference import (KINDS, POLE_OF, POLES, coefficients_bsz_json, coefficients_grvdv,
                                        compare_with_library, hlmw, sqrt, wheel_path, z)

REPO = pathlib.Path(__file__).resolve().parents[2]
Q2 = ["0", "4", "12"]


def references(archive, m_B, m_V):
    t_plus = (m_B + m_V) ** 2
    t_minus = (m_B - m_V) ** 2
    t_opt = t_plus * (1 - sqrt(1 - t_minus / t_plus))
    bsz = coefficients_bsz_json(archive, "arXiv-1503-05534v2/Bsphi_LCSR-Lattice.json")
    bsz_sr = coefficients_bsz_json(archive, "arXiv-1503-05534v2/Bsphi_LCSR.json")
    # GKvD (3, 4) falls back to BSZ (0, 1) for Bs -> phi.
    sets = {0: (bsz, 0), 1: (bsz_sr, 1), 2: (coefficients_grvdv(archive, "B_s->phi"), 2), 3: (bsz, 0), 4: (bsz_sr, 1),
            5: (hlmw(archive, "ss"), 5)}
    lines = []
    for source, (a, poles) in sets.items():
        if source == 2:  # a0 of A12 and T2 from the kinematic relations at q² = 0
            a["A12"][0] = (m_B ** 2 - m_V ** 2) / (8 * m_B * m_V) * a["A0"][0]
            a["T2"][0] = a["T1"][0]
        for k, ff in enumerate(KINDS):
            m_R = Decimal(repr(POLES[poles][POLE_OF[ff]]))
            for q in Q2:
                q2 = Decimal(q)
                pole = 1 / (1 - q2 / m_R ** 2)
                if poles == 5:
                    value = pole * (a[ff][0] + a[ff][1] * z(q2, t_plus, Decimal(12)))
                elif q == "0":
                    value = a[ff][0]
                else:
                    dz = z(q2, t_plus, t_opt) - z(Decimal(0), t_plus, t_opt)
                    c = [a[ff].get(j, Decimal(0)) for j in range(3)]
                    value = pole * (c[0] + c[1] * dz + c[2] * dz * dz)
                tolerance = Decimal("1e-13") * abs(value) + Decimal("1e-15")
                lines.append(f"{source} {k} {q} {value:.20e} {tolerance:.3e} 531 333")
    return lines


def test_every_bs_phi_source_matches_the_fit_files(build_dir, tmp_path):
    wheel = wheel_path(build_dir)
    if wheel is None:
        pytest.skip("the pinned wheel is not in the dependency directory")
    program = build_dir / "core" / "tests" / "tests_BusinessLogic"
    if not program.exists():
        pytest.skip("the C++ tests are not built")
    params = json.loads((REPO / "assets" / "default" / "parameters.json").read_text())
    m_B = Decimal(repr(params["FMASS"]["531"]["central_value"]))
    m_V = Decimal(repr(params["FMASS"]["333"]["central_value"]))
    with zipfile.ZipFile(wheel) as archive:
        lines = references(archive, m_B, m_V)
    compare_with_library(program, tmp_path, lines)
    assert len(lines) == 6 * 7 * 3
