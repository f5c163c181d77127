"""The SUSY loop functions where their mass ratios coincide or equal 1,
evaluated a second way for the test SusyLoopFunctions.AgreeWithMpmathNearCoincidences
in core/tests/PhysicalModel/SusyLoopFunctionsTest.cpp, which reads
core/tests/PhysicalModel/data/susy_loop_functions_near_coincidences.csv.

Every closed form is written out again below from its published definition
(the lowest-order functions h10 ... f110 and the next-order ones h11 ... q61,
D(u) = Li2(1 - 1/u)), and evaluated with mpmath at 520 significant digits
with every argument moved by a multiple of 1e-60 (a different one each, so
that no denominator vanishes): the closed forms cancel at most eight powers
of a difference, so at least 40 digits survive, and the move changes the
value in the sixtieth digit. The points: each function's degenerate
configurations (an argument at 1, two arguments equal, several at once),
exactly and moved by the relative offsets +-1e-7, 1e-5, 1e-4, 1e-3, 1e-2;
the arguments are written with 17 digits, so the test reads the doubles
evaluated here.

Before that, the script proves with exact rational arithmetic the identities
the library evaluates the q functions with: each is K [x, y](f L_p) plus a
polynomial, L_p(u) = [1, ..., 1, u] ln (1 taken p times),
    q11 = 4/3 [x, y](u^2 L_4) + 4/9        q21 = 4/3 [x, y](u L_4)
    q31 = -8/3 [x, y](u^2 L_3) + 4/3       q41 = -8/3 [x, y](u L_3)
    q51 = 4/27 [x, y]((6u^3 - 9u^2 + 2) L_4) + 8/27 (x + y) - 16/27
    q61 = 4/9 [x, y] L_4,
since ln u/(u - 1)^p = L_p(u) + T_(p-1)(u)/(u - 1)^p with T_(p-1) the Taylor
polynomial of ln u about 1, and the rational remainders divide out exactly.

The same closed forms give the rows of
core/tests/PhysicalModel/data/susy_loop_functions_far_ratios.csv, read by
SusyLoopFunctions.AgreeWithMpmathAtFarMassRatios: each mass-ratio argument in
turn at 1e4 ... 1e20 and 1e-4 ... 1e-12, the others at 2.3, 0.6, 4.1, 1.7
(a squark far heavier or far lighter than the charginos).

Run (with mpmath, e.g. the set-up's environment .deps/venv/bin/python): python tools/checks/susy_loop_functions.py [--write]
(--write rewrites the data files; without it the rows are printed.)
"""
import pathlib
import sys
from collections import defaultdict
from fractions import Fraction as F

import mpmath as mp

DATA = pathlib.Path(__file__).resolve().parents[2] / "core/tests/PhysicalModel/data"
OUT = DATA / "susy_loop_functions_near_coincidences.csv"
FAR_OUT = DATA / "susy_loop_functions_far_ratios.csv"

# ---------------------------------------------------------------- q identities


def padd(a, b, s=1):
    r = defaultdict(F)
    for k, v in a.items():
        r[k] += v
    for k, v in b.items():
        r[k] += s * v
    return {k: v for k, v in r.items() if v != 0}


def pmul(a, b):
    r = defaultdict(F)
    for (i, j), v in a.items():
        for (k, l), w in b.items():
            r[(i + k, j + l)] += v * w
    return {k: v for k, v in r.items() if v != 0}


def pconst(c):
    return {(0, 0): F(c)} if c else {}


def ppow(a, n):
    r = pconst(1)
    for _ in range(n):
        r = pmul(r, a)
    return r


def pscale(a, c):
    return {k: v * c for k, v in a.items() if v * c != 0}


