"""The scale dependence of the charged-Higgs part of the B-group coefficients
at NNLO, checked against the renormalisation-group equation, for the test
BWilsonChargedHiggs.NnloScaleDependenceIsWhatTheRunningTakesAway in
core/tests/PhysicalModel/BWilsonChargedHiggsTest.cpp and its SUSY twin
SusyDipoleMatching.NnloChargedHiggsScaleDependenceIsWhatTheRunningTakesAway.

The charged Higgs gives (A_u, A_d its coupling factors, y = m_t(mu)^2/M_H+^2,
L_H = ln(mu^2/M_H+^2), L = ln(mu^2/m_t(mu)^2)):
    LO   C7 = Au^2/3 F7_1(y) - Au Ad F7_2(y),  C8 likewise with F8_*
    NLO  C4 = EH(y),  C7 = G7H + Delta7H L_H,  C8 = G8H + Delta8H L_H
    NNLO C3 = G3H + s Delta3H L_H,  C4 = G4H + s Delta4H L_H,
         C5 = -C3/10 + (2/15) EH,  C6 = -(3/16) C3 + EH/4,
         C7 = C7H2(y, Au, Ad, L),  C8 = C8H2(y, Au, Ad, L)
and the running forms C7eff = C7 - C3/3 - 4 C4/9 - 20 C5/3 - 80 C6/9,
C8eff = C8 + C3 - C4/6 + 20 C5 - 10 C6/3 order by order from them. The sign
s of the four-quark logarithm is what is checked here, together with whether
C7H2, C8H2 are plain (the running adds the C3 ... C6 combination to them) or
already effective.

mu-independence of C(mu_b) = U(mu_b, mu) C(mu) demands, order by order in
a = alpha_s(mu)/(4 pi) (mu dC/dmu = gamma^T C, da/dln mu = -2 beta0 a^2,
d ln m_t^2/d ln mu = -16 a - 2 gamma_m1 a^2),
    dC(1)/d ln mu = gamma0^T C(0) + 16 y dC(0)/dy
    dC(2)/d ln mu = gamma0^T C(1) + gamma1^T C(0) + 2 beta0 C(1)
                    + 16 y dC(1)/dy + (2 gamma_m1 + (32/3) L) y dC(0)/dy
for the effective coefficients, d/d ln mu taken at fixed y (both logarithms
move by 2). The top mass is the six-flavour MS-bar one, as for the Standard
Model in b_wilson_sm.py: gamma_m1 = 404/3 - 40 nf/9 at nf = 6, and the
(32/3) L from alpha_s^(6) = alpha_s^(5)(1 + (2/3) a L). gamma0, gamma1, beta0
at nf = 5 come from the shared data tables' b-running/adm_data.json (read by
b_wilson_sm.adm()); the loop functions are those of b_wilson_thdm.py and the
logarithmic parts P1 ... P4, Q1 ... Q4 of C7H2, C8H2 are written out below.
The fitted parts of C7H2, C8H2 do not depend on mu and are not needed.

Result (main() prints it): at every point only s = -1 with plain C7H2, C8H2
closes all rows (C3 ... C8) to 1e-28. With s = +1, i.e. Delta3H, Delta4H
multiplying ln(mu^2/M_H+^2), rows C3 ... C6 have exactly the opposite slope
of the one demanded, and C7eff, C8eff miss too; taking C7H2, C8H2 as
effective misses whatever s is. The NLO rows close with EH as it is
(b_wilson_thdm.py checks Delta7H, Delta8H).

Run (with mpmath installed): python tools/checks/b_wilson_thdm_nnlo.py
"""

import itertools
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from mpmath import mp, mpf, log, diff, polylog  # noqa: E402

import b_wilson_sm as sm  # noqa: E402
import b_wilson_thdm as thdm  # noqa: E402

mp.dps = 30


def li(y):
    return polylog(2, 1 - 1 / y)


def Delta3H(y, au):
    v, l = y - 1, log(y)
    return -au**2 * ((-35 * y**2 + 145 * y - 80) * y / (81 * v**3) + (20 - 30 * y) * y * l / (27 * v**4))


