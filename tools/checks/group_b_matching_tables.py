"""Writes the two tables of the Standard-Model group-B matching that
core/tests/PhysicalModel/StandardModelCoefficientsTest.cpp compares with:

- core/tests/PhysicalModel/data/group_b_matching_values.csv, every LO and
  NLO formula of C1 ... C10 (the NLO dipoles in their published effective
  combination) and the NNLO ones of C1 ... C6, at four points
  (StandardModelCoefficients.GroupBFormulasAgreeWithASecondTranscription);
- core/tests/PhysicalModel/data/sm_nnlo_brackets.csv, the factors of L_t and
  L_t^2 of the NNLO C7, C8 and C10, with the tolerance a double evaluation
  of each closed form earns (StandardModelCoefficients.NNLOBracketsAgreeWithASecondTranscription).

The formulas are written out again from their published form (the
functions of the matching from b_wilson_sm.py and loop_function_reference.py
beside this file) and evaluated with mpmath at 50 significant digits from
the decimal inputs, rounded to 20. The brackets' tolerance is 100 units in
the last place (2.2e-16) of the largest term of the closed form relative to
its sum, at least 1e-13, since a double evaluation loses the digits its
terms cancel near x = 1; the script checks that U1 + V1 and U2 + V2 equal
the summed grouping of the C10 brackets.

Run with mpmath (the set-up's environment, .deps/venv/bin/python, has it):
    python tools/checks/group_b_matching_tables.py           print the tables
    python tools/checks/group_b_matching_tables.py --write   rewrite them
    python tools/checks/group_b_matching_tables.py --check   compare with the
        committed files; exit 1 naming the first lines that differ
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from mpmath import mp, mpf, log, pi, polylog  # noqa: E402

import b_wilson_sm as sm  # noqa: E402
import loop_function_reference as lf  # noqa: E402
import regenerated  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parents[2] / "core/tests/PhysicalModel/data"
DIGITS = 50
poly = sm.poly  # coefficients from the highest power down

# ------------------------------------------------ the brackets of the NNLO logarithms


def terms_of(x):
    """Per bracket the terms of its closed form, which it is the sum of."""
    l, Lam, u = log(x), polylog(2, 1 - 1 / x), x - 1
    return {
        "R1": [poly([34400, 276644, -2668324, 1694437, -323354, 53077], x) / (2187 * u**5),
               poly([-26838, 25938, 627367, -331956, 16989, -460], x) / (729 * u**6) * l,
               poly([-592, -22, 12814, -6376, 512, 0], x) / (27 * u**5) * Lam],
        "R2": [poly([1186, -2705, -24791, -16099, 19229, -2740], x) / (162 * u**5),
               poly([-63, 532, 2089, -1118, 0, 0], x) / (9 * u**6) * l],
        "S1": [poly([109669, -1112675, 6239377, 8967623, 768722, -42796], x) / (11664 * u**5),
               poly([-15984, 152379, -1358060, -1201653, -74190, 9188], x) / (1944 * u**6) * l,
               poly([-148, 1052, -4811, -3520, -61, 0], x) / (18 * u**5) * Lam],
        "S2": [poly([1295, -7009, 29495, 64513, 17458, -2072], x) / (216 * u**5),
               poly([-139, -2938, -2683, 0, 0], x) / (12 * u**6) * l],
        "U1": [poly([-209, 1292, 69], x) / (18 * u**3), poly([50, -105, -521, 0], x) / (9 * u**4) * l,
               -poly([1, 47, 0], x) / (3 * u**3) * Lam],
        "U2": [poly([11, 61, 0], x) / (3 * u**3), poly([1, -96, -49, 0], x) / (6 * u**4) * l],
        "V1": [poly([475, -582, -1031, -4622, 0], x) / (36 * u**3),
               poly([-141, -25, 1578, 1468, 0], x) / (18 * u**4) * l,
               poly([-47, 95, 4, 188, 0], x) / (6 * u**3) * Lam],
        "V2": [poly([49, -72, -257, -440, 0], x) / (12 * u**3), poly([-4, 315, 49, 0], x) / (6 * u**4) * l],
    }


def summed_c10_brackets(x):
    """The coefficients of L_t and L_t^2 of the NNLO C10 as one sum, the
    grouping the published formula also gives."""
    l, Lam, u = log(x), polylog(2, 1 - 1 / x), x - 1
    first = (poly([475, -582, -1449, -2038, 138], x) / (36 * u**3) + poly([-47, 25, 456, 142, 0], x) / (6 * u**4) * l
             + poly([-47, 95, 2, 94, 0], x) / (6 * u**3) * Lam)
    second = poly([49, -72, -213, -196, 0], x) / (12 * u**3) + poly([-1, 73, 0, 0], x) / (2 * u**4) * l
    return first, second


BRACKET_XS = ["0.3", "0.5", "0.8", "1.5", "2", "3", "4", "4.6", "6", "10", "25"]
# A double's relative rounding, as the tolerances have always taken it.
ULP = mpf("2.2e-16")


def bracket_rows():
    mp.dps = DIGITS
    table = {}
    for x in BRACKET_XS:
        terms = terms_of(mpf(x))
        u1, u2 = sum(terms["U1"]) + sum(terms["V1"]), sum(terms["U2"]) + sum(terms["V2"])
        s1, s2 = summed_c10_brackets(mpf(x))
        if abs(u1 - s1) > mpf(10)**-45 * abs(s1) or abs(u2 - s2) > mpf(10)**-45 * abs(s2):
            raise SystemExit(f"the C10 brackets at x = {x} do not add up to their summed grouping")
        for name, parts in terms.items():
            value = sum(parts)
            tolerance = max(mpf("1e-13"), 100 * ULP * max(abs(t) for t in parts) / abs(value))
            table.setdefault(name, []).append((x, value, tolerance))
    for name, rows in table.items():
        for x, value, tolerance in rows:
            shown = mp.nstr(tolerance, 2, min_fixed=1, max_fixed=0, strip_zeros=False)
            yield f"{name},{x},{mp.nstr(value, 20)},{shown}"


# ------------------------------------------------ the formulas at four points

# x = x_t, L, m_t = m_t(mu_W), mu_W, s = sin^2 theta_W.
POINTS = [("4.38", "0.31", "168.3", "120.0", "0.2312"),
          ("3.1", "-0.42", "155.0", "64.0", "0.25"),
          ("6.2", "1.1", "200.0", "300.0", "0.22"),
          ("0.45", "0.0", "80.0", "80.0", "0.2312")]


def formulas(x, L, m_t, mu, s):
    """(coefficient, order, value) of every formula that reads a parameter."""
    Lt = log(mu**2 / m_t**2)
    PI2 = pi**2
    c4 = sm.E0(x) - mpf(7) / 9 + mpf(2) / 3 * L
    g1, e0 = sm.G1(x, Lt), sm.E0(x)
    yield "C1", "NLO", 15 + 6 * L
    yield "C1", "NNLO", mpf(7987) / 72 - sm.T(x) + 17 * PI2 / 3 + mpf(475) / 6 * L + 17 * L**2
    yield "C2", "NNLO", mpf(127) / 18 + 4 * PI2 / 3 + mpf(46) / 3 * L + 4 * L**2
    yield "C3", "NNLO", g1 - mpf(680) / 243 - 20 * PI2 / 81 - mpf(68) / 81 * L - mpf(20) / 27 * L**2
    yield "C4", "NLO", c4
    yield "C4", "NNLO", sm.E1(x, Lt) + mpf(950) / 243 + 10 * PI2 / 81 + mpf(124) / 27 * L + mpf(10) / 27 * L**2
    yield "C5", "NNLO", (-g1 / 10 + mpf(2) / 15 * e0 + mpf(68) / 243 + 2 * PI2 / 81 + mpf(14) / 81 * L
                         + mpf(2) / 27 * L**2)
    yield "C6", "NNLO", (-mpf(3) / 16 * g1 + e0 / 4 + mpf(85) / 162 + 5 * PI2 / 108 + mpf(35) / 108 * L
                         + mpf(5) / 36 * L**2)
    yield "C7", "LO", -sm.A0(x) / 2 - mpf(23) / 36
    # The published effective NLO dipoles: C7 - 4/9 C4, C8 - 1/6 C4.
    yield "C7", "NLO", -sm.A1(x, Lt) / 2 + mpf(713) / 243 + mpf(4) / 81 * L - mpf(4) / 9 * c4
    yield "C8", "LO", -sm.F0(x) / 2 - mpf(1) / 3
    yield "C8", "NLO", -sm.F1(x, Lt) / 2 + mpf(91) / 324 - mpf(4) / 27 * L - mpf(1) / 6 * c4
    yield "C9", "LO", (1 / (4 * s) + (1 - 4 * s) / s * lf.C0t(x) - lf.B0t(x) / s - lf.D0t(x) + mpf(38) / 27
                       - mpf(4) / 9 * L)
    yield "C9", "NLO", ((1 - 4 * s) / s * lf.C1t(x, Lt) - lf.B1t(x, Lt) / s - lf.D1t(x, Lt) + 1 / s + mpf(524) / 729
                        - 128 * PI2 / 243 - mpf(16) / 3 * L - mpf(128) / 81 * L**2)
    yield "C10", "LO", (lf.B0t(x) - lf.C0t(x) - mpf(1) / 4) / s
    yield "C10", "NLO", (lf.B1t(x, Lt) - lf.C1t(x, Lt)) / s - 1 / s


def value_rows():
    mp.dps = DIGITS
    for point in POINTS:
        for name, order, value in formulas(*(mpf(a) for a in point)):
            yield f"{name},{order},{','.join(point)},{mp.nstr(value, 20, strip_zeros=False)}"


BRACKETS_HEADER = """\
# The logarithm brackets of the NNLO matching of C7 (R1, R2: the factors of
# L_t and L_t^2), C8 (S1, S2) and C10 (U1, U2 with the W-box fits, V1, V2
# with the Z-penguin fits), as functions of x = x_t.
#
# Written by tools/checks/group_b_matching_tables.py, a second
# transcription of the closed forms in Python, typed with explicit powers
# and evaluated with mpmath at 50 significant digits, rounded to 20: change
# the script and run it again rather than editing this file. No value here
# was computed by the library. The same transcription confirms that U1 + V1
# and U2 + V2 equal the summed grouping of the C10 brackets to 1e-45.
#
# Tolerance (relative): 100 ulp (2.2e-16) of the largest term of the closed
# form relative to its sum, at least 1e-13, since a double evaluation loses
# the digits its terms cancel near x = 1.
bracket,x,value,tolerance
"""

VALUES_HEADER = """\
# The group-B matching formulas that read parameters, at LO and NLO, and
# those of C1 to C6 at NNLO, at four points: x = x_t (WPARAM_MATCH_SM
# (2, 1)), L (entry 3), m_t = m_t(mu_W) (entry 6), mu_W (EW_SCALE 1) and
# s = sin^2 theta_W (WPARAM_SI_SM 4); L_t = ln(mu_W^2/m_t^2). The entries
# are set apart from one another, so L is not the logarithm of mu_W/M_W
# here.
#
# Written by tools/checks/group_b_matching_tables.py, a second
# transcription of the formulas and of the one- and two-loop functions and
# T they call, evaluated with mpmath at 50 significant digits from the
# decimal inputs, rounded to 20: change the script and run it again rather
# than editing this file. No value here was computed by the library.
coefficient,order,x,L,m_t,mu_w,s,value
"""

TABLES = {"sm_nnlo_brackets.csv": (BRACKETS_HEADER, bracket_rows),
          "group_b_matching_values.csv": (VALUES_HEADER, value_rows)}


def main():
    arguments = sys.argv[1:]
    status = 0
    for name, (header, rows) in TABLES.items():
        text = header + "".join(row + "\n" for row in rows())
        path = DATA / name
        if "--write" in arguments:
            path.write_text(text, encoding="utf-8")
        elif "--check" in arguments:
            if not regenerated.matches(path, text, pathlib.Path(__file__).name):
                status = 1
        else:
            sys.stdout.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main())