def pdivide(num, den):
    """num/den when den divides num exactly, else None."""
    q, r = {}, dict(num)
    lead = max(den)
    while r:
        top = max(r)
        if top[0] < lead[0] or top[1] < lead[1]:
            return None
        t = {(top[0] - lead[0], top[1] - lead[1]): r[top] / den[lead]}
        q, r = padd(q, t), padd(r, pmul(t, den), -1)
    return q


X, Y = {(1, 0): F(1)}, {(0, 1): F(1)}


def poly(terms):
    r = {}
    for i, j, c in terms:
        r = padd(r, {(i, j): F(c)})
    return r


def q_remainder(p_xy, c, n, K, f_of, power):
    """q - K [x, y](f L_power), q = p/(c ((x-1)(y-1))^n) + K [x, y](f ln u/(u-1)^power)."""
    vx, vy, xy = padd(X, pconst(1), -1), padd(Y, pconst(1), -1), padd(X, Y, -1)

    def taylor(v):
        r = {}
        for k in range(1, power):
            r = padd(r, pscale(ppow(v, k), F((-1) ** (k + 1), k)))
        return r

    ax, ay = pmul(f_of(X), taylor(vx)), pmul(f_of(Y), taylor(vy))
    num = padd(pscale(pmul(pmul(p_xy, pmul(ppow(vx, power - n), ppow(vy, power - n))), xy), F(1) / c),
               pscale(padd(pmul(ax, ppow(vy, power)), pmul(ay, ppow(vx, power)), -1), K))
    return pdivide(num, pmul(xy, pmul(ppow(vx, power), ppow(vy, power))))


Q_CASES = {
    # name: (polynomial part, its divisor c, power n, K, f, p, the remainder claimed), the
    # published K [x, y]k written as K [x, y](f(u) ln u/(u - 1)^p), the sign of k in K
    "q11": ([(2, 2, 4), (1, 2, 10), (0, 2, -2), (2, 1, 10), (1, 1, -44), (0, 1, 10), (2, 0, -2), (1, 0, 10), (0, 0, 4)],
            9, 3, F(4, 3), lambda V: ppow(V, 2), 4, {(0, 0): F(4, 9)}),
    "q21": ([(2, 2, -2), (1, 2, 10), (0, 2, 4), (2, 1, 10), (1, 1, -20), (0, 1, -14), (2, 0, 4), (1, 0, -14),
             (0, 0, 22)], 9, 3, F(4, 3), lambda V: V, 4, {}),
    "q31": ([(1, 1, -12), (1, 0, 4), (0, 1, 4), (0, 0, 4)], 3, 2, F(-8, 3), lambda V: ppow(V, 2), 3,
            {(0, 0): F(4, 3)}),
    "q41": ([(1, 1, -4), (1, 0, -4), (0, 1, -4), (0, 0, 12)], 3, 2, F(-8, 3), lambda V: V, 3, {}),
    "q51": ([(2, 2, 104), (1, 2, -202), (0, 2, 86), (2, 1, -202), (1, 1, 380), (0, 1, -154), (2, 0, 86),
             (1, 0, -154), (0, 0, 56)], 81, 3, F(4, 27),
            lambda V: padd(padd(pscale(ppow(V, 3), 6), pscale(ppow(V, 2), -9)), pconst(2)), 4,
            {(1, 0): F(8, 27), (0, 1): F(8, 27), (0, 0): F(-16, 27)}),
    "q61": ([(2, 2, 4), (1, 2, -14), (0, 2, 22), (2, 1, -14), (1, 1, 52), (0, 1, -62), (2, 0, 22), (1, 0, -62),
             (0, 0, 52)], 27, 3, F(4, 9), lambda V: pconst(1), 4, {}),
}


def prove_q_identities():
    for name, (p, c, n, K, f, power, claimed) in Q_CASES.items():
        rest = q_remainder(poly(p), c, n, K, f, power)
        if rest != claimed:
            sys.exit(f"{name}: the remainder is {rest}, not {claimed}")
    print("q identities: all six remainders are the polynomials claimed", file=sys.stderr)


