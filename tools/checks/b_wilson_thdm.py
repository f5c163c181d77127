"""The charged-Higgs part of the B-group dipoles at NLO, evaluated a second way
at 30 digits for the tests BWilsonChargedHiggs.* in
core/tests/PhysicalModel/BWilsonChargedHiggsTest.cpp.

The published NLO matching of the charged-Higgs contribution (Ciuchini,
Degrassi, Gambino, Giudice, hep-ph/9710335, the 2HDM section) gives the
effective dipoles of the basis whose running the library uses,
    C7eff,H(1)(mu_W) = G7H(y) + Delta7H(y) ln(mu_W^2/M_H^2) - (4/9) EH(y)
    C8eff,H(1)(mu_W) = G8H(y) + Delta8H(y) ln(mu_W^2/M_H^2) - (1/6) EH(y)
with C4,H(1) = EH(y), y = m_t(mu_W)^2/M_H+^2 and the coupling factors Au, Ad.
The -4/9 and -1/6 are those of C7eff = C7 - C3/3 - 4 C4/9 - 20 C5/3 - 80 C6/9
and C8eff = C8 + C3 - C4/6 + 20 C5 - 10 C6/3; C3, C5, C6 of the charged Higgs
start at NNLO. Every function is written out here again and evaluated with
mpmath (Li = Li2(1 - 1/y), B = y - 1).

Two checks:

1. Scale independence of the logarithm. With C7,H(0) = Au^2/3 F7_1(y) -
   Au Ad F7_2(y) (C8 likewise) the explicit ln(mu_W) dependence must be what
   the one-loop running takes away,
       2 Delta7H = (32/3) C7,H(0) - (32/9) C8,H(0) + 16 y dC7,H(0)/dy
       2 Delta8H = (28/3) C8,H(0) + 16 y dC8,H(0)/dy
   (gamma0_77, gamma0_87, gamma0_88 of the effective dipoles; y runs with
   m_t^2, gamma_m0 = 8). It holds to 30 digits at every point below, which
   checks the transcription of Delta7H, Delta8H and F7_*, F8_*. EH carries no
   logarithm, so this check cannot see how often EH is counted.
2. The values the tests compare with: the effective NLO dipoles above (the
   C4 term once), and, for the record, what counting EH twice would give.

Run (with mpmath installed): python tools/checks/b_wilson_thdm.py
"""

from mpmath import mp, mpf, log, polylog, diff

mp.dps = 30


def li(y):
    return polylog(2, 1 - 1 / y)


def F7_1(y):
    B = y - 1
    return y * (7 - 5 * y - 8 * y**2) / (24 * B**3) + y**2 * (3 * y - 2) * log(y) / (4 * B**4)


def F7_2(y):
    B = y - 1
    return y * (3 - 5 * y) / (12 * B**2) + y * (3 * y - 2) * log(y) / (6 * B**3)


def F8_1(y):
    B = y - 1
    return y * (2 + 5 * y - y**2) / (8 * B**3) - 3 * y**2 * log(y) / (4 * B**4)


def F8_2(y):
    B = y - 1
    return y * (3 - y) / (4 * B**2) - y * log(y) / (2 * B**3)


def C7H0(y, au, ad):
    return au**2 / 3 * F7_1(y) - au * ad * F7_2(y)


def C8H0(y, au, ad):
    return au**2 / 3 * F8_1(y) - au * ad * F8_2(y)


def G7H(y, au, ad):
    B, l, L2 = y - 1, log(y), li(y)
    uu = (2 * au**2 * y / (9 * B**4)) * (
        (-50 + 251 * y - 174 * y**2 - 192 * y**3 + 21 * y**4) * l / (9 * B)
        + y * (-14 + 23 * y + 3 * y**2) * l**2 / B
        + y * (18 - 37 * y + 8 * y**2) * L2
        + (797 - 5436 * y + 7569 * y**2 - 1202 * y**3) / mpf(108))
    ud = (4 * au * ad * y / (9 * B**3)) * (
        2 * (-3 - y + 12 * y**2 - 2 * y**3) * l / B
        + (8 - 14 * y - 3 * y**2) * l**2 / B
        + 4 * (-3 + 7 * y - 2 * y**2) * L2
        + 3 * (7 - 13 * y + 2 * y**2))
    return uu + ud


