"""Taylor coefficients about 1 of loop functions of one mass ratio whose
closed forms cancel poles there, and the comparison of a committed table of
them: what charged_higgs_series.py and susy_series.py share.

A part is a list of terms (factor, power, descending, kind, v_power): factor
* y^power * polynomial(y) * kind / v^v_power with v = y - 1, the polynomial's
coefficients from the highest power down, kind 1, l = ln y, l2 = ln^2 y or
Li = Li2(1 - 1/y). Each closed form is expanded in v with exact rational
arithmetic, 72 orders: ln y = ln(1 + v) and Li2(1 - 1/y) = sum_n (-1)^n
H_(n+1) v^(n+1)/(n+1) termwise. Every negative power of v must cancel exactly
(checked); the coefficients are then rounded once to double. mpmath checks
the result: the rounded coefficients summed at 60 digits against the closed
forms at 60 digits on 40 points of |y - 1| <= RADIUS, and c_0 against the
closed forms at y = 1 + 1e-40 (400 digits).
"""
import sys
from fractions import Fraction as Q

from common import block, report, require_mpmath

ORDERS = 72
TERMS = 48
MAX_POLE = 6
RADIUS = Q(4, 10)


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


def coefficients(name, terms):
    """c_0 ... c_(TERMS - 1) of a part, exact; exits if a negative power of v
    is left over."""
    # combined[k + MAX_POLE] is the coefficient of v^k, k from -MAX_POLE on.
    combined = [Q(0)] * (ORDERS + MAX_POLE)
    for factor, y_power, descending, kind, v_power in terms:
        series = mul(mul(polynomial(descending), power_of_y(y_power)), KINDS[kind])
        for k, c in enumerate(series):
            combined[k - v_power + MAX_POLE] += factor * c
    poles = combined[:MAX_POLE]
    if any(poles):
        sys.exit(f"{name}: the negative powers of v do not cancel: {poles}")
    return combined[MAX_POLE:MAX_POLE + TERMS]


def closed_form(mpmath, terms, y):
    """A part's closed form at y in mpmath's precision."""
    l = mpmath.log(y)
    values = {"1": 1, "l": l, "l2": l * l, "Li": mpmath.polylog(2, 1 - 1 / y)}
    v = y - 1
    total = mpmath.mpf(0)
    for factor, y_power, descending, kind, v_power in terms:
        poly = mpmath.polyval([mpmath.mpf(c) for c in descending], y)
        total += mpmath.mpf(factor.numerator) / factor.denominator * y ** y_power * poly * values[kind] / v ** v_power
    return total


def check_with_mpmath(parts, table, floor):
    """The rounded coefficients against the closed forms; returns the worst
    relative differences (the divisor at least `floor`) within RADIUS of 1 and
    at 1."""
    mpmath = require_mpmath()
    worst_window, worst_at_one = 0.0, 0.0
    mpmath.mp.dps = 60
    radius = mpmath.mpf(RADIUS.numerator) / RADIUS.denominator
    points = [1 + radius * (2 * mpmath.mpf(k) / 39 - 1) for k in range(40)]
    for name, row in table.items():
        for y in points:
            if y == 1:
                continue
            series = mpmath.fsum(mpmath.mpf(c) * (y - 1) ** k for k, c in enumerate(row))
            exact = closed_form(mpmath, parts[name], y)
            worst_window = max(worst_window, float(abs(series - exact) / max(abs(exact), floor)))
    mpmath.mp.dps = 400
    for name, row in table.items():
        exact = closed_form(mpmath, parts[name], 1 + mpmath.mpf(10) ** -40)
        worst_at_one = max(worst_at_one, float(abs(mpmath.mpf(row[0]) - exact) / max(abs(exact), floor)))
    return worst_window, worst_at_one


def run(label, table_path, table_start, parts, argv, floor=Q(1, 100)):
    """Prints the table's rows (--print) or compares them with the committed
    table and checks them with mpmath (relative differences, the divisor at
    least `floor`: rounding the coefficients leaves an absolute error of a
    few 1e-17 where a part crosses 0); the exit status."""
    table = {name: [float(c) for c in coefficients(name, terms)] for name, terms in parts.items()}
    text = {name: ["%.17e" % c for c in row] for name, row in table.items()}
    if "--print" in argv:
        for name, row in text.items():
            print(f"    // {name}\n    {{")
            for first in range(0, TERMS, 4):
                cells = [c + "," for c in row[first:first + 4]]
                print("        " + "".join(cell.ljust(26) for cell in cells[:-1]) + cells[-1])
            print("    },")
        return 0
    source = block(table_path, table_start)
    committed = {}
    for chunk in source.split("// ")[1:]:
        name, body = chunk.split("\n", 1)
        committed[name.strip()] = [x.strip() for x in body.replace("{", "").replace("}", "").split(",") if x.strip()]
    mismatches = []
    if list(committed) != list(parts):
        mismatches.append(f"parts: committed {list(committed)}, generated {list(parts)}")
    for name, row in text.items():
        for k, (c, g) in enumerate(zip(committed.get(name, []), row)):
            if c != g:
                mismatches.append(f"{name} c_{k}: committed {c}, generated {g}")
    ok = report(label, mismatches, TERMS * len(parts))
    mpmath = require_mpmath()
    window, at_one = check_with_mpmath(parts, table, mpmath.mpf(floor.numerator) / floor.denominator)
    print(f"mpmath check: {window:.2g} relative (floor {float(floor)}) on |y - 1| <= {float(RADIUS)}, "
          f"c_0 at y = 1 + 1e-40 {at_one:.2g}")
    return 0 if ok and window < 1e-15 and at_one < 1e-15 else 1
