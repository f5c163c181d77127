"""The B -> K form factors of every generated source (GRvDV, GKvD LCSR +
lattice, GKvD LCSR) against values computed here, independently of the
library and of its input generator: the fit coefficients are read from the
published fit files in the pinned wheel and the series in z - z0 times the
pole is evaluated in 40-digit decimal arithmetic, with f0(0) = f+(0) fixing
the a0 of f0 that the files leave out. The library's values come from the C++
test BKFormFactorReference, run on the shipped defaults with these
references."""
import json
import zipfile
from decimal import Decimal, getcontext

from test_form_factor_reference import DATA, coefficients_grvdv, compare_with_library, program_and_wheel, sqrt, z
from test_form_factor_reference import masses as meson_masses

getcontext().prec = 40
# Poles of f+, f0, fT (the data sheet's table of pole masses).
POLES = (Decimal("5.415"), Decimal("5.630"), Decimal("5.415"))
KINDS = ["f+", "f0", "fT"]
Q2 = ["0", "4", "12"]


def gkvd(archive, member):
    data = json.loads(archive.read(DATA + member))["central"]
    return {ff: {int(k[1]): Decimal(repr(v)) for k, v in data[ff].items()} for ff in KINDS}


def references(archive, masses):
    sets = {1: coefficients_grvdv(archive, "B->K", KINDS),
            2: gkvd(archive, "arXiv-1811-00983v1/BK_LCSR-Lattice.json"),
            3: gkvd(archive, "arXiv-1811-00983v1/BK_LCSR.json")}
    lines = []
    for (B, K), (m_B, m_K) in masses.items():
        t_plus = (m_B + m_K) ** 2
        t_minus = (m_B - m_K) ** 2
        t_0 = t_plus * (1 - sqrt(1 - t_minus / t_plus))
        for source, a in sets.items():
            a["f0"][0] = a["f+"][0]
            for k, ff in enumerate(KINDS):
                for q in Q2:
                    q2 = Decimal(q)
                    dz = z(q2, t_plus, t_0) - z(Decimal(0), t_plus, t_0)
                    c = [a[ff].get(j, Decimal(0)) for j in range(3)]
                    value = (c[0] + c[1] * dz + c[2] * dz * dz) / (1 - q2 / POLES[k] ** 2)
                    tolerance = Decimal("1e-13") * abs(value) + Decimal("1e-15")
                    lines.append(f"{B} {K} {source} {k} {q} {value:.20e} {tolerance:.3e}")
    return lines


def test_every_generated_source_matches_the_fit_files(build_dir, tmp_path):
    program, wheel = program_and_wheel(build_dir)
    masses = {(B, K): tuple(meson_masses(B, K)) for B, K in ((521, 321), (511, 311))}
    with zipfile.ZipFile(wheel) as archive:
        lines = references(archive, masses)
    # q² = 0 of every kind is the fit's a0 (the pole is 1 there).
    assert sum(1 for line in lines if line.split()[4] == "0") == 2 * 3 * 3
    compare_with_library(program, tmp_path, lines, "BKFormFactorReference", "TOLVARIN_BK_FF_REFERENCE")
