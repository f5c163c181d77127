"""Writes core/tests/PhysicalModel/data/loop_function_reference.csv, the
values LoopFunctionReference.* (core/tests/PhysicalModel/LoopFunctionReferenceTest.cpp)
and python/tests/test_math_loop_functions.py compare the Standard-Model,
charged-Higgs and SUSY loop functions of the library with.

Every value is a closed form or fit written out again in Python from its
published definition and evaluated with mpmath, never computed by the
library. The formulas this file does not write itself come from the other
transcriptions beside it: the SUSY functions from susy_loop_functions.py, the
scalar-operator functions F1SP ... CPc_2HDM from
charged_higgs_scalar_degenerate.py (with the two coefficients that make them
finite where their ratios meet), the NLO dipole functions from
b_wilson_thdm.py and b_wilson_thdm_nnlo.py, the group-B matching functions
and the C7, C8 three-loop fits from b_wilson_sm.py.

Each argument is the double the test reads (the decimal written in the
file, rounded to binary), taken exactly. A function of y = m_t^2/M_H+^2 at
y = 1, where its closed form is 0/0, is taken at y = 1 + 1e-40. Each value
is evaluated at 60 significant digits, then at twice as many, doubling until
two evaluations agree to 30 digits (near y = 1 the closed forms cancel up
to (y - 1)^-6, so there this takes more digits), and written with 20.

Run with mpmath (the set-up's environment, .deps/venv/bin/python, has it):
    python tools/checks/loop_function_reference.py           print the table
    python tools/checks/loop_function_reference.py --write   rewrite the file
    python tools/checks/loop_function_reference.py --check   compare with the
        committed file; exit 1 naming the first rows that differ
(--table PATH reads or writes PATH in place of the committed file.)
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from mpmath import mp, mpf, log, polylog, digamma  # noqa: E402

import b_wilson_sm as sm  # noqa: E402
import b_wilson_thdm as thdm  # noqa: E402
import b_wilson_thdm_nnlo as nnlo  # noqa: E402
import charged_higgs_scalar_degenerate as scalar  # noqa: E402
import regenerated  # noqa: E402
import susy_loop_functions as susy  # noqa: E402

TABLE = pathlib.Path(__file__).resolve().parents[2] / "core/tests/PhysicalModel/data/loop_function_reference.csv"

poly = sm.poly  # coefficients from the highest power down


def li2(z):
    return polylog(2, z)


# ------------------------------------------------ Standard-Model functions


def B0t(x):
    u = 1 - x
    return 1 / (4 * u) + x * log(x) / (4 * u**2)


def C0t(x):
    u = 1 - x
    return x * (6 - x) / (8 * u) + x * (3 * x + 2) * log(x) / (8 * u**2)


def D0t(x):
    u = 1 - x
    return poly([-47, 237, -312, 104], x) / (108 * u**3) + poly([-3, 30, -54, 32, -8], x) * log(x) / (18 * u**4)


def B1t(x, L):
    u, l, Lam = 1 - x, log(x), li2(1 - 1 / x)
    return ((17 - x) * x * l / (3 * u**3) - 2 * x * Lam / u**2 + (13 * x + 3) / (3 * u**2)
            + L * ((2 * x + 2) * x * l / u**3 + 4 * x / u**2))


def C1t(x, L):
    u, l, Lam = 1 - x, log(x), li2(1 - 1 / x)
    return ((3 * x**2 + 14 * x + 23) * x * l / (3 * u**3) - (x**2 + 4) * x * Lam / u**2
            + (4 * x**2 + 7 * x + 29) * x / (3 * u**2) + L * ((8 * x + 2) * x * l / u**3 + (x**2 + x + 8) * x / u**2))


def D1t(x, L):
    u, l, Lam = 1 - x, log(x), li2(1 - 1 / x)
    return (poly([304, 1716, -4644, 2768, -720], x) * l / (81 * u**5)
            + poly([380, -1352, 1656, -784, 256], x) * Lam / (81 * u**4)
            + poly([-6175, 41608, -66723, 33106, -7000], x) / (729 * u**4)
            + L * (poly([648, -720, -232, -160, 32], x) * l / (81 * u**5)
                   + poly([-352, 4912, -8280, 3304, -880], x) / (243 * u**4)))


def S0(x):
    u = 1 - x
    return (4 * x - 11 * x**2 + x**3) / (4 * u**2) - 3 * x**3 * log(x) / (2 * u**3)


def X0(x):
    return x / 8 * ((x + 2) / (x - 1) + (3 * x - 6) * log(x) / (x - 1)**2)


def Y0(x):
    return x / 8 * ((4 - x) / (1 - x) + 3 * x * log(x) / (1 - x)**2)


def X1(x, mu, M):
    u, l = 1 - x, log(x)
    return (-(29 * x - x**2 - 4 * x**3) / (3 * u**2) + (x**4 + x**3 - 9 * x**2 - x) * l / u**3
            + (-x**4 + x**3 + 4 * x**2 + 8 * x) * l**2 / (2 * u**3) - (4 * x - x**3) * li2(1 - x) / u**2
            + x * (x**3 - 9 * x + 8 + 6 * l) * log(mu**2 / M**2) / (x - 1)**3)


def Y1(x, mu, M):
    u, l = 1 - x, log(x)
    return ((4 * x**3 + 10 * x**2 + 10 * x) / (3 * u**2) + (x**4 + x**3 + 8 * x**2 - 2 * x) * l / u**3
            + (-x**4 + x**3 - 14 * x**2 + 2 * x) * l**2 / (2 * u**3) + (x**3 + 2 * x) * li2(1 - x) / u**2
            + x * (x**3 + 3 * x - 4 - 6 * x * l) * log(mu**2 / M**2) / (x - 1)**3)


# The four-point functions divide by the products of x_j - x_i, j != i:
# three factors, the negative of the divided difference's.
def D0(*xs):
    return -susy.dd(lambda u: u * log(u), *xs)


def D2p(*xs):
    return -susy.dd(lambda u: u**2 * log(u), *xs) / 4


def h1(x):
    u = 1 - x
    return 4 * (1 + x) / (3 * u**2) + 8 * x * log(x) / (3 * u**3)


def h3(x):
    u = 1 - x
    return -1 / (2 * u) - x * log(x) / (2 * u**2)


def f(x):
    u = 1 - x
    return 1 / u + x * log(x) / u**2


def h4(x, y):
    return (-1 / ((1 - x) * (1 - y)) + x * log(x) / ((1 - x)**2 * (y - x))
            + y * log(y) / ((1 - y)**2 * (x - y)))


def H2(x, y):
    # [x, y] of D3(u) = u ln u / (1 - u)
    return susy.dd(lambda u: u * log(u) / (1 - u), x, y)


def B(m1, m2, Q):
    x, r = (m2 / m1)**2, m2**2 / Q**2
    return (1 / (1 - x) + mpf(1) / 2 + log(x) / (1 - x)**2 - log(r)) / 2


def c10_fit(threshold, small, wpoly):
    # The C10 expansions are written in ln sqrt(z).
    return lambda x: sm.fit(x, mpf(threshold), lambda z, Lz: small(z, Lz / 2), [mpf(c) for c in wpoly.split()])


def terms(z, constant, *powers):
    """constant + sum of c_k z^k for the coefficients c_1, c_2, ... given."""
    return mpf(constant) + sum(mpf(c) * z**(k + 1) for k, c in enumerate(powers))


C10Wt2mt = c10_fit("0.35", lambda z, l: (terms(z, 0, "2.7096", "-8.15633", "-0.539366", "35.3187", "103.909", "207.722")
                                         + l * terms(z, 0, "6.00974", "-1.13112", "-13.9722", "15.6381", "149.164",
                                                     "454.776")),
                   "-0.449493 -0.584517 0.132958 0.156329 0.123277 0.0933327 0.0713398 0.0556133 0.044254 0.0358898 "
                   "0.0296021 0.0247807 0.0210161 0.018028 0.0156213 0.0136572 0.0120353")
C10Wc2MW = c10_fit("0.35", lambda z, l: (terms(z, "-5.22222", "-0.221454", "0.04146", "-0.00109247", "-4.28586e-5",
                                               "-3.10949e-6", "-3.00894e-7")
                                         + l * terms(z, 0, "0.124444", "-0.0295465", "0.000634921", "3.20667e-5",
                                                     "2.64286e-6", "2.775e-7")
                                         + l**2 * terms(z, 0, "-0.0888889", "0.00952381")),
                   "-5.40335 0.0942163 0.0278556 0.0135525 0.00812898 0.00546931 0.00395656 0.0030088 0.00237313 "
                   "0.00192462 0.00159554 0.00134643 0.00115299 0.000999582 0.000875719 0.000774173 0.000689814")
C10Zt2mt = c10_fit("0.35", lambda z, l: (mpf("0.189707") / z
                                         + terms(z, "2.13944", "28.593", "28.0108", "-31.409", "-166.975", "-387.429",
                                                 "-697.854")
                                         + l * terms(z, 0, "33.8492", "97.9845", "106.223", "-78.5852", "-618.344",
                                                     "-1688.32")),
                   "-1.93409 0.896643 0.739905 0.605819 0.511284 0.443902 0.394799 0.358192 0.330311 0.30866 "
                   "0.291553 0.277824 0.266654 0.257453 0.249788 0.243341 0.237868")
C10Z2tri = c10_fit("0.35", lambda z, l: (mpf("-0.987062") / z
                                         + terms(z, "-1.13764", "-1.09363", "-1.94448", "-2.0342", "-2.20973",
                                                 "-2.35256", "-2.47336")
                                         + l * terms(z, "-1.5", "-3.79364", "-6.87688", "-10.8345", "-15.0857",
                                                     "-19.6523", "-24.4813")
                                         + l**2 * terms(z, 0, "0.222222", "-0.0277778")),
                   "-0.746008 -0.800433 -0.836781 -0.861648 -0.879561 -0.893037 -0.903527 -0.911919 -0.918783 "
                   "-0.924499 -0.929333 -0.933474 -0.937061 -0.940198 -0.942964 -0.945422 -0.947621")

# ------------------------------------------------ charged-Higgs functions


def G4H(y, au):
    v, l, Lam = y - 1, log(y), li2(1 - 1 / y)
    return au**2 * (poly([1030, -2763, -15, 980], y) * y * l / (108 * v**5)
                    + poly([515, -906, 99, 182], y) * y * Lam / (54 * v**4)
                    + poly([-29467, 68142, -6717, -18134], y) * y / (1944 * v**4))


def G3H(y, au):
    v, l, Lam = y - 1, log(y), li2(1 - 1 / y)
    return au**2 * ((30 * y**2 - 66 * y - 56) * y * l / (81 * v**4) + (10 * y**3 + 30 * y - 20) * y * Lam / (27 * v**4)
                    + (6 * y**2 - 187 * y + 213) * y / (81 * v**3))


def C9llH0(x, y, au):
    v = y - 1
    return x * au**2 / 8 * (y / v) * (1 - log(y) / v)


def D9H0(y, au):
    v, l = y - 1, log(y)
    return au**2 * ((-3 * y**3 + 6 * y - 4) * y * l / (18 * v**4) + (47 * y**2 - 79 * y + 38) * y / (108 * v**3))


def C9llH1(x, y, au, L):
    v, l, Lam = y - 1, log(y), li2(1 - 1 / y)
    return x * au**2 / (8 * y) * ((88 * y**2 - 24 * y**3) * l / (3 * v**3) + (16 * y**2 - 8 * y**3) * Lam / v**2
                                  + (32 * y**3 - 96 * y**2) / (3 * v**2)
                                  + L * ((8 * y**3 - 24 * y**2) / v**2 + 16 * y**2 * l / v**3))


def D9H1(y, au, L):
    v, l, Lam = y - 1, log(y), li2(1 - 1 / y)
    return au**2 * (poly([596, -672, 64, 204], y) * y * l / (81 * v**5)
                    + poly([380, -528, 72, 128], y) * y * Lam / (81 * v**4)
                    + poly([-6175, 9138, -3927, -764], y) * y / (729 * v**4)
                    + L * (poly([432, -456, 40, 128], y) * y * l / (81 * v**5)
                           + poly([-352, -972, 1944, -1052], y) * y / (243 * v**4)))


def F0SP(x):
    return ((x - 3) / 2 - x * (x - 2) * log(x) / (x - 1)) / (8 * (x - 1)**2)


# The fits of the parts of C7H2 and C8H2 free of L: below y = 0.16 the sum of
# s_km y^k ln^m y (rows m = 0 ... 3, columns k = 1 ... 5), up to y = 1 a
# polynomial in 1 - y, below 10.5 one in 1 - 1/y, above an expansion in 1/y
# (the constant and c_1 ... c_5 of 1/y^k, then those of ln y / y^k).
THREE_LOOP_FITS = {
    "C7H2lulumt": (["-8.27754 -480.917 -1158.21 -1491.65 -823.03",
                    "4.31733 -396.082 -1292.39 -2540.33 -3362.49",
                    "0.922497 -112.353 -348.239 -541.372 -412.426",
                    "0 -20.7325 -34.5021 -23.2551 42.3018"],
                   "1.2835 -0.715834 -0.303943 -0.154911 -0.0862524 -0.0502032 -0.0296977 -0.0173999 -0.00975217 "
                   "-0.00487721 -0.0017209 0.000337773 0.00167884 0.00254213 0.00308287 0.0034037 0.00357366",
                   "1.2835 0.715834 0.411891 0.262859 0.182486 0.134723 0.104026 0.0830584 0.0680429 0.0568813 "
                   "0.0483331 0.0416253 0.0362548 0.0318817 0.0282691 0.0252475 0.0226928",
                   "3.96988 15.3541 47.0925 79.1456 24.4124 -274.233",
                   "0 -8.75279 -38.1211 -103.794 -168.261 -72.1251"),
    "C7H2ldlumt": (["-572.224 -524.114 166.709 1479.91 2828.07",
                    "-453.485 -870.291 -826.157 169.874 1985.76",
                    "-123.519 -195.667 -46.6111 323.191 469.396",
                    "-20.9383 -8.88889 19.7284 36.0768 -66.631"],
                   "12.8225 1.66323 0.77799 0.375487 0.158083 0.0302107 -0.0486763 -0.0986447 -0.130636 -0.15103 "
                   "-0.163732 -0.171227 -0.175145 -0.17658 -0.176283 -0.174777 -0.172432",
                   "12.8225 -1.66323 -0.885238 -0.482735 -0.297636 -0.202068 -0.147045 -0.112501 -0.0893095 "
                   "-0.0729095 -0.0608295 -0.0516382 -0.0444588 -0.038729 -0.0340731 -0.030232 -0.0270216",
                   "8.08756 -12.9103 -49.3185 -78.8992 -24.9665 194.326",
                   "0 9.75728 38.4258 106.216 168.442 101.082"),
    "C8H2lulumt": (["0.743716 -805.468 -3357.02 -9016.34 -19606.1",
                    "3.23783 -602.665 -3077.38 -10102.2 -26090.2",
                    "0.690844 -169.105 -779.588 -2243.8 -5251.1",
                    "0 -22.9807 -66.3202 -143.424 -226.68"],
                   "1.18809 -0.407808 -0.20763 -0.126464 -0.0856991 -0.0620372 -0.0468892 -0.0365182 -0.0290741 "
                   "-0.0235439 -0.0193272 -0.0160457 -0.0134495 -0.0113673 -0.00967771 -0.00829289 -0.00714781",
                   "1.18809 0.407808 0.200178 0.119012 0.0786112 0.0553134 0.0406051 0.0307493 0.023859 0.0188842 "
                   "0.0151985 0.0124088 0.0102586 0.00857494 0.00723815 0.00616365 0.00529038",
                   "0.27835 -5.21409 -39.7588 -66.3939 96.3468 826.151",
                   "0 0 20.0187 78.5823 91.89 -300.663"),
    "C8H2ldlumt": (["-929.846 -2942.88 -6480.66 -11683.8 -15961.9",
                    "-658.39 -2769.99 -7906.35 -17770 -29962.3",
                    "-174.653 -612.625 -1438.79 -2776.64 -2626.73",
                    "-19.7963 -31.8333 -40.6759 54.6584 1002.93"],
                   "-0.610999 1.09548 0.649151 0.459582 0.356928 0.291027 0.243786 0.207532 0.178511 0.154649 "
                   "0.134673 0.117736 0.103236 0.0907291 0.0798733 0.0704007 0.0620968",
                   "-0.610999 -1.09548 -0.446333 -0.256764 -0.169848 -0.119684 -0.0876105 -0.0659531 -0.0507877 "
                   "-0.0398674 -0.0318194 -0.0257687 -0.0211391 -0.0175414 -0.0147063 -0.0124441 -0.0106184",
                   "-3.17375 10.8891 63.7396 62.2604 -205.702 -1002.87",
                   "0 0 -35.4207 -110.665 -71.6153 476.897"),
}


def three_loop_fit(name):
    low, middle, upper, inverse, inverse_log = THREE_LOOP_FITS[name]

    def fit(y):
        def numbers(text):
            return [mpf(c) for c in text.split()]

        l = log(y)
        if y < mpf("0.16"):
            return sum(c * y**(k + 1) * l**m for m, row in enumerate(low) for k, c in enumerate(numbers(row)))
        if y <= 1:
            return sum(c * (1 - y)**k for k, c in enumerate(numbers(middle)))
        if y < mpf("10.5"):
            return sum(c * (1 - 1 / y)**k for k, c in enumerate(numbers(upper)))
        return sum((c + d * l) / y**k for k, (c, d) in enumerate(zip(numbers(inverse), numbers(inverse_log))))
    return fit


FITS = {name: three_loop_fit(name) for name in THREE_LOOP_FITS}


def C7H2(y, au, ad, L):
    P1, P2, P3, P4 = nnlo.c7h2_logs(y)
    return au * ad * (L**2 * P1 + L * P2 + FITS["C7H2ldlumt"](y)) + au**2 * (L**2 * P3 + L * P4 + FITS["C7H2lulumt"](y))


def C8H2(y, au, ad, L):
    Q1, Q2, Q3, Q4 = nnlo.c8h2_logs(y)
    return au * ad * (L**2 * Q1 + L * Q2 + FITS["C8H2ldlumt"](y)) + au**2 * (L**2 * Q3 + L * Q4 + FITS["C8H2lulumt"](y))


FUNCTIONS = {
    "A0t": sm.A0, "B0t": B0t, "C0t": C0t, "D0t": D0t, "E0t": sm.E0, "F0t": sm.F0, "S0": S0, "X0": X0, "Y0": Y0,
    "h1": h1, "h3": h3, "f": f,
    "A1t": sm.A1, "B1t": B1t, "C1t": C1t, "D1t": D1t, "E1t": sm.E1, "F1t": sm.F1, "G1t": sm.G1, "T": sm.T,
    "C7t2mt": sm.C7t2mt, "C7c2MW": sm.C7c2MW, "C8t2mt": sm.C8t2mt, "C8c2MW": sm.C8c2MW,
    "C10Wt2mt": C10Wt2mt, "C10Wc2MW": C10Wc2MW, "C10Zt2mt": C10Zt2mt, "C10Z2tri": C10Z2tri,
    "X1": X1, "Y1": Y1, "D0": D0, "D2p": D2p, "h4": h4, "H2": H2, "B": B, "psi": digamma,
    "F7_1": thdm.F7_1, "F7_2": thdm.F7_2, "F8_1": thdm.F8_1, "F8_2": thdm.F8_2,
    "G7H": thdm.G7H, "Delta7H": thdm.Delta7H, "G8H": thdm.G8H, "Delta8H": thdm.Delta8H, "EH": thdm.EH,
    "G4H": G4H, "Delta4H": nnlo.Delta4H, "G3H": G3H, "Delta3H": nnlo.Delta3H,
    "D9H0": D9H0, "D9H1": D9H1, "C9llH0": C9llH0, "C9llH1": C9llH1, "C7H2": C7H2, "C8H2": C8H2,
    "F0SP": F0SP,
}
FUNCTIONS.update(FITS)
FUNCTIONS.update({name: fn for name, fn in scalar.FUNCTIONS.items() if name.endswith("SP")})
FUNCTIONS.update({"CSc_2HDM": scalar.CSc, "CPc_2HDM": scalar.CPc})  # with the couplings as arguments
FUNCTIONS.update(susy.FUNCTIONS)

# ------------------------------------------------ the points

# Functions of y = m_t^2/M_H+^2: where y stands among the arguments.
OF_Y = {name: 0 for name in ("F7_1", "F7_2", "F8_1", "F8_2", "G7H", "Delta7H", "G8H", "Delta8H", "EH", "G4H",
                             "Delta4H", "G3H", "Delta3H", "D9H0", "D9H1", "C7H2", "C8H2")}
OF_Y.update({"C9llH0": 1, "C9llH1": 1})
# Around y = 1, close to it, and far on either side.
Y_POINTS = ([round(0.9 + 0.01 * k, 2) for k in range(21)]
            + [0.999, 1.001, 0.99998, 1.00002, 0.99999999, 1.00000001, 0.05, 0.3, 0.6, 1.6, 2.5, 7.0])
AU, AD, LH, XT = 0.8, -1.3, 0.4, 4.6


def groups():
    """(functions, argument tuples) in the order of the file: every
    function of a group at each point in turn."""
    yield "A0t B0t C0t D0t E0t F0t S0 X0 Y0 h1 h3 f", [(x,) for x in (0.3, 2.5, 4.7, 7.9, 30.0)]
    yield "A1t B1t C1t D1t E1t F1t G1t", [(0.3, -0.4), (2.5, 0.7), (4.7, -0.05), (4.7, 0.0), (9.0, 1.3)]
    yield "T", [(x,) for x in (0.25, 0.3, 1.7, 10.0)]
    yield ("C7t2mt C7c2MW C8t2mt C8c2MW C10Wt2mt C10Wc2MW C10Zt2mt C10Z2tri",
           [(x,) for x in (2.0, 4.5, 6.0, 6.5, 8.0, 8.3, 12.0, 40.0)])
    yield "X1 Y1", [(4.7, 163.0, 80.4), (2.5, 80.4, 80.4), (0.3, 10.0, 80.0)]
    yield "D0 D2p", [(0.3, 2.2, 3.7, 5.1), (1.5, 0.2, 7.0, 3.0)]
    yield "h4 H2", [(0.3, 2.5), (4.0, 0.5)]
    yield "B", [(100.0, 300.0, 91.2), (500.0, 200.0, 1000.0)]
    yield "psi", [(n,) for n in (1.0, 2.0, 3.0, 5.0, 10.0)]
    for y in Y_POINTS:
        yield "F7_1 F7_2 F8_1 F8_2", [(y,)]
        yield "G7H Delta7H G8H Delta8H", [(y, AU, AD)]
        yield "EH G4H Delta4H G3H Delta3H D9H0", [(y, AU)]
        yield "D9H1", [(y, AU, LH)]
        yield "C9llH0", [(XT, y, AU)]
        yield "C9llH1", [(XT, y, AU, LH)]
    yield "C7H2 C8H2", [(y, AU, AD, L) for y in Y_POINTS for L in (0.0, -0.3)]
    yield "C7H2lulumt C7H2ldlumt C8H2lulumt C8H2ldlumt", [(y,) for y in (0.05, 0.15, 0.16, 0.5, 1.0, 2.0, 10.4, 10.5,
                                                                          30.0)]
    yield "F0SP", [(x,) for x in (0.3, 2.5, 4.6)]
    yield " ".join(f"F{k}SP" for k in range(1, 13)), [(4.6, 0.3), (0.5, 2.7), (4.6, 12.0)]
    yield "CSc_2HDM CPc_2HDM", [(0.7, 4.6, 0.8, -1.3, 0.4, 0.23), (12.0, 4.6, 1.2, 0.5, -0.9, 0.23)]
    yield "h10 h20 h30 h40 h50 h60 f20 f80 f151 f161", [(x,) for x in (0.3, 2.5, 7.0)]
    yield ("f30 f40 f70 f110 q11 q21 q31 q41 q51 q61 f31 f41 f111 f141 f171 f181 f191 f51",
           [(0.3, 2.5), (4.1, 0.6)])
    yield "f50 f60 f81 f91 f121 f131 f90 f100", [(0.3, 2.5, 7.1, 1.7), (4.1, 0.6, 1.7, 0.2)]
    yield "h11 h21 h31 h41 h51 h61 h71", [(0.3, 0.7), (2.5, -1.2), (7.0, 0.0), (0.3, 0.3), (0.5, 1.0), (1.5, 1.0)]


def rows():
    """(function, arguments as floats) of every line, in order."""
    for names, points in groups():
        for point in points:
            for name in names.split():
                yield name, point[:ARITY[name]]


def arity(name):
    """The number of arguments a function takes in the table."""
    if name in ("D0", "D2p"):
        return 4
    if name == "psi":
        return 1
    fn = FUNCTIONS[name]
    return fn.__code__.co_argcount - len(fn.__defaults__ or ())


ARITY = {name: arity(name) for name in FUNCTIONS}


def tolerance(name, args):
    if name == "psi":
        # The library's Euler constant is the double one unit below the
        # correctly rounded one.
        return "1e-15"
    if name == "f51":
        # Its central difference of f40 cancels four digits.
        return "1e-10"
    if name in OF_Y and abs(args[OF_Y[name]] - 1) >= 0.4:
        # The closed forms cancel terms up to (y - 1)^-6 there.
        return "1e-10"
    return "1e-12"


def evaluate(name, args):
    """The value to 30 digits or more: evaluated at 60 digits and then at
    twice as many until two evaluations agree."""
    fn = FUNCTIONS[name]
    at_one = name in OF_Y and args[OF_Y[name]] == 1.0
    dps = 400 if at_one else 60
    previous = None
    while True:
        mp.dps = dps
        x = [mpf(a) for a in args]  # the doubles, exactly
        if name == "psi":
            x = [int(args[0])]
        if at_one:
            x[OF_Y[name]] = 1 + mpf(10)**-40
        value = fn(*x)
        if previous is not None and abs(value - previous) <= mpf(10)**-30 * abs(value):
            return value
        if dps > 3200:
            raise RuntimeError(f"{name}{tuple(args)} does not settle with the working precision")
        previous, dps = value, 2 * dps


HEADER = """\
# Reference values of the loop functions, one evaluation per line:
# function, its arguments (up to six; empty fields unused), the value, and
# the relative tolerance of the comparison.
#
# Written by tools/checks/loop_function_reference.py, a second
# transcription of every formula evaluated with mpmath: change the script
# and run it again rather than editing this file. Each argument is the
# double written here; a function of y = m_t^2/M_H^2 at y = 1 is taken at
# y = 1 + 1e-40; every value is evaluated at 60 digits or more (until two
# precisions agree to 30 digits) and rounded to 20. psi is mpmath's
# digamma. No value here was computed by the library.
#
# Tolerances: 1e-12; 1e-10 for the charged-Higgs functions at |y - 1| >= 0.4,
# where their closed forms cancel terms up to (y - 1)^-6, and for f51, whose
# central difference of f40 cancels four digits; 1e-15 for psi against the
# digamma function, since the stored Euler constant is one unit low.
#
# F11SP and CPc_2HDM take the one coefficient each that makes them finite
# where their two ratios meet (tools/checks/charged_higgs_scalar_degenerate.py
# says which and why).
function,a1,a2,a3,a4,a5,a6,value,tolerance
"""


def table():
    lines = [HEADER]
    for name, args in rows():
        fields = [repr(float(a)) for a in args] + [""] * (6 - len(args))
        value = mp.nstr(evaluate(name, args), 20)
        lines.append(",".join([name] + fields + [value, tolerance(name, args)]) + "\n")
    return "".join(lines)


def main():
    arguments = sys.argv[1:]
    path = pathlib.Path(arguments[arguments.index("--table") + 1]) if "--table" in arguments else TABLE
    text = table()
    if "--write" in arguments:
        path.write_text(text, encoding="utf-8")
        return 0
    if "--check" in arguments:
        return 0 if regenerated.matches(path, text, pathlib.Path(__file__).name) else 1
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
