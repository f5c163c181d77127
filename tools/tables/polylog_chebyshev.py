#!/usr/bin/env python3
"""Chebyshev coefficients of the Nielsen polylogarithms S_{n,p}, the table
kChebyshev of core/src/Math/domain/functions/PolylogChebyshevTable.h.

Column (n, p) holds a(i) of g(x) = p! p^n S_{n,p}(x) / x^p = sum_i a(i) T_i(h)
on -1 <= x <= 1/2, h = (4x + 1)/3, a(0) taken with full weight. S_{n,p} is
evaluated from its integral representation

    S_{n,p}(x) = (-1)^(n+p-1) / ((n-1)! p!) * int_0^1 ln^(n-1)(t) ln^p(1 - x t) / t dt

with mpmath at 30 digits, and the coefficients by Chebyshev-Gauss quadrature
on 72 nodes; each is rounded to the nearest multiple of 1e-14. Three committed
entries keep the values of the printed table (CERN Program Library C321) that
the library's table was checked against, below the nearest rounding: a(1) of
(1,3) by one unit of 1e-14, a(0) and a(1) of (1,4) by two (their exact values
end in ...41|53 and ...12|16). KEPT lists them; each must lie within two units
of the computed value, and is then taken as listed.

    polylog_chebyshev.py           compare with the committed table
    polylog_chebyshev.py --print   print the table's rows
"""
import decimal
import sys

from common import REPO, block, numbers, report, require_mpmath

TABLE = REPO / "core/src/Math/domain/functions/PolylogChebyshevTable.h"
PAIRS = [(1, 1), (1, 2), (1, 3), (1, 4), (2, 1), (2, 2), (2, 3), (3, 1), (3, 2), (4, 1)]
ROWS = 31
NODES = 72
DIGITS = 30
UNIT = decimal.Decimal("1e-14")
# (index, column pair): the entries kept at the printed table's values.
KEPT = {
    (1, (1, 3)): decimal.Decimal("0.72926806320726"),
    (0, (1, 4)): decimal.Decimal("1.06405211846140"),
    (1, (1, 4)): decimal.Decimal("1.06917207449810"),
}


def coefficients(mpmath, n, p):
    """a(0) ... a(ROWS - 1) of column (n, p) at the working precision."""
    sign = (-1) ** (n + p - 1)
    norm = mpmath.factorial(n - 1) * mpmath.factorial(p)

    def g(x):
        integral = mpmath.quad(lambda t: mpmath.log(t) ** (n - 1) * mpmath.log(1 - x * t) ** p / t, [0, 1])
        s = sign * integral / norm
        return mpmath.factorial(p) * mpmath.mpf(p) ** n * s / x ** p

    # Chebyshev-Gauss nodes h_k = cos(pi (k + 1/2) / N) and the values there.
    thetas = [mpmath.pi * (k + mpmath.mpf(1) / 2) / NODES for k in range(NODES)]
    values = [g((3 * mpmath.cos(theta) - 1) / 4) for theta in thetas]
    result = []
    for i in range(ROWS):
        total = mpmath.fsum(v * mpmath.cos(i * theta) for v, theta in zip(values, thetas))
        result.append(total * (1 if i == 0 else 2) / NODES)
    return result


def rounded(value) -> decimal.Decimal:
    return decimal.Decimal(str(value)).quantize(UNIT, rounding=decimal.ROUND_HALF_EVEN)


def table():
    """rows[i][c] as the committed text would hold it."""
    mpmath = require_mpmath()
    mpmath.mp.dps = DIGITS
    columns = []
    for pair in PAIRS:
        exact = coefficients(mpmath, *pair)
        column = []
        for i, a in enumerate(exact):
            r = rounded(mpmath.nstr(a, DIGITS, strip_zeros=False, min_fixed=-mpmath.inf, max_fixed=mpmath.inf))
            kept = KEPT.get((i, pair))
            if kept is not None:
                if abs(kept - r) > 2 * UNIT:
                    sys.exit(f"a({i}) of {pair}: kept value {kept} is more than two units from {r}")
                r = kept
            column.append(r)
        columns.append(column)
    return [[columns[c][i] for c in range(len(PAIRS))] for i in range(ROWS)]


def main() -> int:
    rows = table()
    if "--print" in sys.argv[1:]:
        for i, row in enumerate(rows):
            print("    {" + ", ".join(f"{v: .14f}" for v in row) + f"}}, // {i}")
        return 0
    committed = [decimal.Decimal(x) for x in numbers(block(TABLE, "kChebyshev[kChebyshevRows]").split("= {", 1)[1])]
    computed = [v for row in rows for v in row]
    if len(committed) != len(computed):
        print(f"Chebyshev table: the committed table holds {len(committed)} entries, expected {len(computed)}")
        return 1
    mismatches = []
    last_index = [max(i for i in range(ROWS) if rows[i][c] != 0) for c in range(len(PAIRS))]
    committed_last = [int(x) for x in numbers(block(TABLE, "kChebyshevLastIndex[").split("= {", 1)[1])]
    if committed_last != last_index:
        mismatches.append(f"last non-zero index per column: committed {committed_last}, computed {last_index}")
    for k, (c, v) in enumerate(zip(committed, computed)):
        if c != v:
            i, column = divmod(k, len(PAIRS))
            mismatches.append(f"a({i}) of {PAIRS[column]}: committed {c}, computed {v}")
    return 0 if report("Chebyshev table of S_{n,p}", mismatches, len(computed)) else 1


if __name__ == "__main__":
    sys.exit(main())