def Delta4H(y, au):
    v, l = y - 1, log(y)
    return -au**2 * ((133 * y**3 - 108 * y**2 + 4023 * y - 2320) * y / (324 * v**4)
                     + (-375 * y**2 - 95 * y + 182) * y * l / (54 * v**5))


def c7h2_logs(y):
    v, l, La = y - 1, log(y), li(y)
    P1 = 2 * y * (63 * y**3 - 397 * y**2 - 970 * y + 440) * l / (27 * v**5) \
        + y * (284 * y**3 - 1435 * y**2 + 4304 * y - 1425) / (27 * v**4)
    P2 = 2 * y * (-1266 * y**3 + 7642 * y**2 - 21467 * y + 8179) * l / (81 * v**5) \
        + y * (3790 * y**3 - 22511 * y**2 + 53614 * y - 21069) / (81 * v**4) \
        - 8 * y * (139 * y**3 - 612 * y**2 + 1103 * y - 342) * La / (27 * v**4)
    P3 = y * (-518 * y**4 + 3665 * y**3 - 17397 * y**2 + 3767 * y + 1843) / (162 * v**5) \
        + y**2 * (-63 * y**3 + 532 * y**2 + 2089 * y - 1118) * l / (27 * v**6)
    P4 = -y * (67930 * y**4 - 470095 * y**3 + 1358478 * y**2 - 700243 * y + 54970) / (2187 * v**5) \
        + y * (10422 * y**4 - 84390 * y**3 + 322801 * y**2 - 146588 * y + 1435) * l / (729 * v**6) \
        + 2 * y**2 * (260 * y**3 - 1515 * y**2 + 3757 * y - 1446) * La / (27 * v**5)
    return P1, P2, P3, P4


def c8h2_logs(y):
    v, l, La = y - 1, log(y), li(y)
    Q1 = y * (259 * y**3 - 947 * y**2 - 251 * y - 5973) / (36 * v**4) \
        + y * (139 * y**2 + 2134 * y + 1183) * l / (18 * v**5)
    Q2 = y * (-1887 * y**3 + 7115 * y**2 + 2519 * y + 19901) * l / (54 * v**5) \
        + y * (1463 * y**3 - 5794 * y**2 + 5543 * y - 15036) / (27 * v**4) \
        + y * (-629 * y**3 + 2178 * y**2 - 1729 * y + 2196) * La / (18 * v**4)
    Q3 = y * (-259 * y**4 + 1117 * y**3 + 2925 * y**2 + 28411 * y + 2366) / (216 * v**5) \
        - y**2 * (139 * y**2 + 2938 * y + 2683) * l / (36 * v**6)
    Q4 = y * (51948 * y**4 - 233781 * y**3 + 48634 * y**2 - 698693 * y + 2452) * l / (1944 * v**6) \
        - y * (522347 * y**4 - 2423255 * y**3 + 2706021 * y**2 - 5930609 * y + 148856) / (11664 * v**5) \
        + y**2 * (481 * y**3 - 1950 * y**2 + 1523 * y - 2550) * La / (18 * v**5)
    return Q1, Q2, Q3, Q4


def slopes(y, au, ad, L, sign, plain):
    """d/d ln mu of the NNLO C3 ... C6, C7eff, C8eff as matched (the four-quark
    logarithm with sign `sign`; C7H2, C8H2 plain or effective)"""
    P1, P2, P3, P4 = c7h2_logs(y)
    Q1, Q2, Q3, Q4 = c8h2_logs(y)
    d = [mpf(0)] * 8
    d[2] = sign * 2 * Delta3H(y, au)
    d[3] = sign * 2 * Delta4H(y, au)
    d[4] = -d[2] / 10
    d[5] = -mpf(3) / 16 * d[2]
    d[6] = au * ad * (4 * L * P1 + 2 * P2) + au**2 * (4 * L * P3 + 2 * P4)
    d[7] = au * ad * (4 * L * Q1 + 2 * Q2) + au**2 * (4 * L * Q3 + 2 * Q4)
    if plain:
        d[6] += sum(sm.Y7[j] * d[j] for j in range(6))
        d[7] += sum(sm.Y8[j] * d[j] for j in range(6))
    return d


