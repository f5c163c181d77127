"""Reference values of the B -> Xs gamma photon-spectrum functions at 30
digits, for the tests in core/tests/BusinessLogic/Decays/BXsGammaTest.cpp.

The two-loop spectrum functions F2nf, F2a and F2na are written out here a
second time from their published form, with mpmath's polylogarithms, and
integrated with mpmath's tanh-sinh quadrature; the tests compare the
library's adaptive Gauss-Kronrod values (relative tolerance 1e-3) with these.

Run: /work/deps/venv/bin/python tools/checks/bxs_gamma_reference.py
"""
from mpmath import mp, mpf, log, polylog, pi, zeta, atan, sqrt, quad

mp.dps = 30


def li2(x):
    return polylog(2, x)


def li3(x):
    return polylog(3, x)


def G(t):
    t = mpf(t)
    if t < 4:
        th = atan(sqrt(t / (4 - t)))
        return -2 * th**2
    a = log((sqrt(t) + sqrt(t - 4)) / 2)
    return 2 * a**2 - pi**2 / 2 - 2j * pi * a


def phi77(d):
    d = mpf(d)
    L = log(d)
    return -mpf(2) / 3 * L**2 - mpf(7) / 3 * L - mpf(31) / 9 + mpf(10) / 3 * d + d**2 / 3 - mpf(2) / 9 * d**3 \
        + d * (d - 4) * L / 3


def phi47(d):
    d = mpf(d)
    a = (1 - d) / (3 + d)
    th = atan(sqrt(a))
    return (469 * d**3 - 246 * d**2 - 450 * d) / 2916 + (34 * d**2 + 59 * d - 18) * d**2 * log(d) / (486 * (1 - d)) \
        + (pi * sqrt(3) / 18 - pi**2 / 54) + mpf(2) / 9 * (d**2 + 2 * d + 3) * th**2 \
        - (d**2 + 4 * d + 3) * sqrt(a) * th / 3


def F2nf(x):
    y, l, lx = 1 - x, log(1 - x), log(x)
    return ((x**2 - 3) / (6 * (x - 1)) * (l * lx + li2(1 - x)) - l**2 / (2 * y) - mpf(13) / 36 * l / y
            + (mpf(85) / 72 - pi**2 / 18) / y - (1 + x) * l**2 / 4 - (6 * x**2 - 25 * x - 1) * l / 36 + l / (2 * x)
            - (1 + x) * pi**2 / 36 + (38 * x**2 - 55 * x - 49) / 72)


def common(x):
    A = x**3 - 4 * x**2 + 4 * x + 1
    E = x**3 - 2 * x**2 + 2 * x
    Q = x**8 - 6 * x**7 + 9 * x**6 + 27 * x**5 - 140 * x**4 + 219 * x**3 - 124 * x**2 + 28 * x - 6
    R = 8 * x**6 - 46 * x**5 + 64 * x**4 - 3 * x**3 - 27 * x**2 + 21 * x - 9
    S = 2 * x**4 - 29 * x**3 + 73 * x**2 - 57 * x + 15
    T = li3(x / (2 - x)) - li3(-x / (2 - x)) - 2 * li3(1 / (2 - x)) + zeta(3) / 4
    return A, E, Q, R, S, T


def F2a(x):
    A, E, Q, R, S, T = common(x)
    y, l, lx, l2, m = 1 - x, log(1 - x), log(x), log(2 - x), x - 1
    z3 = zeta(3)
    return (mpf(21) / 8 * l**2 / y + l**3 / (2 * y) + (mpf(271) / 48 - pi**2 / 6) * l / y
            + (mpf(425) / 96 - pi**2 / 6 - z3 / 2) / y
            + T * A / (2 * m)
            + li2(x - 1) * ((E - 3) * l / (2 * m) - Q / (12 * x * m**3))
            - 2 * m**2 * li3(x - 1)
            + li2(1 - x) * ((2 * x**3 - 9 * x**2 - 2 * x + 11) * l / (4 * m) - R / (12 * x * m**3))
            + A * l2**3 / (6 * m) - (4 * x**3 - 17 * x**2 + 4 * x + 11) * li3(1 - x) / (4 * m)
            - (2 * x**3 - 9 * x**2 + 13) * li3(x) / (4 * m)
            + l2 * (-A * l**2 / (2 * m) - Q * l / (12 * x * m**3) - A * pi**2 / (12 * m))
            + lx * (-(x**2 + 8 * x - 11) * l**2 / (8 * m) - R * l / (12 * x * m**3))
            + (x**5 - 3 * x**4 + 5 * x**3 + 7 * x**2 + 5 * x - 9) * l**2 / (24 * x) + (1 + E) * l**3 / (4 * x)
            + l * ((x - x**2 - 3) * pi**2 / 12 - (4 * x**5 + 2 * x**4 - 41 * x**3 - 48 * x**2 + 151 * x - 36) * m
                   / (48 * x))
            - (x**4 - x**3 - 11 * x**2 + 13 * x + 3) * (x - 2) * pi**2 / (72 * x)
            + (x**3 - 11 * x**2 - 2 * x + 18) * z3 / (4 * m)
            - (8 * x**4 - 244 * x**3 + 175 * x**2 + 598 * x - 569) / (96 * m))


