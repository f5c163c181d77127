#!/usr/bin/env python3
"""Taylor coefficients c_k of sum_k c_k (y - 1)^k, k = 0 ... 47, of the
y-dependent parts of the charged-Higgs loop functions, the table
kSeriesCoefficients of
core/src/PhysicalModel/domain/LoopFunctions/ChargedHiggsSeriesTable.cpp.

Each closed form (written out below as in ChargedHiggsParts.cpp) is expanded
in v = y - 1 with exact rational arithmetic, 72 orders: ln y = ln(1 + v) and
Li2(1 - 1/y) = sum_n (-1)^n H_(n+1) v^(n+1)/(n+1) termwise. Every negative
power of v must cancel exactly (checked); the coefficients are then rounded
once to double. mpmath checks the result: the rounded coefficients summed at
60 digits against the closed forms at 60 digits on 40 points of
|y - 1| <= 0.4, and c_0 against the closed forms at y = 1 + 1e-40 (400 digits).

    charged_higgs_series.py           compare with the committed table and run the checks
    charged_higgs_series.py --print   print the table's rows
"""
import sys
from fractions import Fraction as Q

from common import REPO, block, report, require_mpmath

TABLE = REPO / "core/src/PhysicalModel/domain/LoopFunctions/ChargedHiggsSeriesTable.cpp"
ORDERS = 72
TERMS = 48