def Delta7H(y, au, ad):
    B, l = y - 1, log(y)
    return (2 * y * au / (9 * B**4)) * (
        au * ((-31 - 18 * y + 135 * y**2 - 14 * y**3) / mpf(6) + y * (14 - 23 * y - 3 * y**2) * l / B)
        + ad * ((21 - 47 * y + 8 * y**2) * B + 2 * (-8 + 14 * y + 3 * y**2) * l))


def G8H(y, au, ad):
    B, l, L2 = y - 1, log(y), li(y)
    uu = (au**2 * y / (6 * B**4)) * (
        (-226 + 817 * y + 1353 * y**2 + 318 * y**3 + 42 * y**4) * l / (36 * B)
        + y * (30 - 17 * y + 13 * y**2) * L2
        - y * (31 + 17 * y) * l**2 / B
        + (1130 - 18153 * y + 7650 * y**2 - 4451 * y**3) / mpf(216))
    ud = (au * ad * y / (3 * B**3)) * (
        (-3 - 187 * y + 12 * y**2 - 14 * y**3) * l / (4 * B)
        + (19 + 17 * y) * l**2 / B
        + (-36 + 25 * y - 17 * y**2) * L2 / 2
        + 3 * (143 - 44 * y + 29 * y**2) / mpf(8))
    return uu + ud


def Delta8H(y, au, ad):
    B, l = y - 1, log(y)
    return (y * au / (6 * B**4)) * (
        au * ((-38 - 261 * y + 18 * y**2 - 7 * y**3) / mpf(6) + y * (31 + 17 * y) * l / B)
        + ad * ((81 - 16 * y + 7 * y**2) * B - 2 * (19 + 17 * y) * l))


def EH(y, au):
    B, l = y - 1, log(y)
    return au**2 * y / (36 * B**4) * ((16 - 29 * y + 7 * y**2) * B + 6 * (3 * y - 2) * l)


# The points of the C++ tests: (name, A_u, A_d, y, M_H+, mu_W), masses in
# GeV. The first three are two-doublet points with y = (m_t(mu_W)/M_H+)^2;
# the last is the SUSY test view with every sparticle coupling set to zero
# (SusyMatchingBodiesTest.cpp: x = 0.17, tan(beta) = 9), whose charged-Higgs
# part is the type-II one.
POINTS = [
    ("type II, tan(beta) = 2", mpf(1) / 2, mpf(-2), (mpf("168.5") / 500)**2, mpf(500), mpf(120)),
    ("type I, tan(beta) = 1.5", mpf(2) / 3, mpf(2) / 3, (mpf(166) / 300)**2, mpf(300), mpf(160)),
    ("type II, tan(beta) = 1, y > 1", mpf(1), mpf(-1), (mpf("168.5") / 150)**2, mpf(150), mpf("80.3692")),
    ("SUSY view without sparticle couplings", mpf(1) / 9, mpf(-9), mpf("0.17"), mpf(407), mpf(95)),
]


def main():
    for name, au, ad, y, m_h, mu in POINTS:
        L = log((mu / m_h)**2)
        e = EH(y, au)
        c7 = G7H(y, au, ad) + Delta7H(y, au, ad) * L
        c8 = G8H(y, au, ad) + Delta8H(y, au, ad) * L
        d7 = diff(lambda t: C7H0(t, au, ad), y)
        d8 = diff(lambda t: C8H0(t, au, ad), y)
        rge7 = mpf(32) / 3 * C7H0(y, au, ad) - mpf(32) / 9 * C8H0(y, au, ad) + 16 * y * d7
        rge8 = mpf(28) / 3 * C8H0(y, au, ad) + 16 * y * d8
        print(f"==== {name}: y = {mp.nstr(y, 17)}, L = {mp.nstr(L, 17)}")
        print("  scale check 2 Delta7H - demand:", mp.nstr(2 * Delta7H(y, au, ad) - rge7, 3),
              " 2 Delta8H - demand:", mp.nstr(2 * Delta8H(y, au, ad) - rge8, 3))
        print("  C4,H(1) = EH            ", mp.nstr(e, 17))
        print("  C7eff,H(1), EH once     ", mp.nstr(c7 - mpf(4) / 9 * e, 17))
        print("  C8eff,H(1), EH once     ", mp.nstr(c8 - mpf(1) / 6 * e, 17))
        print("  C7eff,H(1), EH twice    ", mp.nstr(c7 - mpf(8) / 9 * e, 17))
        print("  C8eff,H(1), EH twice    ", mp.nstr(c8 - mpf(1) / 3 * e, 17))


if __name__ == "__main__":
    main()