def demand(y, au, ad, L_H, L, g, beta):
    """what the renormalisation-group equation asks of the NNLO slopes"""
    def c0(t):
        return [mpf(0)] * 6 + [thdm.C7H0(t, au, ad), thdm.C8H0(t, au, ad)]

    def c1(t):
        e = thdm.EH(t, au)
        c7 = thdm.G7H(t, au, ad) + thdm.Delta7H(t, au, ad) * L_H
        c8 = thdm.G8H(t, au, ad) + thdm.Delta8H(t, au, ad) * L_H
        return [mpf(0), mpf(0), mpf(0), e, mpf(0), mpf(0), c7 - mpf(4) / 9 * e, c8 - mpf(1) / 6 * e]

    C0, C1 = c0(y), c1(y)
    dC0 = [diff(lambda t, i=i: c0(t)[i], y) for i in range(8)]
    dC1 = [diff(lambda t, i=i: c1(t)[i], y) for i in range(8)]
    gm1 = mpf(404) / 3 - mpf(40) * 6 / 9
    return [sum(g[0][j, i] * C1[j] + g[1][j, i] * C0[j] for j in range(8)) + 2 * beta[0] * C1[i] + 16 * y * dC1[i]
            + (2 * gm1 + mpf(32) / 3 * L) * y * dC0[i] for i in range(8)]


# The points of BWilsonChargedHiggsTest.cpp: (name, A_u, A_d, m_t(mu_W),
# M_H+, mu_W), masses in GeV, y = (m_t/M_H+)^2. The last is the SUSY test
# view without sparticle couplings (SusyMatchingBodiesTest.cpp: tan(beta) =
# 9, y = 0.17), its m_t(mu_W) made 407 sqrt(0.17) so that y and the two
# logarithms agree (L_H - L = ln y, which the equation needs).
POINTS = [
    ("type II, tan(beta) = 2", mpf(1) / 2, mpf(-2), mpf("168.5"), mpf(500), mpf(120)),
    ("type I, tan(beta) = 1.5", mpf(2) / 3, mpf(2) / 3, mpf(166), mpf(300), mpf(160)),
    ("type II, tan(beta) = 1, M_H+ below m_t", mpf(1), mpf(-1), mpf("168.5"), mpf(150), mpf("80.3692")),
    ("SUSY view without sparticle couplings", mpf(1) / 9, mpf(-9), 407 * mp.sqrt(mpf("0.17")), mpf(407), mpf(95)),
]

ROWS = ["C1", "C2", "C3", "C4", "C5", "C6", "C7eff", "C8eff"]


def main():
    g, beta = sm.adm()
    for name, au, ad, m_t, m_h, mu in POINTS:
        y, L_H, L = (m_t / m_h)**2, 2 * log(mu / m_h), 2 * log(mu / m_t)
        want = demand(y, au, ad, L_H, L, g, beta)
        print(f"==== {name}: y = {mp.nstr(y, 17)}, L_H = {mp.nstr(L_H, 17)}, L = {mp.nstr(L, 17)}")
        for sign, plain in itertools.product((-1, 1), (True, False)):
            got = slopes(y, au, ad, L, sign, plain)
            worst = max(abs(got[i] - want[i]) for i in range(2, 8))
            print(f"  four-quark log x {sign:+d}, C7H2/C8H2 {'plain    ' if plain else 'effective'}:"
                  f" worst mismatch {mp.nstr(worst, 3)}")
        print("  NNLO slopes d/d ln mu demanded (17 digits):")
        for i in range(2, 8):
            print(f"    {ROWS[i]:6} {mp.nstr(want[i], 17)}")
        old = slopes(y, au, ad, L, 1, True)
        print("  ... and with Delta3H, Delta4H times ln(mu^2/M_H+^2):")
        for i in range(2, 8):
            print(f"    {ROWS[i]:6} {mp.nstr(old[i], 17)}")


if __name__ == "__main__":
    main()