# ---------------------------------------------------------------- closed forms

ln = mp.log


def li2(z):
    return mp.polylog(2, z)


def D(u):
    return li2(1 - 1 / u)


def g1(u):
    return u * ln(u) / (u - 1)


def g2(u):
    return u * u * ln(u) / (u - 1)


def dd(g, *u):
    """[u_0, ..., u_n]g as the sum over each argument of g(u)/prod(u - others)."""
    total = 0
    for i, a in enumerate(u):
        denominator = 1
        for j, b in enumerate(u):
            if j != i:
                denominator *= a - b
        total += g(a) / denominator
    return total


def polyval(descending, x):
    return mp.polyval([mp.mpf(c) for c in descending], x)


LOWEST = {
    "h10": lambda x: (3 * x ** 2 - 2 * x) / 3 * ln(x) / (x - 1) ** 4 - (8 * x ** 2 + 5 * x - 7) / (18 * (x - 1) ** 3),
    "h20": lambda x: (4 * x - 6 * x ** 2) / 3 * ln(x) / (x - 1) ** 3 + (7 * x - 5) / (3 * (x - 1) ** 2),
    "h30": lambda x: ((-6 * x ** 3 + 9 * x ** 2 - 2) / 9 * ln(x) / (x - 1) ** 4
                      + (52 * x ** 2 - 101 * x + 43) / (54 * (x - 1) ** 3)),
    "h40": lambda x: -ln(x) / (3 * (x - 1) ** 4) + (2 * x ** 2 - 7 * x + 11) / (18 * (x - 1) ** 3),
    "h50": lambda x: (2 + 5 * x - x ** 2) / (6 * (x - 1) ** 3) - x * ln(x) / (x - 1) ** 4,
    "h60": lambda x: 2 * x * ln(x) / (x - 1) ** 3 - (x + 1) / (x - 1) ** 2,
    "f20": lambda x: -x / (x - 1) * (1 - ln(x) / (x - 1)),
    "f80": lambda x: g1(x),
    "f30": lambda x, y: dd(g1, x, y),
    "f40": lambda x, y: dd(g2, x, y),
    "f70": lambda x, y: x * (ln(x) / ((x - 1) * (x - y)) + ln(y) / ((y - 1) * (y - x))),
    "f110": lambda x, y: x * ln(x) / (x - y) + x * ln(y) / (y - x),
    "f50": lambda x, y, z: dd(g2, x, y, z),
    "f60": lambda x, y, z: dd(g1, x, y, z),
    "f90": lambda x, y, z, w: dd(g2, x, y, z, w),
    "f100": lambda x, y, z, w: dd(g1, x, y, z, w),
}


def p(descending, x):
    return polyval(descending, x)


def h11(x, y):
    v = x - 1
    return (p([-378, -1566, 850, 86], x) / 9 * ln(x) / v + p([-48, -104, 64, 0], x) * D(x)
            + p([2060, 3798, -2664, -170], x) / 27
            + y * (p([-56, 258, 24, -82], x) / 3 + p([12, -124, 64, 0], x) * ln(x) / v)) / (9 * v ** 4)


def h21(x, y):
    v = x - 1
    return (p([-24, 352, -128, -32], x) * ln(x) / v + p([224, -96, 0], x) * D(x) + p([-340, 132, 40], x)
            + y * (p([-24, 176, -80, 0], x) * ln(x) / v - 28 * x ** 2 - 108 * x + 64)) / (9 * v ** 3)


def h31(x, y):
    v = x - 1
    return (p([-108, 1058, -898, -1098, 710], x) / 81 * ln(x) / v ** 5 + p([32, 120, -384, 128], x) / 81 * D(x) / v ** 4
            + p([-304, -13686, 29076, -12062], x) / (729 * v ** 4)
            + y * (p([540, -972, 232, 56], x) / 81 * ln(x) / v ** 5 + p([-664, 54, 1944, -902], x) / (243 * v ** 4)))