# One term: factor * y^power * polynomial(y) * kind / v^v_power, the
# polynomial's coefficients from the highest power down; kind is 1, l = ln y,
# l2 = ln^2 y or Li = Li2(1 - 1/y).
PARTS = {
    "F7_1": [(Q(1, 24), 1, [-8, -5, 7], "1", 3), (Q(1, 4), 2, [3, -2], "l", 4)],
    "F7_2": [(Q(1, 12), 1, [-5, 3], "1", 2), (Q(1, 6), 1, [3, -2], "l", 3)],
    "F8_1": [(Q(1, 8), 1, [-1, 5, 2], "1", 3), (Q(-3, 4), 2, [1], "l", 4)],
    "F8_2": [(Q(1, 4), 1, [-1, 3], "1", 2), (Q(-1, 2), 1, [1], "l", 3)],
    "G7H_uu": [(Q(2, 81), 1, [21, -192, -174, 251, -50], "l", 5), (Q(2, 9), 2, [3, 23, -14], "l2", 5),
               (Q(2, 9), 2, [8, -37, 18], "Li", 4), (Q(2, 9 * 108), 1, [-1202, 7569, -5436, 797], "1", 4)],
    "G7H_ud": [(Q(8, 9), 1, [-2, 12, -1, -3], "l", 4), (Q(4, 9), 1, [-3, -14, 8], "l2", 4),
               (Q(16, 9), 1, [-2, 7, -3], "Li", 3), (Q(12, 9), 1, [2, -13, 7], "1", 3)],
    "Delta7H_uu": [(Q(2, 54), 1, [-14, 135, -18, -31], "1", 4), (Q(2, 9), 2, [-3, -23, 14], "l", 5)],
    "Delta7H_ud": [(Q(2, 9), 1, [8, -47, 21], "1", 3), (Q(4, 9), 1, [3, 14, -8], "l", 4)],
    "G8H_uu": [(Q(1, 216), 1, [42, 318, 1353, 817, -226], "l", 5), (Q(1, 6), 2, [13, -17, 30], "Li", 4),
               (Q(-1, 6), 2, [17, 31], "l2", 5), (Q(1, 1296), 1, [-4451, 7650, -18153, 1130], "1", 4)],
    "G8H_ud": [(Q(1, 12), 1, [-14, 12, -187, -3], "l", 4), (Q(1, 3), 1, [17, 19], "l2", 4),
               (Q(1, 6), 1, [-17, 25, -36], "Li", 3), (Q(1, 8), 1, [29, -44, 143], "1", 3)],
    "Delta8H_uu": [(Q(1, 36), 1, [-7, 18, -261, -38], "1", 4), (Q(1, 6), 2, [17, 31], "l", 5)],
    "Delta8H_ud": [(Q(1, 6), 1, [7, -16, 81], "1", 3), (Q(-1, 3), 1, [17, 19], "l", 4)],
    "EH": [(Q(1, 36), 1, [7, -29, 16], "1", 3), (Q(1, 6), 1, [3, -2], "l", 4)],
    "G4H": [(Q(1, 108), 1, [1030, -2763, -15, 980], "l", 5), (Q(1, 54), 1, [515, -906, 99, 182], "Li", 4),
            (Q(1, 1944), 1, [-29467, 68142, -6717, -18134], "1", 4)],
    "Delta4H": [(Q(-1, 324), 1, [133, -108, 4023, -2320], "1", 4), (Q(-1, 54), 1, [-375, -95, 182], "l", 5)],
    "G3H": [(Q(1, 81), 1, [30, -66, -56], "l", 4), (Q(1, 27), 1, [10, 0, 30, -20], "Li", 4),
            (Q(1, 81), 1, [6, -187, 213], "1", 3)],
    "Delta3H": [(Q(-1, 81), 1, [-35, 145, -80], "1", 3), (Q(-1, 27), 1, [-30, 20], "l", 4)],
    "C9llH0": [(Q(1, 8), 1, [1], "1", 1), (Q(-1, 8), 1, [1], "l", 2)],
    "D9H0": [(Q(1, 18), 1, [-3, 0, 6, -4], "l", 4), (Q(1, 108), 1, [47, -79, 38], "1", 3)],
    "C9llH1_0": [(Q(1, 24), -1, [-24, 88, 0, 0], "l", 3), (Q(1, 8), -1, [-8, 16, 0, 0], "Li", 2),
                 (Q(1, 24), -1, [32, -96, 0, 0], "1", 2)],
    "C9llH1_L": [(Q(1, 8), -1, [8, -24, 0, 0], "1", 2), (Q(2), 1, [1], "l", 3)],
    "D9H1_0": [(Q(1, 81), 1, [596, -672, 64, 204], "l", 5), (Q(1, 81), 1, [380, -528, 72, 128], "Li", 4),
               (Q(1, 729), 1, [-6175, 9138, -3927, -764], "1", 4)],
    "D9H1_L": [(Q(1, 81), 1, [432, -456, 40, 128], "l", 5), (Q(1, 243), 1, [-352, -972, 1944, -1052], "1", 4)],
    "C7H2_P1": [(Q(2, 27), 1, [63, -397, -970, 440], "l", 5), (Q(1, 27), 1, [284, -1435, 4304, -1425], "1", 4)],
    "C7H2_P2": [(Q(2, 81), 1, [-1266, 7642, -21467, 8179], "l", 5),
                (Q(1, 81), 1, [3790, -22511, 53614, -21069], "1", 4),
                (Q(-8, 27), 1, [139, -612, 1103, -342], "Li", 4)],
    "C7H2_P3": [(Q(1, 162), 1, [-518, 3665, -17397, 3767, 1843], "1", 5),
                (Q(1, 27), 2, [-63, 532, 2089, -1118], "l", 6)],
    "C7H2_P4": [(Q(-1, 2187), 1, [67930, -470095, 1358478, -700243, 54970], "1", 5),
                (Q(1, 729), 1, [10422, -84390, 322801, -146588, 1435], "l", 6),
                (Q(2, 27), 2, [260, -1515, 3757, -1446], "Li", 5)],
    "C8H2_Q1": [(Q(1, 36), 1, [259, -947, -251, -5973], "1", 4), (Q(1, 18), 1, [139, 2134, 1183], "l", 5)],
    "C8H2_Q2": [(Q(1, 54), 1, [-1887, 7115, 2519, 19901], "l", 5),
                (Q(1, 27), 1, [1463, -5794, 5543, -15036], "1", 4),
                (Q(1, 18), 1, [-629, 2178, -1729, 2196], "Li", 4)],
    "C8H2_Q3": [(Q(1, 216), 1, [-259, 1117, 2925, 28411, 2366], "1", 5),
                (Q(-1, 36), 2, [139, 2938, 2683], "l", 6)],
    "C8H2_Q4": [(Q(1, 1944), 1, [51948, -233781, 48634, -698693, 2452], "l", 6),
                (Q(-1, 11664), 1, [522347, -2423255, 2706021, -5930609, 148856], "1", 5),
                (Q(1, 18), 2, [481, -1950, 1523, -2550], "Li", 5)],
}


def mul(a, b):
    out = [Q(0)] * ORDERS
    for i, x in enumerate(a):
        if x:
            for j in range(ORDERS - i):
                out[i + j] += x * b[j]
    return out


def power_of_y(p):
    """(1 + v)^p as a series in v, p a small integer of either sign."""
    series = [Q(0)] * ORDERS
    if p >= 0:
        coefficient = Q(1)
        for k in range(min(p, ORDERS - 1) + 1):
            series[k] = coefficient
            coefficient = coefficient * (p - k) / (k + 1)
        return series
    inverse = [Q((-1) ** k) for k in range(ORDERS)]
    series[0] = Q(1)
    for _ in range(-p):
        series = mul(series, inverse)
    return series


def polynomial(descending):
    """A polynomial in y, coefficients from the highest power down, in v."""
    series = [Q(0)] * ORDERS
    for power, c in enumerate(reversed(descending)):
        if c:
            series = [s + c * t for s, t in zip(series, power_of_y(power))]
    return series


