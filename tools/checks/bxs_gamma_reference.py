"""Reference values of the B -> Xs gamma photon-spectrum functions at 30
digits, for the tests in core/tests/BusinessLogic/Decays/BXsGammaTest.cpp.

The two-loop spectrum functions F2nf, F2a and F2na are written out here a
second time from their published form, with mpmath's polylogarithms, and
integrated with mpmath's tanh-sinh quadrature; the tests compare the
library's adaptive Gauss-Kronrod values (relative tolerance 1e-3) with these.

Run (with mpmath installed): python tools/checks/bxs_gamma_reference.py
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


def a_fn(z):
    z = mpf(z)
    L = log(z)
    A1 = -4.396038843175235 - (3 * pi**2 / 4 - mpf(5) / 2) * L + L**2 / 4 + L**3 / 12
    A2 = (mpf(7) / 4 + 2 * pi**2 / 3) - pi**2 / 2 * L - L**2 / 4 + L**3 / 12
    A3 = -(mpf(7) / 6 + pi**2 / 4) + 2 * L - mpf(3) / 4 * L**2
    A4 = (mpf(457) / 216 - 5 * pi**2 / 18) - L / 72 - mpf(5) / 6 * L**2
    A5 = -0.7351086208999194 - mpf(185) / 144 * L - mpf(35) / 24 * L**2
    A6 = -1.8879596211438265 - 4.12875 * L - 3.15 * L**2
    return mpf(16) / 9 * (A1 * z + A2 * z**2 + A3 * z**3 + A4 * z**4 + A5 * z**5 + A6 * z**6)


def b_fn(z):
    z = mpf(z)
    L = log(z)
    B1 = (3 - pi**2 / 6) * -1 - L
    B2 = pi**2 + mpf(1) / 2 - 2 * L - L**2 / 2
    B3 = -(mpf(25) / 12 + pi**2 / 9) - mpf(19) / 18 * L + 2 * L**2
    B4 = mpf(137) / 30 * L - mpf(1376) / 225 + 2 * L**2 + 2 * pi**2 / 3
    B5 = mpf(887) / 84 * L - 11.16641156462585 + 5 * L**2 + 5 * pi**2 / 3
    B6 = mpf(16597) / 540 * L - 28.884948559670782 + 14 * L**2 + 14 * pi**2 / 3
    return -mpf(8) / 9 * (B1 * z - 2 * pi**2 / 3 * z**1.5 + B2 * z**2 + B3 * z**3 + B4 * z**4 + B5 * z**5 + B6 * z**6)


def r22(z):
    z = mpf(z)
    a = log(z)
    z3 = zeta(3)
    return (8.602274270444182
            - mpf(4) / 1215 * z * (6840 * a - 27302.6010186695 - 1440 * pi**2 * a - 2520 * z3 * a + 120 * a**2
                                   + 100 * a**3 - 30 * a**4)
            - 64 * pi**2 / 243 * (43 - 12 * log(2) - 3 * a) * z**1.5
            - mpf(2) / 1215 * z**2 * (25730.632769599353 - 1110 * a - 1560 * pi**2 * a + 1440 * z3 * a + 990 * a**2
                                      + 260 * a**3 - 60 * a**4)
            + 2240 * pi**2 / 243 * z**2.5
            - mpf(2) / 2187 * z**3 * (-1438.1418949413492 - 19494 * a - 504 * pi**2 * a - 5184 * a**2 + 2160 * a**3)
            - 4.003079052557066 * z**3.5
            + z**4 * (28.940252479772845 + 24.203786008230452 * a + 352 * pi**2 / 243 * a + mpf(88) / 243 * a**2
                      - mpf(512) / 243 * a**3))


def dr2_dlogz(z):
    z = mpf(z)
    a = log(z)
    return (16 * pi**2 / 9 * z**1.5
            + z * ((mpf(112) / 9 - 8 * pi**2 / 3) * a - 28.873632630813745 + mpf(16) / 9 * a**2 + mpf(8) / 27 * a**3)
            + z**2 * ((mpf(128) / 9 - 16 * pi**2 / 27) + (mpf(64) / 9 - 32 * pi**2 / 9) * a + mpf(8) / 9 * a**2
                      + mpf(16) / 27 * a**3)
            + z**3 * (mpf(392) / 27 * a + mpf(620) / 81 - 56 * pi**2 / 27 - mpf(56) / 3 * a**2)
            + z**4 * (-20.369236605352768 - mpf(18512) / 405 * a - mpf(704) / 27 * a**2)
            + z**5 * (-281.8823388951254 - mpf(82130) / 567 * a - mpf(1900) / 27 * a**2)
            + z**6 * (-908.9898937376672 - mpf(988402) / 2025 * a - mpf(3248) / 15 * a**2))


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
    for z in (0.06, 0.1):
        print(f"a({z}) = {mp.nstr(a_fn(z), 15)}  b({z}) = {mp.nstr(b_fn(z), 15)}  r22({z}) = {mp.nstr(r22(z), 15)}"
              f"  dr2_dlogz({z}) = {mp.nstr(dr2_dlogz(z), 15)}")
    for z, d in ((0.06, 0.3), (0.1, 0.5)):
        print(f"phi22({z}, {d}) =", mp.nstr(phi22(z, d), 15), f" phi27({z}, {d}) =", mp.nstr(phi27(z, d), 15))
    for d in (0.3, 0.5, 0.2966):
        print(f"h77({d}) =", mp.nstr(h77(d), 15), f" integral of the phi77 remainder({d}) =",
              mp.nstr(rem_integral(d), 15))