def h41(x, y):
    v = x - 1
    return (p([-562, 1604, -799, 429], x) / 54 * ln(x) / v ** 5 + p([-562, 1101, -420, 101], x) / 54 * D(x) / v ** 4
            + p([17470, -47217, 31098, -13447], x) / (972 * v ** 4)
            + y * (p([38, -135, 54, -821], x) / (162 * v ** 4) + (89 * x + 55) * ln(x) / (27 * v ** 5)))


def h51(x, y):
    v = x - 1
    return (p([81, 594, 1270, 71], x) * ln(x) / (18 * v) + p([9, 46, 49, 0], x) / 2 * D(x)
            + p([-923, -3042, -6921, -1210], x) / 108
            + y * (p([-7, 30, -141, -26], x) / 3 + p([10, 38, 0], x) * ln(x) / v)) / (3 * v ** 4)


def h61(x, y):
    v = x - 1
    return (p([-52, -109, -7], x) * ln(x) / v + p([-32, -24, 0], x) * D(x) + p([95, 180, 61], x) / 2
            + y * (p([-20, -52, 0], x) * ln(x) / v - 2 * x ** 2 + 60 * x + 14)) / (3 * v ** 3)


def h71(x, y):
    v = x - 1
    return (p([-60, 240, 4], x) / 81 * ln(x) / v ** 4 + p([-20, 60, -60, -20], x) / 27 * D(x) / v ** 4
            + p([132, -382, 186], x) / (81 * v ** 3)
            + y * (p([-20, 70, -110], x) / (81 * v ** 3) + 20 * ln(x) / (27 * v ** 4)))


def q_form(terms, c, n, K, k):
    def q(x, y):
        # K as an exact quotient at the working precision.
        return (poly_xy(terms, x, y) / (c * ((x - 1) * (y - 1)) ** n)
                + mp.mpf(K.numerator) / K.denominator * (k(x) - k(y)) / (x - y))
    return q


def poly_xy(terms, x, y):
    return sum(c * x ** i * y ** j for i, j, c in terms)


# The published table: polynomial part over c ((x - 1)(y - 1))^n, plus K [x, y]k.
NEXT_Q = {name: q_form(Q_CASES[name][0], Q_CASES[name][1], Q_CASES[name][2], K, k) for name, K, k in [
    ("q11", F(4, 3), lambda u: u ** 2 * ln(u) / (u - 1) ** 4),
    ("q21", F(4, 3), lambda u: u * ln(u) / (u - 1) ** 4),
    ("q31", F(8, 3), lambda u: -u ** 2 * ln(u) / (u - 1) ** 3),
    ("q41", F(8, 3), lambda u: -u * ln(u) / (u - 1) ** 3),
    ("q51", F(4, 27), lambda u: (6 * u ** 3 - 9 * u ** 2 + 2) * ln(u) / (u - 1) ** 4),
    ("q61", F(4, 9), lambda u: ln(u) / (u - 1) ** 4)]}


def f151(x):
    v = x - 1
    return (1 - 3 * x) / v + 2 * x * ln(x) / v ** 2 + 2 * x / v * D(x)


def f161(x):
    v = x - 1
    return 28 / (3 * v) - 4 * x * (13 - 6 * x) / 3 * ln(x) / v ** 2


def f31(x, y):
    return (2 * x * (11 * x + 3 * y) / 3 * ln(x) / ((x - 1) * (x - y) ** 2)
            + 2 * y * (25 * x - 11 * x * y - 11 * y - 3 * y ** 2) / 3 * ln(y) / ((y - 1) ** 2 * (x - y) ** 2)
            - 28 * y / (3 * (y - 1) * (x - y)) + 4 * (y + 1) / ((x - 1) * (y - 1)) * D(y)
            + 4 * (x + y) / ((x - 1) * (x - y)) * li2(1 - x / y))