LOG = [Q(0)] + [Q((-1) ** (n + 1), n) for n in range(1, ORDERS)]
HARMONIC = [Q(0)]
for _n in range(1, ORDERS + 1):
    HARMONIC.append(HARMONIC[-1] + Q(1, _n))
KINDS = {
    "1": [Q(1)] + [Q(0)] * (ORDERS - 1),
    "l": LOG,
    "l2": mul(LOG, LOG),
    "Li": [Q(0)] + [Q((-1) ** n) * HARMONIC[n + 1] / (n + 1) for n in range(ORDERS - 1)],
}


def coefficients(name):
    """c_0 ... c_(TERMS - 1) of a part, exact; exits if a negative power of v
    is left over."""
    # combined[k + MAX_POLE] is the coefficient of v^k, k from -MAX_POLE on.
    combined = [Q(0)] * (ORDERS + MAX_POLE)
    for factor, y_power, descending, kind, v_power in PARTS[name]:
        series = mul(mul(polynomial(descending), power_of_y(y_power)), KINDS[kind])
        for k, c in enumerate(series):
            combined[k - v_power + MAX_POLE] += factor * c
    poles = combined[:MAX_POLE]
    if any(poles):
        sys.exit(f"{name}: the negative powers of v do not cancel: {poles}")
    return combined[MAX_POLE:MAX_POLE + TERMS]


MAX_POLE = 6


def closed_form(mpmath, name, y):
    """The part's closed form at y in mpmath's precision."""
    l = mpmath.log(y)
    values = {"1": 1, "l": l, "l2": l * l, "Li": mpmath.polylog(2, 1 - 1 / y)}
    v = y - 1
    total = mpmath.mpf(0)
    for factor, y_power, descending, kind, v_power in PARTS[name]:
        poly = mpmath.polyval([mpmath.mpf(c) for c in descending], y)
        total += mpmath.mpf(factor.numerator) / factor.denominator * y ** y_power * poly * values[kind] / v ** v_power
    return total


def check_with_mpmath(table):
    """The rounded coefficients against the closed forms; returns the worst
    relative differences (floor 0.01) away from 1 and at 1."""
    mpmath = require_mpmath()
    worst_window, worst_at_one = 0.0, 0.0
    mpmath.mp.dps = 60
    points = [1 + mpmath.mpf(4) / 10 * (2 * mpmath.mpf(k) / 39 - 1) for k in range(40)]
    for name, row in table.items():
        for y in points:
            if y == 1:
                continue
            series = mpmath.fsum(mpmath.mpf(c) * (y - 1) ** k for k, c in enumerate(row))
            exact = closed_form(mpmath, name, y)
            worst_window = max(worst_window, float(abs(series - exact) / max(abs(exact), mpmath.mpf("0.01"))))
    mpmath.mp.dps = 400
    for name, row in table.items():
        exact = closed_form(mpmath, name, 1 + mpmath.mpf(10) ** -40)
        worst_at_one = max(worst_at_one, float(abs(mpmath.mpf(row[0]) - exact) / max(abs(exact), mpmath.mpf("0.01"))))
    return worst_window, worst_at_one


def main() -> int:
    table = {name: [float(c) for c in coefficients(name)] for name in PARTS}
    text = {name: ["%.17e" % c for c in row] for name, row in table.items()}
    if "--print" in sys.argv[1:]:
        for name, row in text.items():
            print(f"    // {name}\n    {{")
            for first in range(0, TERMS, 4):
                cells = [c + "," for c in row[first:first + 4]]
                print("        " + "".join(cell.ljust(26) for cell in cells[:-1]) + cells[-1])
            print("    },")
        return 0
    source = block(TABLE, "kSeriesCoefficients[kPartCount]")
    committed = {}
    for chunk in source.split("// ")[1:]:
        name, body = chunk.split("\n", 1)
        committed[name.strip()] = [x.strip() for x in body.replace("{", "").replace("}", "").split(",") if x.strip()]
    mismatches = []
    if list(committed) != list(PARTS):
        mismatches.append(f"parts: committed {list(committed)}, generated {list(PARTS)}")
    for name, row in text.items():
        for k, (c, g) in enumerate(zip(committed.get(name, []), row)):
            if c != g:
                mismatches.append(f"{name} c_{k}: committed {c}, generated {g}")
    ok = report("charged-Higgs series", mismatches, TERMS * len(PARTS))
    window, at_one = check_with_mpmath(table)
    print(f"mpmath check: {window:.2g} relative on |y - 1| <= 0.4, c_0 at y = 1 + 1e-40 {at_one:.2g}")
    return 0 if ok and window < 1e-15 and at_one < 1e-15 else 1


if __name__ == "__main__":
    sys.exit(main())
