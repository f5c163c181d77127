"""The whole B -> Xs gamma branching ratio at 30 digits, for the test
BXsGammaNnlo.RateMatchesAnIndependentEvaluation in
core/tests/BusinessLogic/Decays/BXsGammaTest.cpp.

Every function of the rate (photon-energy-cut functions, charm-mass
expansions, the K matrices, the NNLO remainder, N, C and the electromagnetic
correction) is written out here a second time, independently of the C++
code, and evaluated with mpmath (tanh-sinh quadrature, polylogarithms). The
main program evaluates the inputs of the test's fixture; `Eval` takes any
other set of decay members and coefficient maps.

Run (with mpmath installed): python tools/checks/bxs_gamma_rate.py (with mpmath
installed as for bxs_gamma_reference.py)
"""

from mpmath import mp, mpf, mpc, log, sqrt, atan, pi, zeta, polylog, quad, conj, re, fabs

mp.dps = 30
PI2 = pi**2
Z3 = zeta(3)


def Li2(x):
    return re(polylog(2, x))


def Li3(x):
    return re(polylog(3, x))


class Eval:
    def __init__(self, inp, wlo, wnlo, wnnlo, wlo_mu0, alpha_s_46):
        for k, v in inp.items():
            setattr(self, k, mpf(v))
        self.wlo, self.wnlo, self.wnnlo, self.wlo0 = wlo, wnlo, wnnlo, wlo_mu0
        self.alpha_s_46 = mpf(alpha_s_46)
        self.beta0 = mpf(23) / 3
        self.x_b = mpf("-0.168440839756")

    def c(self, m, k):
        return mpc(m.get(k, 0))

    # ---------------- photon-energy cut functions
    def G(self, t):
        t = mpf(t)
        if t < 4:
            th = atan(sqrt(t / (4 - t)))
            return mpc(-2 * th**2, 0)
        a = log((sqrt(t) + sqrt(t - 4)) / 2)
        return mpc(2 * a**2 - PI2 / 2, -2 * pi * a)

    def phi_22(self, z, d):
        b = (1 - d) / z
        u = lambda t: abs(self.G(t) / t + mpf(1) / 2) ** 2
        I1 = quad(lambda t: u(t) * (1 - z * t), [0, min(b, 4), b] if b > 4 else [0, b])
        I2 = quad(lambda t: u(t) * (1 - z * t) ** 2, [b, 4, 1 / z] if b < 4 else [b, 1 / z])
        return (d * I1 + I2) * 16 * z / 27

    def phi_27(self, z, d):
        b = (1 - d) / z
        v = lambda t: re(self.G(t)) + t / 2
        I1 = quad(v, [0, min(b, 4), b] if b > 4 else [0, b])
        I2 = quad(lambda t: v(t) * (1 - z * t), [b, 4, 1 / z] if b < 4 else [b, 1 / z])
        return (d * I1 + I2) * (-8 * z**2 / 9)

    def phi_47(self, d):
        a = (1 - d) / (3 + d)
        th = atan(sqrt(a))
        return ((469 * d**3 - 246 * d**2 - 450 * d) / 2916 + (34 * d**2 + 59 * d - 18) * d**2 * log(d) / (486 * (1 - d))
                + (pi * sqrt(3) / 18 - PI2 / 54) + mpf(2) / 9 * (d**2 + 2 * d + 3) * th**2
                - mpf(1) / 3 * (d**2 + 4 * d + 3) * sqrt(a) * th)

    def phi_77(self, d):
        L = log(d)
        return (-mpf(2) / 3 * L**2 - mpf(7) / 3 * L - mpf(31) / 9 + mpf(10) / 3 * d + d**2 / 3 - mpf(2) / 9 * d**3
                + mpf(1) / 3 * d * (d - 4) * L)

    def phi_78(self, d):
        return mpf(8) / 9 * (Li2(1 - d) - PI2 / 6 - d * log(d) + mpf(9) / 4 * d - d**2 / 4 + d**3 / 12)

    def Lbs(self):
        return log(self.m_b / self.m_s)

    def phi_88(self, d):
        L = self.Lbs()
        return mpf(1) / 27 * (-2 * L * (d**2 + 2 * d + 4 * log(1 - d)) + 4 * Li2(1 - d) - 2 * PI2 / 3
                              - d * (2 + d) * log(d) + 8 * log(1 - d) - mpf(2) / 3 * d**3 + 3 * d**2 + 7 * d)

    def phi_1(self, d, z):
        M = [[mpf(0)] * 8 for _ in range(8)]
        p22, p27, p47 = self.phi_22(z, d), self.phi_27(z, d), self.phi_47(d)
        p77, p78, p88 = self.phi_77(d), self.phi_78(d), self.phi_88(d)
        M[0][0] = p22 / 36; M[0][1] = -p22 / 3; M[0][6] = -p27 / 6; M[0][7] = p27 / 18
        M[1][1] = p22; M[1][6] = p27; M[1][7] = -p27 / 3
        M[3][6] = p47; M[3][7] = -p47 / 3
        M[6][6] = p77; M[6][7] = p78; M[7][7] = p88
        return M

    def F2nf(self, x):
        y = 1 - x; l = log(1 - x); lx = log(x)
        return ((x**2 - 3) / (6 * (x - 1)) * (l * lx + Li2(1 - x))
                - l**2 / (2 * y) - mpf(13) / 36 * l / y + (mpf(85) / 72 - PI2 / 18) / y
                - (1 + x) * l**2 / 4 - (6 * x**2 - 25 * x - 1) * l / 36 + l / (2 * x)
                - (1 + x) * PI2 / 36 + (38 * x**2 - 55 * x - 49) / 72)

    def polys(self, x):
        A = x**3 - 4 * x**2 + 4 * x + 1
        E = x**3 - 2 * x**2 + 2 * x
        Q = x**8 - 6 * x**7 + 9 * x**6 + 27 * x**5 - 140 * x**4 + 219 * x**3 - 124 * x**2 + 28 * x - 6
        R = 8 * x**6 - 46 * x**5 + 64 * x**4 - 3 * x**3 - 27 * x**2 + 21 * x - 9
        S = 2 * x**4 - 29 * x**3 + 73 * x**2 - 57 * x + 15
        T = Li3(x / (2 - x)) - Li3(-x / (2 - x)) - 2 * Li3(1 / (2 - x)) + Z3 / 4
        return A, E, Q, R, S, T

    def F2a(self, x):
        y = 1 - x; l = log(1 - x); lx = log(x); l2 = log(2 - x)
        A, E, Q, R, S, T = self.polys(x)
        xm = x - 1
        return (mpf(21) / 8 * l**2 / y + l**3 / (2 * y) + (mpf(271) / 48 - PI2 / 6) * l / y
                + (mpf(425) / 96 - PI2 / 6 - Z3 / 2) / y
                + T * A / (2 * xm)
                + Li2(x - 1) * ((E - 3) * l / (2 * xm) - Q / (12 * x * xm**3))
                - 2 * xm**2 * Li3(x - 1)
                + Li2(1 - x) * ((2 * x**3 - 9 * x**2 - 2 * x + 11) * l / (4 * xm) - R / (12 * x * xm**3))
                + A * l2**3 / (6 * xm) - (4 * x**3 - 17 * x**2 + 4 * x + 11) * Li3(1 - x) / (4 * xm)
                - (2 * x**3 - 9 * x**2 + 13) * Li3(x) / (4 * xm)
                + l2 * (-A * l**2 / (2 * xm) - Q * l / (12 * x * xm**3) - A * PI2 / (12 * xm))
                + lx * (-(x**2 + 8 * x - 11) * l**2 / (8 * xm) - R * l / (12 * x * xm**3))
                + (x**5 - 3 * x**4 + 5 * x**3 + 7 * x**2 + 5 * x - 9) * l**2 / (24 * x) + (1 + E) * l**3 / (4 * x)
                + l * ((x - x**2 - 3) * PI2 / 12 - (4 * x**5 + 2 * x**4 - 41 * x**3 - 48 * x**2 + 151 * x - 36) * xm / (48 * x))
                - (x**4 - x**3 - 11 * x**2 + 13 * x + 3) * (x - 2) * PI2 / (72 * x)
                + (x**3 - 11 * x**2 - 2 * x + 18) * Z3 / (4 * xm)
                - (8 * x**4 - 244 * x**3 + 175 * x**2 + 598 * x - 569) / (96 * xm))

    def F2na(self, x):
        y = 1 - x; l = log(1 - x); lx = log(x); l2 = log(2 - x)
        A, E, Q, R, S, T = self.polys(x)
        xm = x - 1
        return (mpf(11) / 8 * l**2 / y + (mpf(95) / 144 + PI2 / 12) * l / y + (-mpf(905) / 288 + 17 * PI2 / 72 + Z3 / 4) / y
                - T * A / (4 * xm) + xm**2 * Li3(x - 1)
                + Li2(x - 1) * (Q / (24 * x * xm**3) - (E - 3) * l / (4 * xm))
                + l2 * (A * l**2 / (4 * xm) + Q * l / (24 * x * xm**3) + A * PI2 / (24 * xm)) - A * l2**3 / (12 * xm)
                + Li2(1 - x) * (S * (1 + x) / (24 * xm**3) + (3 - x) * x * l / 4)
                + A * Li3(x) / (4 * xm) + (x - 3) * x * Li3(1 - x) / 2
                + S * (1 + x) * l * lx / (24 * xm**3) - xm**2 * l**3 / 8 - (x**3 - 5 * x**2 + 9 * x - 35) * (2 + x) * l**2 / 48
                + l * ((6 * x**5 + 51 * x**4 - 392 * x**3 + 219 * x**2 + 92 * x + 72) / (144 * x * xm) + (x**2 - x + 3) * PI2 / 24)
                + (x**5 - 3 * x**4 - 3 * x**3 + 34 * x**2 - 24 * x + 3) * PI2 / (144 * x)
                - (x**3 - 10 * x**2 + 6 * x + 7) * Z3 / (8 * xm)
                + (12 * x**4 - 754 * x**3 + 1191 * x**2 + 264 * x - 761) / (288 * xm))

    def h77(self, d):
        return 4 * quad(self.F2nf, [0, 1 - d])

    def phi_77_rem(self, d):
        I = quad(lambda x: (16 * self.F2a(x) + 36 * self.F2na(x) + 87 * self.F2nf(x)) / 9, [0, 1 - d])
        W = (d**3 - 2 * d**2 + 7 * d + 4) * log(d) + 2 * d * log(d)**2 + 7 - mpf(8) / 3 * d - 7 * d**2 + 4 * d**3 - mpf(4) / 3 * d**4
        return -4 * I - W * 8 * pi * self.alpha_s_mb / (27 * d)

    FITS = {
        "h22": [(0.0137, 0.3357, -0.08668), (0.3575, 1.825, -0.3743), (-2.306, -5.8, -6.226), (3.449, -0.548, 17.27)],
        "h27": [(-0.1755, -1.455, 1.119), (0.726, -7.23, 5.977), (13.79, 113.7, -100.4), (-145.1, -307.1, 388.5),
                (475.2, 313, -775.8), (-509.7, -126.1, 646.2)],
        "h28": [(0.02605, 0.1679, -0.197), (-0.03801, 0.6017, -0.7558), (2.755, -10.03, 11.27), (-27.05, 68.47, -72.51),
                (85.87, -289.3, 297.7), (-91.53, 399.8, -399.9)],
    }

    def hfit(self, name, z, d):
        return sum((mpf(str(p)) + mpf(str(q)) * d + mpf(str(r)) * d**2) * z ** (mpf(k) / 2)
                   for k, (p, q, r) in enumerate(self.FITS[name]))

    def h88(self, d):
        L = self.Lbs(); ld = log(d); l1 = log(1 - d)
        return mpf(4) / 27 * (L * (d * (1 + d / 2) * ld - 6 * l1 - 2 * Li2(1 - d) + PI2 / 3 - mpf(16) / 3 * d - mpf(5) / 3 * d**2 + d**3 / 9)
                             - 2 * Li3(d) + (5 - 2 * ld) * (Li2(1 - d) - PI2 / 6) - PI2 / 12 * d * (2 + d)
                             + (d**2 / 4 + d / 2 - l1) * ld**2 + (mpf(151) / 18 - PI2 / 3) * l1
                             + (-mpf(53) / 12 - mpf(19) / 12 * d + mpf(2) / 9 * d**2) * d * ld
                             + mpf(787) / 72 * d + mpf(227) / 72 * d**2 - mpf(41) / 72 * d**3)

    def phi_2_b0(self, d, z):
        P1 = self.phi_1(d, z)
        lm, b0 = self.log_mub, self.beta0
        M = [[mpf(0)] * 8 for _ in range(8)]
        M[1][1] = b0 * (P1[1][1] * lm + self.hfit("h22", z, d))
        M[1][6] = b0 * (self.hfit("h27", z, d) + P1[1][6] * lm)
        M[1][7] = b0 * (P1[1][7] * lm + self.hfit("h28", z, d))
        M[6][6] = b0 * (self.h77(d) + P1[6][6] * lm)
        M[7][7] = b0 * (self.h88(d) + P1[7][7] * lm)
        M[0][7] = -M[1][7] / 6
        M[0][0] = M[1][1] / 36
        M[0][1] = -M[1][1] / 3
        return M

    # ---------------- expansions and normalisation
    def r22(self, z):
        a = log(z)
        return (mpf("8.602274270444182")
                - mpf(4) / 1215 * z * (6840 * a - mpf("27302.6010186695") - 1440 * PI2 * a - 2520 * Z3 * a + 120 * a**2 + 100 * a**3 - 30 * a**4)
                - 64 * PI2 / 243 * (43 - 12 * log(2) - 3 * a) * z**mpf(1.5)
                - mpf(2) / 1215 * z**2 * (mpf("25730.632769599353") - 1110 * a - 1560 * PI2 * a + 1440 * Z3 * a + 990 * a**2 + 260 * a**3 - 60 * a**4)
                + 2240 * PI2 / 243 * z**mpf(2.5)
                - mpf(2) / 2187 * z**3 * (mpf("-1438.1418949413492") - 19494 * a - 504 * PI2 * a - 5184 * a**2 + 2160 * a**3)
                - mpf("4.003079052557066") * z**mpf(3.5)
                + z**4 * (mpf("28.940252479772845") + mpf("24.203786008230452") * a + 352 * PI2 / 243 * a + mpf(88) / 243 * a**2 - mpf(512) / 243 * a**3))

    def r2_large_z(self, z):
        return mpf(2) / 81 * (104 * log(z) + 314) - mpf(1666) / 243

    def r22_large_z(self, z):
        return log(z) * (mpf(8) / 9 * log(z) + mpf(112) / 243) + mpf("4.214296601127876")

    def dr2_dlogz(self, z):
        a = log(z)
        return (16 * PI2 / 9 * z**mpf(1.5)
                + z * ((mpf(112) / 9 - 8 * PI2 / 3) * a - mpf("28.873632630813745") + mpf(16) / 9 * a**2 + mpf(8) / 27 * a**3)
                + z**2 * ((mpf(128) / 9 - 16 * PI2 / 27) + (mpf(64) / 9 - 32 * PI2 / 9) * a + mpf(8) / 9 * a**2 + mpf(16) / 27 * a**3)
                + z**3 * (mpf(392) / 27 * a + mpf(620) / 81 - 56 * PI2 / 27 - mpf(56) / 3 * a**2)
                + z**4 * (mpf("-20.369236605352768") - mpf(18512) / 405 * a - mpf(704) / 27 * a**2)
                + z**5 * (mpf("-281.8823388951254") - mpf(82130) / 567 * a - mpf(1900) / 27 * a**2)
                + z**6 * (mpf("-908.9898937376672") - mpf(988402) / 2025 * a - mpf(3248) / 15 * a**2))

    A_I = ["0.608696", "0.695652", "0.2608696", "-0.521739", "0.4086", "-0.423", "-0.8994", "0.1456"]
    D_I = ["1.4107", "-0.838", "-0.4286", "-0.0714", "-0.6494", "-0.038", "-0.0185", "-0.0057"]

    def N(self):
        e = self.eta
        C7 = re(self.c(self.wlo0, 6)); C8 = re(self.c(self.wlo0, 7))
        S = sum(mpf(d) * e ** mpf(a) for a, d in zip(self.A_I, self.D_I))
        U = e ** (mpf(4) / 23) * (mpf(23) / 36 + C7) - mpf(8) / 3 * (mpf(1) / 3 + C8) * (e ** (mpf(4) / 23) - e ** (mpf(2) / 23))
        return -(S + U * self.mb_mu0_ratio) * (e ** (-mpf(12) / 23) + e ** (mpf(6) / 23)) * self.np_par / (18 * self.m_c**2)

    def C2_em(self, e):
        f = lambda n, d: e ** (mpf(n) / d)
        return (-mpf(190) / 8073 * f(-35, 23) - mpf(359) / 3105 * f(-17, 23) + mpf(4276) / 121095 * f(-12, 23)
                + mpf(350531) / 1009125 * f(-9, 23) + mpf(2) / 4347 * f(-7, 23) - mpf(5956) / 15525 * f(6, 23)
                + mpf(38380) / 169533 * f(14, 23) - mpf(748) / 8625 * f(16, 23))

    def C8_em(self, e):
        f = lambda n, d: e ** (mpf(n) / d)
        return -mpf(32) / 575 * f(-9, 23) + mpf(32) / 1449 * f(-7, 23) + mpf(640) / 1449 * f(14, 23) - mpf(704) / 1725 * f(16, 23)

    def C7_em(self, e):
        f = lambda n, d: e ** (mpf(n) / d)
        g = mpf(32) / 75 * f(-9, 23) - mpf(40) / 69 * f(-7, 23) + mpf(88) / 575 * f(16, 23)
        return self.C2_em(e) + self.C8_em(e) * self.c(self.wlo0, 7) + g * self.c(self.wlo0, 6)

    def epsilon_em(self):
        c7 = self.c(self.wlo, 6)
        K = 2 * self.alpha_s_mub * log(self.m_W / self.mu_b) / pi
        return (2 * re(conj(c7) * self.C7_em(self.eta)) - K * abs(c7) ** 2) * self.alpha_em / self.alpha_s_mub

    def C(self):
        al = self.alpha_s_46; m = self.mc_3gev; w = (m / self.m_b) ** 2
        F = (mpf("0.849") - mpf("0.92") * (al - mpf("0.22")) + mpf("0.0596") * (self.m_b - mpf("4.55")) - mpf("0.2237") * (m - 1)
             - mpf("0.0167") * self.sl_par_1 - mpf("0.203") * self.sl_par_2 + mpf("0.004") * self.sl_par_3)
        g = 1 - 8 * w + 8 * w**3 - w**4 - 12 * w**2 * log(w)
        return F * g, F, g

    # ---------------- NNLO assembly
    def a(self, z):
        L = log(z)
        A1 = -mpf("4.396038843175235") - (3 * PI2 / 4 - mpf(5) / 2) * L + L**2 / 4 + L**3 / 12
        A2 = (mpf(7) / 4 + 2 * PI2 / 3) - PI2 / 2 * L - L**2 / 4 + L**3 / 12
        A3 = -(mpf(7) / 6 + PI2 / 4) + 2 * L - mpf(3) / 4 * L**2
        A4 = (mpf(457) / 216 - 5 * PI2 / 18) - L / 72 - mpf(5) / 6 * L**2
        A5 = -mpf("0.7351086208999194") - mpf(185) / 144 * L - mpf(35) / 24 * L**2
        A6 = -mpf("1.8879596211438265") - mpf("4.12875") * L - mpf("3.15") * L**2
        return mpf(16) / 9 * (A1 * z + A2 * z**2 + A3 * z**3 + A4 * z**4 + A5 * z**5 + A6 * z**6)

    def b(self, z):
        L = log(z)
        B1 = -(3 - PI2 / 6) - L
        B2 = (PI2 + mpf(1) / 2) - 2 * L - L**2 / 2
        B3 = -(mpf(25) / 12 + PI2 / 9) - mpf(19) / 18 * L + 2 * L**2
        B4 = mpf(137) / 30 * L - mpf(1376) / 225 + 2 * L**2 + 2 * PI2 / 3
        B5 = mpf(887) / 84 * L - mpf("11.16641156462585") + 5 * L**2 + 5 * PI2 / 3
        B6 = mpf(16597) / 540 * L - mpf("28.884948559670782") + 14 * L**2 + 14 * PI2 / 3
        return -mpf(8) / 9 * (B1 * z - 2 * PI2 / 3 * z**mpf(1.5) + B2 * z**2 + B3 * z**3 + B4 * z**4 + B5 * z**5 + B6 * z**6)

    def r_1(self, z):
        A, B = self.a(z), self.b(z)
        A1, B1 = mpf("4.0859"), mpf("0.0316")
        X = self.x_b
        s3 = sqrt(3)
        return [mpf(833) / 729 - (A + B) / 3,
                2 * (A + B) - mpf(1666) / 243,
                32 * X / 9 + (mpf(2392) / 243 + 8 * pi / (3 * s3)) - A1 + 2 * B1,
                (-mpf(761) / 729 - 4 * pi / (9 * s3)) - 16 * X / 27 + A1 / 6 + 5 * B1 / 3 + 2 * B,
                128 * X / 9 + (mpf(56680) / 243 + 32 * pi / (3 * s3)) - 16 * A1 + 32 * B1,
                (mpf(5710) / 729 - 16 * pi / (9 * s3)) - 64 * X / 27 - 10 * A1 / 3 + 44 * B1 / 3 + 12 * A + 20 * B,
                -mpf(182) / 9 + 8 * PI2 / 9,
                mpf(44) / 9 - 8 * PI2 / 27]

    GAM = ["-0.42798", "2.5679", "-1.0864", "-0.31275", "-38.716", "9.5145", "10.667"]

    def sym(self, K):
        for i in range(8):
            for j in range(i):
                K[i][j] = K[j][i]
        return K

    def K_1(self):
        if hasattr(self, "_K1"):
            return self._K1
        r = self.r_1(self.z); Phi = self.phi_1(self.delta, self.z)
        K = [[mpf(0)] * 8 for _ in range(8)]
        for i in range(8):
            for j in range(i, 8):
                K[i][j] = 2 * (1 + (1 if i == j else 0)) * Phi[i][j]
        Lb = self.log_mub
        for i in range(7):
            K[i][6] += r[i] - mpf(self.GAM[i]) * Lb
        K[6][7] += r[7] - mpf("-1.7778") * Lb
        self._K1 = self.sym(K)
        return self._K1

    def r_hat_2(self, z):
        Lb = self.log_mub
        t = 2 * Lb * (self.a(z) + self.b(z) - mpf(290) / 81) - mpf(3) / 2 * self.r22(z) - mpf(100) / 81 * Lb**2
        r = [-t / 6, t, 0, 0, 0, 0,
             -mpf("55.185956747229724") - (mpf(98) / 3 - 8 * PI2 / 9) * Lb - mpf(16) / 3 * Lb**2,
             mpf("3.433986792843432") + (mpf(188) / 27 - 8 * PI2 / 27) * Lb + mpf(8) / 9 * Lb**2]
        return r

    def K_2_b0(self):
        r = self.r_hat_2(self.z); Phi = self.phi_2_b0(self.delta, self.z)
        K = [[mpf(0)] * 8 for _ in range(8)]
        for i in range(8):
            for j in range(i, 8):
                K[i][j] = 2 * (1 + (1 if i == j else 0)) * Phi[i][j]
        b0 = self.beta0
        K[0][6] += b0 * r[0]; K[1][6] += b0 * r[1]; K[6][6] += b0 * r[6]; K[6][7] += b0 * r[7]
        return self.sym(K)

    def K_2_rem(self, zp):
        K1 = self.K_1(); Lb, Lc, b0, al, d = self.log_mub, self.log_muc, self.beta0, self.alpha_s_mb, self.delta
        l = Lb - log(zp); u = mpf(218) / 243 - mpf(208) / 81 * l
        K = [[mpf(0)] * 8 for _ in range(8)]
        K[0][0] = u**2 / 36; K[0][1] = -u**2 / 6; K[1][1] = u**2
        K[1][6] = ((K1[3][6] - b0 * (mpf(26) / 81 - 4 * Lb / 27)) * 2 * (1 - l) / 3 + u * K1[6][6]
                   + (mpf(127) / 324 - 35 * l / 27) * K1[6][7] + (1150 - 4736 * l) * l / 729
                   - mpf("82.2019001168521") + mpf("99.23152871350395") + 1664 * Lc / 81)
        K[1][7] = u * K1[6][7] + (mpf(127) / 324 - 35 * l / 27) * K1[7][7] + 2 * (1 - l) * K1[3][7] / 3
        K[0][6] = -K[1][6] / 6 + (mpf(5) / 16 - 3 * l / 4) * K1[6][7] - mpf(1237) / 729 + 232 * Z3 / 27 + (70 * l - 20) * l / 27
        K[0][7] = -K[1][7] / 6 + (mpf(5) / 16 - 3 * l / 4) * K1[7][7]
        p77 = self.phi_77(d)
        K[6][6] = (4 * self.p77rem + (K1[6][6] - 4 * p77 + mpf(2) / 3 * log(zp)) * K1[6][6]
                   + (mpf(224) / 27 - 32 * l / 9) * l - mpf("79.2838955662")
                   + (-(mpf(2720) / 9 - 256 * PI2 / 27) - 160 * Lb / 3) * Lb + mpf("1608.495438637974") * al / 27)
        K[6][7] = (8 * PI2 / 3 - mpf(50) / 3 - 2 * l / 3) * K1[6][7] + l * (16 * l / 27 - mpf(112) / 81) + mpf(364) / 243
        K[7][7] = (8 * PI2 / 3 - mpf(50) / 3 - 2 * l / 3) * K1[7][7]
        return self.sym(K)

    U = list(range(8))
    V = list(range(16, 24))

    def gen_P00(self, K):
        s = mpf(0)
        for i in range(8):
            for j in range(8):
                s += K[i][j] * (re(self.c(self.wlo, self.U[i]) * conj(self.c(self.wlo, self.U[j])))
                                + re(self.c(self.wlo, self.V[i]) * conj(self.c(self.wlo, self.V[j]))))
        return s

    def gen_P01(self, K):
        return 2 * sum(K[i][j] * re(self.c(self.wlo, i) * conj(self.c(self.wnlo, j))) for i in range(8) for j in range(8))

    def P22_rem(self):
        c = lambda k: self.c(self.wlo, k)
        C1, C2, C7, C8 = c(0), c(1), c(6), c(7)
        P1, P2, P7, P8 = c(16), c(17), c(22), c(23)
        S22 = (abs(C1)**2 / 36 + abs(C2)**2 - re(conj(C2) * C1) / 3 + abs(P1)**2 / 36 + abs(P2)**2 - re(conj(P2) * P1) / 3)
        Y = mpf(4019) / 486 * C1 - mpf(1184) / 81 * C2 - 4 * C7 + mpf(4) / 3 * C8
        Yp = mpf(4019) / 486 * P1 - mpf(1184) / 81 * P2 - 4 * P7 + mpf(4) / 3 * P8
        S27 = re(C7 * conj(Y)) + re(P7 * conj(Yp))
        d, Lb, al = self.delta, self.log_mub, self.alpha_s_mb
        p77 = self.phi_77(d)
        k = 4 * p77 - mpf(182) / 9 + 8 * PI2 / 9 - mpf("10.667") * Lb
        T = ((k - 4 * p77 + mpf(2) / 3 * Lb) * k - mpf(587708) / 729 - mpf("151.04422017124327") + mpf("442.04726104248095")
             + mpf("108.44392083447575") + mpf("373.2312483267135") - mpf(448) / 9 * Lb**2
             - (mpf(2524) / 9 - 80 * PI2 / 9) * Lb + mpf("59.573905134739775") * al + 4 * self.p77rem
             - mpf(8) / 3 * (p77 * Lb + self.h77v))
        S77 = (abs(C7)**2 + abs(P7)**2) * T
        QR = []
        for zx in (self.z_a, self.z_b):
            Q = (self.gen_P00(self.K_2_rem(zx)) - (self.r2_large_z(zx)**2 - mpf("56.631699326030024")) * S22
                 - (self.r22_large_z(zx) - mpf("8.602274270444182")) * S27 - S77)
            QR.append((Q, self.r2_large_z(zx) + mpf(1666) / 243))
        (Qa, Ra), (Qb, Rb) = QR
        Dl = Rb - Ra
        z = self.z; L = log(z)
        re_r2 = 2 * (self.a(z) + self.b(z)) - mpf(1666) / 243
        im_r2 = (2 * pi * (mpf(16) / 9 * ((mpf(1) / 2 - PI2 / 6 - L - L**2 / 2) * z**2 + (mpf("0.7101318663035472") + L + L**2) * z / 2 + z**3 + mpf(5) / 9 * z**4)
                           - mpf(8) / 9 * ((mpf(4) / 3 * L - mpf(10) / 9) * z**3 + (1 - 2 * L) * z**2 - z + z**4))
                 - mpf("3.1028075591010302"))
        return (self.dr2_dlogz(z) * (Rb * Qa - Ra * Qb) / (mpf(208) / 81 * Dl) + (self.r22(z) - mpf("8.602274270444182")) * S27
                + S22 * (re_r2**2 + im_r2**2 - mpf("56.631699326030024")) + (re_r2 + mpf(1666) / 243) * (Qb - Qa) / Dl + S77)

    def P(self):
        self.p77rem = self.phi_77_rem(self.delta)
        self.h77v = self.h77(self.delta)
        a = self.alpha_s_mub / (4 * pi)
        C7 = self.c(self.wlo, 6); P7 = self.c(self.wlo, 22); C71 = self.c(self.wnlo, 6); C72 = self.c(self.wnnlo, 6)
        K1 = self.K_1()
        first = 2 * re(conj(C71) * C7) + self.gen_P00(K1)
        p22 = self.P22_rem(); k2b0 = self.gen_P00(self.K_2_b0()); p01 = self.gen_P01(K1)
        second = p22 + k2b0 + abs(C71)**2 + 2 * re(conj(C72) * C7) + p01
        self.parts = dict(P22_rem=p22, genP00K1=self.gen_P00(K1), genP01K1=p01, genP00K2b0=k2b0, first=first, second=second)
        return (second * a + first) * a + abs(C7)**2 + abs(P7)**2

    def BR(self):
        P = self.P(); N = self.N(); E = self.epsilon_em(); C, F, g = self.C()
        self.parts.update(P=P, N=N, eps=E, C=C, F=F, g=g)
        return self.alpha_em_0 * self.br_sl * self.ckm_ratio * 6 / (pi * C) * (P + N + E) * (1 + self.br_corr)