def f41(x, y):
    return (4 * x * (7 * x ** 2 - 3 * x * y + 3 * y ** 2) / 3 * ln(x) / ((x - 1) * (x - y) ** 2)
            + (59 * x * (1 - y) - (59 - 3 * y) * y) / (6 * (y - 1) * (x - y)) + 2 * ln(y) ** 2
            + 4 * y ** 2 * (18 * x - 11 * x * y - 11 * y + 4 * y ** 2) / 3 * ln(y) / ((y - 1) ** 2 * (x - y) ** 2)
            + 4 * (y ** 2 + 1) / ((x - 1) * (y - 1)) * D(y)
            + 4 * (x ** 2 + y ** 2) / ((x - 1) * (x - y)) * li2(1 - x / y))


def P51(a, b):
    return 6 * a ** 2 * (b - 1) + 1 - 3 * a ** 3 * (b - 1) + (3 * b - 4) * a


def f51(x, y):
    # E by central differences of relative step 1e-4, of the exact f40.
    h = mp.mpf("0.0001")
    f40 = LOWEST["f40"]
    E = (f40(x, y) + (f40((1 + h) * x, y) - f40((1 - h) * x, y)) / (2 * h)
         + (f40(x, (1 + h) * y) - f40(x, (1 - h) * y)) / (2 * h))
    lx, ly = ln(x), ln(y)
    return ((27 * y - 83 - 27 * x * (y - 1)) / (6 * (x - 1) * (y - 1))
            - 4 * x * ((12 + y) * x + 1 - y - 6 * x ** 2) / (3 * (x - 1) ** 2 * (x - y)) * lx
            + 2 * P51(x, y) / (3 * (x - 1) ** 2 * (y - 1) * (x - y)) * lx ** 2
            - 4 * y * ((y - 2) * y ** 2 + 3 * x ** 2 * (y - 1) + (3 - 2 * y) * x * y) / (3 * (x - 1) * (y - 1) * (x - y) ** 2)
            * li2(1 - x / y)
            - 4 * (1 - 3 * x - (3 - 6 * y) * x ** 2 - x ** 3) / (3 * (x - 1) * (y - 1) * (x - y)) * D(x)
            - 4 * y * ((12 + x) * y + 1 - x - 6 * y ** 2) / (3 * (y - 1) ** 2 * (y - x)) * ly
            + 2 * P51(y, x) / (3 * (y - 1) ** 2 * (x - 1) * (y - x)) * ly ** 2
            - 4 * x * ((x - 2) * x ** 2 + 3 * y ** 2 * (x - 1) + (3 - 2 * x) * x * y) / (3 * (x - 1) * (y - 1) * (x - y) ** 2)
            * li2(1 - y / x)
            - 4 * (1 - 3 * y - (3 - 6 * x) * y ** 2 - y ** 3) / (3 * (x - 1) * (y - 1) * (y - x)) * D(y)
            + 4 * lx * E)


def f111(x, y):
    return (4 * x * ((x - 1) * (x - y) * mp.pi ** 2 + 8 * y) / (3 * y * (x - 1) * (x - y))
            - 8 * x * (x ** 2 - 7 * y + 3 * x * (y + 1)) / 3 * ln(x) / ((x - 1) ** 2 * (x - y) ** 2)
            - 8 * x * (3 * x - 7 * y) / 3 * ln(y) / ((y - 1) * (x - y) ** 2) - 8 * x / (y - 1) * D(x)
            + 8 * x / (y * (y - 1)) * li2(1 - y / x))


def f141(x, y):
    return (32 * x ** 2 / (3 * (x - 1) * (x - y))
            - 8 * x ** 2 * (7 * x * (y + 1) - 11 * y - 3 * x ** 2) / 3 * ln(x) / ((x - 1) ** 2 * (x - y) ** 2)
            - 8 * x * y * (3 * x - 7 * y) / 3 * ln(y) / ((y - 1) * (x - y) ** 2) - 8 * x / (y - 1) * D(x)
            + 8 * x / (y - 1) * li2(1 - y / x))