def F2na(x):
    A, E, Q, R, S, T = common(x)
    y, l, lx, l2, m = 1 - x, log(1 - x), log(x), log(2 - x), x - 1
    z3 = zeta(3)
    return (mpf(11) / 8 * l**2 / y + (mpf(95) / 144 + pi**2 / 12) * l / y
            + (-mpf(905) / 288 + 17 * pi**2 / 72 + z3 / 4) / y
            - T * A / (4 * m) + m**2 * li3(x - 1)
            + li2(x - 1) * (Q / (24 * x * m**3) - (E - 3) * l / (4 * m))
            + l2 * (A * l**2 / (4 * m) + Q * l / (24 * x * m**3) + A * pi**2 / (24 * m)) - A * l2**3 / (12 * m)
            + li2(1 - x) * (S * (1 + x) / (24 * m**3) + (3 - x) * x * l / 4)
            + A * li3(x) / (4 * m) + (x - 3) * x * li3(1 - x) / 2
            + S * (1 + x) * l * lx / (24 * m**3) - m**2 * l**3 / 8 - (x**3 - 5 * x**2 + 9 * x - 35) * (2 + x) * l**2 / 48
            + l * ((6 * x**5 + 51 * x**4 - 392 * x**3 + 219 * x**2 + 92 * x + 72) / (144 * x * m)
                   + (x**2 - x + 3) * pi**2 / 24)
            + (x**5 - 3 * x**4 - 3 * x**3 + 34 * x**2 - 24 * x + 3) * pi**2 / (144 * x)
            - (x**3 - 10 * x**2 + 6 * x + 7) * z3 / (8 * m)
            + (12 * x**4 - 754 * x**3 + 1191 * x**2 + 264 * x - 761) / (288 * m))


def phi22(z, d):
    z, d = mpf(z), mpf(d)
    b = (1 - d) / z

    def u(t):
        return abs(G(t) / t + mpf(1) / 2) ** 2
    i1 = quad(lambda t: u(t) * (1 - z * t), [0, 4, b])
    i2 = quad(lambda t: u(t) * (1 - z * t) ** 2, [b, 1 / z])
    return (d * i1 + i2) * 16 * z / 27


def phi27(z, d):
    z, d = mpf(z), mpf(d)
    b = (1 - d) / z

    def v(t):
        g = G(t)
        return (g.real if isinstance(g, mp.mpc) else g) + t / 2
    i1 = quad(v, [0, 4, b])
    i2 = quad(lambda t: v(t) * (1 - z * t), [b, 1 / z])
    return (d * i1 + i2) * (-8 * z**2 / 9)


def h77(d):
    return 4 * quad(F2nf, [0, 1 - mpf(d)])


def rem_integral(d):
    return quad(lambda x: (16 * F2a(x) + 36 * F2na(x) + 87 * F2nf(x)) / 9, [0, 1 - mpf(d)])


if __name__ == "__main__":
    for t in (3.9, 4, 5, 20):
        print(f"G({t}) =", mp.nstr(G(t), 15))
    print("phi77(0.3) =", mp.nstr(phi77(0.3), 15))
    print("phi47(0.3) =", mp.nstr(phi47(0.3), 15))
    for x in (0.1, 0.5, 0.9):
        print(f"F2nf({x}) = {mp.nstr(F2nf(mpf(x)), 15)}  F2a({x}) = {mp.nstr(F2a(mpf(x)), 15)}"
              f"  F2na({x}) = {mp.nstr(F2na(mpf(x)), 15)}")
    for z, d in ((0.06, 0.3), (0.1, 0.5)):
        print(f"phi22({z}, {d}) =", mp.nstr(phi22(z, d), 15), f" phi27({z}, {d}) =", mp.nstr(phi27(z, d), 15))
    for d in (0.3, 0.5, 0.2966):
        print(f"h77({d}) =", mp.nstr(h77(d), 15), f" integral of the phi77 remainder({d}) =",
              mp.nstr(rem_integral(d), 15))