def fixture():
    """The members of the test's Fixture, the QCD port answering 0.2245."""
    m_b, mc_muc, mu_b, mu_c, e_0 = mpf('4.55'), mpf('1.1'), mpf('4.8'), mpf(2), mpf('1.6')
    inp = dict(m_b=m_b, m_s='0.0935', m_c='1.273', m_W='80.3692', mu_b=mu_b, mu_c=mu_c, mc_muc=mc_muc, mc_3gev='0.99',
               z=(mc_muc / m_b) ** 2, e_0=e_0, delta=1 - 2 * e_0 / m_b, log_mub=2 * log(mu_b / m_b),
               log_muc=2 * log(mu_c / mc_muc), alpha_s_mb='0.22', alpha_s_mub='0.215', eta='0.56',
               mb_mu0_ratio='0.64', np_par='0.12', alpha_em=1 / mpf('127.951'),
               alpha_em_0='0.0072973525205055605', br_sl='0.1067', ckm_ratio='0.964', sl_par_1='0.332',
               sl_par_2='0.17', sl_par_3='-0.15', z_a=1, z_b=4, br_corr=0)
    c = lambda s: mpc(mpf(s))
    wlo = {0: c('-0.496'), 1: c('1.024'), 2: c('-0.0048'), 3: c('-0.066'), 4: c('0.00046'), 5: c('0.00097'),
           6: c('-0.313'), 7: c('-0.149'), 22: c('-0.0054'), 23: c('-0.0029')}
    wnlo = {0: c('12.05'), 1: c('-0.99'), 3: c('-0.79'), 6: c('0.586'), 7: c('-1.05')}
    wnnlo = {6: c('30.3')}
    wlo0 = {1: c('1.0'), 6: c('-0.194'), 7: c('-0.097')}
    return Eval(inp, wlo, wnlo, wnnlo, wlo0, alpha_s_46='0.2245')


if __name__ == "__main__":
    e = fixture()
    br = e.BR()
    for k, v in e.parts.items():
        print(k, mp.nstr(v, 15))
    print("BR", mp.nstr(br, 15))