def f171(x, y):
    return ((4 * (13 * x - 6 * x ** 2 - 3 * y - 7 * x * y + 3 * x ** 2 * y) / (3 * (x - 1) ** 2 * (x - y) * (y - 1))
             + 4 * y * ln(y) / ((x - y) * (y - 1) ** 2)) * ln(x)
            + 4 * y * (10 - 3 * y) / 3 * ln(y) / ((x - y) * (y - 1) ** 2) - 28 / (3 * (x - 1) * (y - 1))
            - 4 * y * ln(y) ** 2 / ((x - y) * (y - 1) ** 2))


def f181(x, y):
    return (4 * x * (6 * x + y) / 3 * ln(x) / ((x - 1) * (x - y) ** 2) - 28 * y / (3 * (x - y) * (y - 1))
            - 4 * y * ((y + 6) * y - (13 - 6 * y) * x) / 3 * ln(y) / ((x - y) ** 2 * (y - 1) ** 2))


def f191(x, y):
    return (4 * x ** 2 * (6 * x + y) / 3 * ln(x) / ((x - 1) * (x - y) ** 2) - 28 * ((y - 1) * x + y) / (3 * (x - y) * (y - 1))
            + 4 * y ** 2 * ((20 - 13 * y) * x - (13 - 6 * y) * y) / 3 * ln(y) / ((x - y) ** 2 * (y - 1) ** 2))


def f81(x, y, z):
    return (4 * x * (7 * x ** 2 - 3 * x * y + 3 * y ** 2) / 3 * ln(x) / ((x - 1) * (x - y) ** 2 * (x - z))
            - 28 * y ** 2 / (3 * (y - 1) * (x - y) * (y - z))
            + 4 * z * (7 * z ** 2 - 3 * y * z + 3 * y ** 2) / 3 * ln(z) / ((z - 1) * (z - y) ** 2 * (z - x))
            - 4 * y ** 2 * ((18 * z + 4 * y ** 2 - 11 * y * (z + 1)) * x + (3 * y ** 2 - 11 * z + 4 * y * (z + 1)) * y) / 3
            * ln(y) / ((y - 1) ** 2 * (x - y) ** 2 * (y - z) ** 2)
            - 4 * (y ** 2 + 1) / ((x - 1) * (y - 1) * (z - 1)) * D(y)
            + 4 * (x ** 2 + y ** 2) / ((x - 1) * (x - y) * (x - z)) * li2(1 - x / y)
            + 4 * (y ** 2 + z ** 2) / ((z - 1) * (z - y) * (z - x)) * li2(1 - z / y))


def f91(x, y, z):
    return (2 * x * (11 * x + 3 * y) / 3 * ln(x) / ((x - 1) * (x - y) ** 2 * (x - z)) - 28 * y / (3 * (y - 1) * (x - y) * (y - z))
            + 2 * z * (11 * z + 3 * y) / 3 * ln(z) / ((z - 1) * (z - y) ** 2 * (z - x))
            + 2 * y * ((11 * y * (z + 1) + 3 * y ** 2 - 25 * z) * x + (3 * y * (z + 1) + 11 * z - 17 * y ** 2) * y) / 3
            * ln(y) / ((y - 1) ** 2 * (x - y) ** 2 * (y - z) ** 2)
            - 4 * (y + 1) / ((x - 1) * (y - 1) * (z - 1)) * D(y)
            + 4 * (x + y) / ((x - 1) * (x - y) * (x - z)) * li2(1 - x / y)
            + 4 * (y + z) / ((z - 1) * (z - y) * (z - x)) * li2(1 - z / y))


def f121(x, y, z):
    return (4 * x ** 2 * (6 * x + y) / 3 * ln(x) / ((x - 1) * (x - y) ** 2 * (x - z)) - 28 * y ** 2 / (3 * (x - y) * (y - 1) * (y - z))
            + 4 * z ** 2 * (6 * z + y) / 3 * ln(z) / ((z - 1) * (z - y) ** 2 * (z - x))
            - 4 * y ** 2 * ((y ** 2 - 13 * z + 6 * y * (z + 1)) * y + (6 * y ** 2 + 20 * z - 13 * y * (z + 1)) * x) / 3
            * ln(y) / ((x - y) ** 2 * (y - 1) ** 2 * (y - z) ** 2))


def f131(x, y, z):
    return (4 * x * (6 * x + y) / 3 * ln(x) / ((x - 1) * (x - y) ** 2 * (x - z)) - 28 * y / (3 * (x - y) * (y - 1) * (y - z))
            + 4 * z * (6 * z + y) / 3 * ln(z) / ((z - 1) * (z - y) ** 2 * (z - x))
            + 4 * y * ((6 * y * (z + 1) + y ** 2 - 13 * z) * x + (y * z + y - 8 * y ** 2 + 6 * z) * y) / 3
            * ln(y) / ((x - y) ** 2 * (y - 1) ** 2 * (y - z) ** 2))


FUNCTIONS = dict(LOWEST)
FUNCTIONS.update({"h11": h11, "h21": h21, "h31": h31, "h41": h41, "h51": h51, "h61": h61, "h71": h71})
FUNCTIONS.update(NEXT_Q)
FUNCTIONS.update({"f151": f151, "f161": f161, "f31": f31, "f41": f41, "f51": f51, "f111": f111, "f141": f141,
                  "f171": f171, "f181": f181, "f191": f191, "f81": f81, "f91": f91, "f121": f121, "f131": f131})

# ---------------------------------------------------------------- the points

OFFSETS = [0.0] + [s * d for d in (1e-7, 1e-5, 1e-4, 1e-3, 1e-2) for s in (1.0, -1.0)]
# The h functions' second argument is the scale logarithm, no mass ratio.
LOG = 0.7
# Per number of mass-ratio arguments: degenerate configurations, each a
# function of the offset d giving the arguments.
CONFIGURATIONS = {
    1: [lambda d: (1.0 * (1 + d),)],
    2: [lambda d: (1.0 * (1 + d), 2.3),          # an argument at 1
        lambda d: (2.3 * (1 + d), 2.3),          # two equal
        lambda d: (1.0 * (1 + d), 1.0)],         # both at 1
    3: [lambda d: (1.0 * (1 + d), 2.3, 0.6),
        lambda d: (0.6 * (1 + d), 2.3, 0.6),     # the outer two equal
        lambda d: (2.3 * (1 + d), 2.3, 0.6),     # the first two equal
        lambda d: (1.0 * (1 + d), 1.0, 1.0)],    # all three at 1
    4: [lambda d: (2.3 * (1 + d), 2.3, 0.6, 4.1),
        lambda d: (1.0 * (1 + d), 1.0, 1.0, 1.0)],
}
ARGUMENTS = {name: f.__code__.co_argcount for name, f in FUNCTIONS.items()}
H_FAMILY = {"h11", "h21", "h31", "h41", "h51", "h61", "h71"}
# Those evaluated as the mean over a circle near a coincidence: ten digits.
CIRCLE = {"f31", "f41", "f51", "f111", "f141", "f171", "f181", "f191", "f81", "f91", "f121", "f131"}


def exact(name, args):
    mp.mp.dps = 520
    moved = [mp.mpf(a) + mp.mpf(10) ** -60 * (k + 1) * (-1) ** k for k, a in enumerate(args)]
    f = FUNCTIONS[name]
    return f(moved[0], mp.mpf(LOG)) if name in H_FAMILY else f(*moved)


def rows():
    for name in FUNCTIONS:
        n = 1 if name in H_FAMILY else ARGUMENTS[name]
        for configuration in CONFIGURATIONS[n]:
            for d in OFFSETS:
                args = configuration(d)
                value = exact(name, args)
                # A limit that is 0 (f151 at 1): what is left is the move's.
                if abs(value) < mp.mpf(10) ** -40:
                    value = mp.mpf(0)
                shown = list(args) + ([LOG] if name in H_FAMILY else [])
                tolerance = "1e-9" if name in CIRCLE else "1e-12"
                yield name, shown, mp.nstr(value, 20), tolerance


# The far ratios, and the arguments the others keep. f111 and f141, which no
# matching reads, cancel there still and are left out.
FAR = [1e4, 1e8, 1e12, 1e16, 1e20, 1e-4, 1e-8, 1e-12]
TYPICAL = [2.3, 0.6, 4.1, 1.7]
FAR_LEFT_OUT = {"f111", "f141"}


def far_rows():
    for name in FUNCTIONS:
        if name in FAR_LEFT_OUT:
            continue
        n = 1 if name in H_FAMILY else ARGUMENTS[name]
        for i in range(n):
            for far in FAR:
                args = list(TYPICAL[:n])
                args[i] = far
                value = exact(name, args)
                shown = args + ([LOG] if name in H_FAMILY else [])
                yield name, shown, mp.nstr(value, 20), "1e-10"


FAR_HEADER = """# The SUSY loop functions with one mass ratio far from the others: one
# evaluation per line, the function, its arguments (up to six, four used;
# empty fields unused), the value and the tolerance of the comparison.
#
# Produced by tools/checks/susy_loop_functions.py from the closed forms at
# 520 digits, as the rows near coincidences; no value here was computed by
# the library. Each mass-ratio argument in turn at 1e4 ... 1e20 and
# 1e-4 ... 1e-12, the others at 2.3, 0.6, 4.1, 1.7; the h functions take the
# scale logarithm 0.7 as second argument.
#
# Tolerance: relative to the value or to 1, whichever is larger: the
# functions enter the coefficients beside terms of order 1, and where one
# falls like 1/u only its error beside those counts.
function,a1,a2,a3,a4,a5,a6,value,tolerance
"""

HEADER = """# The SUSY loop functions where their mass ratios coincide or equal 1: one
# evaluation per line, the function, its arguments (up to six, four used;
# empty fields unused), the value and the relative tolerance of the comparison.
#
# Produced by tools/checks/susy_loop_functions.py: every closed form written
# out again from its published definition and evaluated with mpmath at 520
# digits, each argument moved by a different multiple of 1e-60 (the closed
# forms cancel at most eight powers of a difference), rounded to 20 digits.
# No value here was computed by the library. For each function its
# degenerate configurations (an argument at 1, two equal, several at once),
# exactly and at the relative offsets +-1e-7, 1e-5, 1e-4, 1e-3, 1e-2; the h
# functions take the scale logarithm 0.7 as second argument.
#
# Tolerances: 1e-12; 1e-9 for the functions that take the mean of their
# closed form over a circle in the complex plane near a coincidence.
function,a1,a2,a3,a4,a5,a6,value,tolerance
"""


def table(header, rows_of):
    lines = []
    for name, args, value, tolerance in rows_of:
        cells = [repr(float(a)) for a in args] + [""] * (6 - len(args))
        lines.append(",".join([name] + cells + [value, tolerance]))
    return header + "\n".join(lines) + "\n", len(lines)


def main():
    prove_q_identities()
    for path, header, rows_of in ((OUT, HEADER, rows()), (FAR_OUT, FAR_HEADER, far_rows())):
        text, count = table(header, rows_of)
        if "--write" in sys.argv[1:]:
            path.write_text(text)
            print(f"wrote {count} rows to {path}", file=sys.stderr)
        else:
            sys.stdout.write(text)


if __name__ == "__main__":
    main()
