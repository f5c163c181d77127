"""The Standard-Model coefficients C1 ... C8 of the B group that B -> Xs gamma
reads, matched at mu_W and run to mu_b, evaluated a second way at 30 digits
for the test BWilsonStandardModel.* in
core/tests/PhysicalModel/BWilsonStandardModelTest.cpp.

Three independent checks:

1. Matching. The one- and two-loop matching conditions and their loop
   functions are written out again here and evaluated with mpmath; the LO
   dipoles are also compared with the textbook Inami-Lim forms
       C7(0) = -x (8x^2 + 5x - 7) / (24 (x-1)^3) + x^2 (3x - 2) ln x / (4 (x-1)^4)
       C8(0) = -x (x^2 - 5x - 2) / (8 (x-1)^3) - 3 x^2 ln x / (4 (x-1)^4).
2. Scale independence. The explicit ln(mu_W) dependence of the NLO and NNLO
   matching must be what the renormalisation-group equation demands of it:
       d C(1) / d ln mu = gamma0^T C(0) + 16 x dC(0)/dx
       d C(2) / d ln mu = gamma0^T C(1) + gamma1^T C(0) + 2 beta0 C(1)
                          + 16 x dC(1)/dx - 16 dC(1)/dL_t
                          + (2 gamma_m1 + 32/3 L_t) x dC(0)/dx
   (x = m_t(mu)^2/M_W^2 with the six-flavour MS-bar top mass, which runs with
   gamma_m0 = 8, gamma_m1 = 404/3 - 40 nf/9 at nf = 6 and
   alpha_s^(6) = alpha_s^(5) (1 + (2/3) a L_t); L_t = ln(mu^2/m_t(mu)^2)).
   Applied to C7eff, C8eff as the running builds them from the plain matched
   values (C7 - C3/3 - 4 C4/9 - 20 C5/3 - 80 C6/9, C8 + C3 - C4/6 + 20 C5 -
   10 C6/3) it holds to 1e-16 at NLO and NNLO when the NLO dipoles are the
   plain ones, i.e. the published effective NLO matching minus its C4 term
   (the NNLO fits are plain already). Taking the published effective NLO
   dipoles as plain values (C4 then counted twice) misses the NLO demand by
   (4/9)(4/3) = 0.593 for C7 and (1/6)(4/3) = 0.222 for C8. With a
   five-flavour top mass the NNLO demand differs by
   (80/9 - 32/3 L_t) x dC(0)/dx, a convention at O(alpha_s^2) (below 1e-4
   of C7eff at mu_W = M_W).
3. Running. The renormalisation-group equation is integrated numerically,
   order by order in alpha_s (RK4 in ln alpha_s, the expanded solution), with
   the anomalous-dimension matrices gamma0, gamma1, gamma2 of the effective
   basis read from the shared data tables (b-running/adm_data.json, see
   ADM_FILE), instead of the
   closed-form evolution matrices the library uses. The LO C7eff(mu_b) is
   also compared with its published closed form (Chetyrkin, Misiak, Muenz
   1997, the h_i of hep-ph/9612313).

Inputs: INPUTS are the values the library derives from the shipped SM card
(WPARAM_MATCH_SM, WPARAM_RUN_SM: mu_W = M_W, x_t, x_7, x_8, m_t(mu_W), and
eta = alpha_s(mu_W)/alpha_s(mu_b) for mu_b = 4.787778 GeV); TEST_INPUTS are
those the C++ test gives the formulas itself.

Run (with mpmath installed): python tools/checks/b_wilson_sm.py
"""

import json
import os
import pathlib

from mpmath import mp, mpf, log, sqrt, asin, pi, zeta, polylog, clsin, matrix, re

mp.dps = 30
PI2 = pi**2

# The anomalous dimensions of the effective basis: the shared data tables'
# b-running/adm_data.json, found in shared/data of the nearest directory
# above the repository that holds it, or wherever TOLVARIN_ADM_DATA names.
def _find_adm_file() -> pathlib.Path:
    if "TOLVARIN_ADM_DATA" in os.environ:
        return pathlib.Path(os.environ["TOLVARIN_ADM_DATA"])
    relative = pathlib.Path("shared", "data", "b-running", "adm_data.json")
    for parent in pathlib.Path(__file__).resolve().parents[2:]:
        if (parent / relative).is_file():
            return parent / relative
    return relative


ADM_FILE = _find_adm_file()

# The shipped SM card at mu_W = M_W (L = 0), as the library derives them.
INPUTS = {
    "mu_w": mpf("80.3692"),
    "M_W": mpf("80.3692"),
    "x": mpf("4.619551650218066"),
    "m_t": mpf("172.73866504428057"),
    "x7": mpf("4.619551650218066"),
    "x8": mpf("4.1100144245597825"),
    "eta": mpf("0.558727946289654"),
}

# The inputs the C++ test gives the formulas: mu_W away from M_W and m_t so
# that every logarithm counts, the three top masses apart.
TEST_INPUTS = {
    "mu_w": mpf(120),
    "M_W": mpf("80.3692"),
    "x": (mpf("168.5") / mpf("80.3692"))**2,
    "m_t": mpf("168.5"),
    "x7": (mpf("172.7") / mpf("80.3692"))**2,
    "x8": (mpf("162.9") / mpf("80.3692"))**2,
    "eta": mpf("0.56"),
}


def Li2(x):
    return re(polylog(2, x))


# ------------------------------------------------------------ loop functions
def A0(x):
    u = 1 - x
    return (22 * x**3 - 153 * x**2 + 159 * x - 46) / (36 * u**3) + (-3 * x**3 + 2 * x**2) * log(x) / (2 * u**4)


def E0(x):
    u = 1 - x
    return (-7 * x**3 - 21 * x**2 + 42 * x + 4) / (36 * u**3) + (-9 * x**2 + 16 * x - 4) * log(x) / (6 * u**4)


def F0(x):
    u = 1 - x
    return (5 * x**3 - 9 * x**2 + 30 * x - 8) / (12 * u**3) + 3 * x**2 * log(x) / (2 * u**4)


def poly(coeffs, x):
    """coefficients from the highest power down"""
    v = mpf(0)
    for c in coeffs:
        v = v * x + c
    return v


def A1(x, L):
    u = 1 - x
    l, Lam = log(x), Li2(1 - 1 / x)
    return (poly([-774, -2826, 1994, -130, 8], x) * l / (81 * u**5) + poly([32, 244, -160, 16, 0], x) * Lam / (9 * u**4)
            + poly([-94, -18665, 20682, -9113, 2006], x) / (243 * u**4)
            + L * (poly([-68, -202, -804, 794, -152], x) / (27 * u**4) + poly([-12, -92, 56, 0, 0], x) * l / (3 * u**5)))


def E1(x, L):
    u = 1 - x
    l, Lam = log(x), Li2(1 - 1 / x)
    return (poly([-1030, 435, 1373, 1950, -424], x) * l / (108 * u**5) + poly([515, -614, -81, -190, 40], x) * Lam / (54 * u**4)
            + poly([-29467, 45604, -30237, 66532, -10960], x) / (1944 * u**4)
            + L * (poly([133, -2758, -2061, 11522, -1652], x) / (324 * u**4) + poly([-1125, 1685, 380, -76], x) * l / (54 * u**5)))


def F1(x, L):
    u = 1 - x
    l, Lam = log(x), Li2(1 - 1 / x)
    return (poly([-144, 3177, 3661, 250, -32], x) * l / (108 * u**5) + poly([4, -40, -41, -1, 0], x) * Lam / (3 * u**4)
            + poly([-247, 11890, 31779, -2966, 1016], x) / (648 * u**4)
            + L * (poly([-35, 170, 447, 338, -56], x) / (18 * u**4) + poly([17, 31, 0, 0], x) * l / u**5))


def G1(x, L):
    u = 1 - x
    l, Lam = log(x), Li2(1 - 1 / x)
    return (poly([30, -42, -332, 68], x) * l / (81 * u**4) + poly([10, -100, 30, 160, -40], x) * Lam / (27 * u**4)
            + poly([-6, -293, 161, 42], x) / (81 * u**3)
            + L * (poly([35, 105, -210, -20], x) / (81 * u**3) + poly([90, -160, 40], x) * l / (27 * u**4)))


def T(x):
    return (-(16 * x + 8) * sqrt(4 * x - 1) * clsin(2, 2 * asin(1 / (2 * sqrt(x)))) + (16 * x + mpf(20) / 3) * log(x)
            + 32 * x + mpf(112) / 9)


# Three-loop fits: small-z expansion below the threshold on sqrt(z), else a
# polynomial in w = 1 - z.
def fit(x, threshold, small, wpoly):
    z = 1 / x
    if sqrt(z) < threshold:
        return small(z, log(z))
    w = 1 - z
    return sum(c * w**i for i, c in enumerate(wpoly))


def C7t2mt(x):
    return fit(x, mpf("0.4"), lambda z, Lz: (mpf("12.06") + mpf("12.93") * z + mpf("3.013") * z * Lz + mpf("96.71") * z**2
                                             + mpf("52.73") * z**2 * Lz + mpf("147.9") * z**3 + mpf("187.7") * z**3 * Lz
                                             - mpf("144.9") * z**4 + mpf("236.1") * z**4 * Lz),
               [mpf(s) for s in "11.74 0.3642 0.1155 -0.003145 -0.03263 -0.03528 -0.03076 -0.02504 -0.01985".split()])


def C7c2MW(x):
    return fit(x, mpf("0.4"), lambda z, Lz: (mpf("1.525") - mpf("0.1165") * z + mpf("0.01975") * z * Lz + mpf("0.06283") * z**2
                                             + mpf("0.005349") * z**2 * Lz + mpf("0.01005") * z**2 * Lz**2
                                             - mpf("0.04202") * z**3 + mpf("0.01535") * z**3 * Lz
                                             - mpf("0.00329") * z**3 * Lz**2 + mpf("0.002372") * z**4
                                             - mpf("0.000791") * z**4 * Lz),
               [mpf(s) for s in "1.432 0.06709 0.01257 0.00471 0.002373 0.001406 0.0009216 0.0006473 0.0004779".split()])


def C8t2mt(x):
    return fit(x, mpf("0.35"), lambda z, Lz: (mpf("-0.8954") - mpf("7.043") * z - mpf("98.34") * z**2 - mpf("46.21") * z**2 * Lz
                                              - mpf("127.1") * z**3 - mpf("181.6") * z**3 * Lz + mpf("535.8") * z**4
                                              - mpf("76.76") * z**4 * Lz),
               [mpf(s) for s in ("-0.614093 -0.897491 -0.0349242 0.0679089 0.0796552 0.0722587 0.0613235 0.0509632 "
                                 "0.0421555 0.0349448 0.0291171 0.0244182 0.020619 0.0175317 0.015007 0.0129285 "
                                 "0.0112057").split()])


def C8c2MW(x):
    return fit(x, mpf("0.35"), lambda z, Lz: (mpf("-1.87") + mpf("0.101") * z - mpf("0.1218") * z * Lz + mpf("0.1045") * z**2
                                              - mpf("0.03748") * z**2 * Lz + mpf("0.01151") * z**2 * Lz**2
                                              - mpf("0.01023") * z**3 + mpf("0.004342") * z**3 * Lz
                                              + mpf("0.0003031") * z**3 * Lz**2 - mpf("0.001537") * z**4
                                              + mpf("0.0007532") * z**4 * Lz),
               [mpf(s) for s in "-1.676 -0.1179 -0.02926 -0.01297 -0.007296 -0.004672 -0.003248 -0.002389 -0.001831".split()])


# ------------------------------------------------------------ matching
def matching(x, L, Lt, x7, x8):
    """C_i^(n)(mu_W), i = 1..8 (index 0..7), n = 0, 1, 2: the plain
    coefficients, before the running forms the effective dipoles.
    L = L_W = ln(mu^2/M_W^2), Lt = ln(mu^2/m_t(mu)^2).

    The NLO dipoles are published as effective coefficients (Bobeth, Misiak,
    Urban, hep-ph/9910220): C7eff(1) = -A1/2 + 713/243 + 4/81 L - 4/9 C4(1),
    C8eff(1) = -F1/2 + 91/324 - 4/27 L - 1/6 C4(1); with C3(1) = C5(1) =
    C6(1) = 0 the plain ones are C7eff(1) + 4/9 C4(1) and C8eff(1) + 1/6 C4(1).
    The NNLO dipoles (Misiak, Steinhauser, hep-ph/0401041 fits) are the plain
    ones: the scale check below holds only with the running's shift applied
    to them."""
    c = [[mpf(0)] * 3 for _ in range(8)]
    c[1][0] = mpf(1)
    c[6][0] = -A0(x) / 2 - mpf(23) / 36
    c[7][0] = -F0(x) / 2 - mpf(1) / 3
    c[0][1] = 15 + 6 * L
    c4_1 = E0(x) - mpf(7) / 9 + mpf(2) / 3 * L
    c[3][1] = c4_1
    c7eff_1 = -A1(x, Lt) / 2 + mpf(713) / 243 + mpf(4) / 81 * L - mpf(4) / 9 * c4_1
    c8eff_1 = -F1(x, Lt) / 2 + mpf(91) / 324 - mpf(4) / 27 * L - mpf(1) / 6 * c4_1
    c[6][1] = c7eff_1 + mpf(4) / 9 * c4_1
    c[7][1] = c8eff_1 + mpf(1) / 6 * c4_1
    c[0][2] = mpf(7987) / 72 - T(x) + 17 * PI2 / 3 + mpf(475) / 6 * L + 17 * L**2
    c[1][2] = mpf(127) / 18 + 4 * PI2 / 3 + mpf(46) / 3 * L + 4 * L**2
    g1, e0 = G1(x, Lt), E0(x)
    c[2][2] = g1 - mpf(680) / 243 - 20 * PI2 / 81 - mpf(68) / 81 * L - mpf(20) / 27 * L**2
    c[3][2] = E1(x, Lt) + mpf(950) / 243 + 10 * PI2 / 81 + mpf(124) / 27 * L + mpf(10) / 27 * L**2
    c[4][2] = -g1 / 10 + mpf(2) / 15 * e0 + mpf(68) / 243 + 2 * PI2 / 81 + mpf(14) / 81 * L + mpf(2) / 27 * L**2
    c[5][2] = -mpf(3) / 16 * g1 + e0 / 4 + mpf(85) / 162 + 5 * PI2 / 108 + mpf(35) / 108 * L + mpf(5) / 36 * L**2
    l, Lam, u = log(x), Li2(1 - 1 / x), x - 1
    R1 = (poly([34400, 276644, -2668324, 1694437, -323354, 53077], x) / (2187 * u**5)
          + poly([-26838, 25938, 627367, -331956, 16989, -460], x) / (729 * u**6) * l
          + poly([-592, -22, 12814, -6376, 512, 0], x) / (27 * u**5) * Lam)
    R2 = (poly([1186, -2705, -24791, -16099, 19229, -2740], x) / (162 * u**5)
          + poly([-63, 532, 2089, -1118, 0, 0], x) / (9 * u**6) * l)
    c[6][2] = (C7t2mt(x8) - C7c2MW(x7) - mpf(13763) / 2187 * L - mpf(814) / 729 * L**2 + Lt * R1 + Lt**2 * R2)
    S1 = (poly([109669, -1112675, 6239377, 8967623, 768722, -42796], x) / (11664 * u**5)
          + poly([-15984, 152379, -1358060, -1201653, -74190, 9188], x) / (1944 * u**6) * l
          + poly([-148, 1052, -4811, -3520, -61, 0], x) / (18 * u**5) * Lam)
    S2 = (poly([1295, -7009, 29495, 64513, 17458, -2072], x) / (216 * u**5)
          + poly([-139, -2938, -2683, 0, 0], x) / (12 * u**6) * l)
    c[7][2] = (C8t2mt(x8) - C8c2MW(x7) - mpf(16607) / 5832 * L - mpf(397) / 486 * L**2 + Lt * S1 + Lt**2 * S2)
    return c


Y7 = [0, 0, -mpf(1) / 3, -mpf(4) / 9, -mpf(20) / 3, -mpf(80) / 9, 1, 0]
Y8 = [0, 0, 1, -mpf(1) / 6, 20, -mpf(10) / 3, 0, 1]


def effective(c):
    """the dipoles replaced by their effective combinations, order by order"""
    e = [row[:] for row in c]
    for n in range(3):
        e[6][n] = sum(Y7[j] * c[j][n] for j in range(8))
        e[7][n] = sum(Y8[j] * c[j][n] for j in range(8))
    return e


# ------------------------------------------------------------ anomalous dimensions
def adm():
    if not ADM_FILE.is_file():
        raise SystemExit(f"b_wilson_sm: no anomalous-dimension table at {ADM_FILE}: "
                         "give the path of b-running/adm_data.json in TOLVARIN_ADM_DATA")
    data = json.loads(ADM_FILE.read_text())
    nf = 5
    env = {"Rational": lambda p, q: mpf(p) / q, "nf": nf, "nu": 2, "nd": 3, "Qu": mpf(2) / 3, "Qd": -mpf(1) / 3,
           "Qbar": 2 * mpf(2) / 3 - 3 * mpf(1) / 3, "z3": zeta(3)}
    g = [matrix(8, 8) for _ in range(3)]
    for block in data["blocks"]:
        for n in range(3):
            rows = block.get(f"gamma{n}")
            if rows is None:
                continue
            for a, i in enumerate(block["rows"]):
                for b, j in enumerate(block["cols"]):
                    if i <= 8 and j <= 8:
                        g[n][i - 1, j - 1] = mpf(eval(str(rows[a][b]), {"__builtins__": {}}, env))
    beta = [11 - mpf(2) * nf / 3, 102 - mpf(38) * nf / 3,
            mpf(2857) / 2 - mpf(5033) / 18 * nf + mpf(325) / 54 * nf**2]
    return g, beta


def scale_check(inp, g, beta, match=None, mu_factor=mpf("1.3")):
    """d/d ln(mu) of the explicit scale dependence of C_eff^(1), C_eff^(2) at
    mu = mu_factor M_W against what the RGE demands; returns the rows and the
    largest mismatch per order.

    The top mass of x and L_t is the six-flavour MS-bar mass (see the
    module's description)."""
    match = match or matching
    x, M_W, m_t, x7, x8 = inp["x"], inp["M_W"], inp["m_t"], inp["x7"], inp["x8"]
    gm1 = mpf(404) / 3 - mpf(40) * 6 / 9
    mu = M_W * mu_factor

    def C(xv, L, Lt):
        return effective(match(xv, L, Lt, x7, x8))

    L0, Lt0 = 2 * log(mu / M_W), 2 * log(mu / m_t)
    h = mpf("1e-8")
    base = C(x, L0, Lt0)
    up, down = C(x, L0 + 2 * h, Lt0 + 2 * h), C(x, L0 - 2 * h, Lt0 - 2 * h)
    dmu = [[(p - m) / (2 * h) for p, m in zip(ra, rb)] for ra, rb in zip(up, down)]
    up, down = C(x * (1 + h), L0, Lt0), C(x * (1 - h), L0, Lt0)
    dx = [[(p - m) / (2 * h * x) for p, m in zip(ra, rb)] for ra, rb in zip(up, down)]
    up, down = C(x, L0, Lt0 + h), C(x, L0, Lt0 - h)
    dLt = [[(p - m) / (2 * h) for p, m in zip(ra, rb)] for ra, rb in zip(up, down)]
    worst = [mpf(0), mpf(0)]
    rows = []
    for i in range(8):
        want1 = sum(g[0][j, i] * base[j][0] for j in range(8)) + 16 * x * dx[i][0]
        want2 = (sum(g[0][j, i] * base[j][1] + g[1][j, i] * base[j][0] for j in range(8)) + 2 * beta[0] * base[i][1]
                 + 16 * x * dx[i][1] - 16 * dLt[i][1] + (2 * gm1 + mpf(32) / 3 * Lt0) * x * dx[i][0])
        rows.append((i + 1, dmu[i][1], want1, dmu[i][2], want2))
        worst[0] = max(worst[0], abs(dmu[i][1] - want1))
        worst[1] = max(worst[1], abs(dmu[i][2] - want2))
    return rows, worst


def run(ceff, eta, g, beta, steps=4000):
    """C_eff^(n)(mu_b), n = 0, 1, 2: the expanded solution of
    dC/d ln a = -(1/(2 beta0)) [H0 + a H1 + a^2 H2] C, integrated by RK4 in
    ln a from a_W = 1 to a_b = 1/eta (the result depends on eta only)."""
    b1, b2 = beta[1] / beta[0], beta[2] / beta[0]
    G = [gi.T for gi in g]
    H = [G[0], G[1] - b1 * G[0], G[2] - b1 * G[1] + (b1**2 - b2) * G[0]]
    k = -1 / (2 * beta[0])

    def f(a, y):
        y0, y1, y2 = y
        return (k * (H[0] * y0), k * (H[0] * y1 + a * (H[1] * y0)), k * (H[0] * y2 + a * (H[1] * y1) + a**2 * (H[2] * y0)))

    y = tuple(matrix([ceff[i][n] for i in range(8)]) for n in range(3))
    t, t_end = mpf(0), log(1 / eta)
    h = (t_end - t) / steps
    for _ in range(steps):
        a = mp.e**t
        s1 = f(a, y)
        am = mp.e**(t + h / 2)
        s2 = f(am, tuple(yi + h / 2 * si for yi, si in zip(y, s1)))
        s3 = f(am, tuple(yi + h / 2 * si for yi, si in zip(y, s2)))
        s4 = f(mp.e**(t + h), tuple(yi + h * si for yi, si in zip(y, s3)))
        y = tuple(yi + h / 6 * (p + 2 * q + 2 * r + s) for yi, p, q, r, s in zip(y, s1, s2, s3, s4))
        t += h
    a_b = 1 / eta
    return [[y[n][i] / a_b**n for n in range(3)] for i in range(8)]


def c7eff_lo_closed_form(c7, c8, eta):
    """LO C7eff(mu_b): eta^(16/23) C7 + (8/3)(eta^(14/23) - eta^(16/23)) C8 + sum h_i eta^a_i
    (h_i, a_i published by Chetyrkin, Misiak, Muenz, hep-ph/9612313)"""
    h = [mpf(626126) / 272277, -mpf(56281) / 51730, -mpf(3) / 7, -mpf(1) / 14,
         mpf("-0.6494"), mpf("-0.0380"), mpf("-0.0185"), mpf("-0.0057")]
    a = [mpf(14) / 23, mpf(16) / 23, mpf(6) / 23, -mpf(12) / 23, mpf("0.4086"), mpf("-0.4230"), mpf("-0.8994"), mpf("0.1456")]
    return (eta**(mpf(16) / 23) * c7 + mpf(8) / 3 * (eta**(mpf(14) / 23) - eta**(mpf(16) / 23)) * c8
            + sum(hi * eta**ai for hi, ai in zip(h, a)))


def effective_nlo_counted_twice(x, L, Lt, x7, x8):
    """the NLO dipoles as the published effective ones, to which the running
    adds the C4 shift once more"""
    c = matching(x, L, Lt, x7, x8)
    c[6][1] -= mpf(4) / 9 * c[3][1]
    c[7][1] -= mpf(1) / 6 * c[3][1]
    return c


def derived(inp):
    x, M_W, m_t = inp["x"], inp["M_W"], inp["m_t"]
    return {"L": 2 * log(inp["mu_w"] / M_W), "Lt": 2 * log(inp["mu_w"] / m_t)}


def report(title, inp, g, beta):
    print(f"==== {title}")
    print("  inputs:", {k: mp.nstr(v, 17) for k, v in inp.items()})
    d = derived(inp)
    c = matching(inp["x"], d["L"], d["Lt"], inp["x7"], inp["x8"])
    print("  matched C_i^(n)(mu_W), n = 0, 1, 2 (plain coefficients)")
    for i in range(8):
        print(f"    C{i + 1}", "  ".join(mp.nstr(v, 17) for v in c[i]))
    out = run(effective(c), inp["eta"], g, beta)
    print("  run C_i^(n)(mu_b), C7, C8 effective, n = 0, 1, 2 (numerical RGE)")
    for i in range(8):
        print(f"    C{i + 1}", "  ".join(mp.nstr(v, 17) for v in out[i]))
    print("  LO C7eff(mu_b), published closed form:", mp.nstr(c7eff_lo_closed_form(c[6][0], c[7][0], inp["eta"]), 12))
    return c, out


def main():
    g, beta = adm()
    x = INPUTS["x"]
    il7 = -x * (8 * x**2 + 5 * x - 7) / (24 * (x - 1)**3) + x**2 * (3 * x - 2) * log(x) / (4 * (x - 1)**4)
    il8 = -x * (x**2 - 5 * x - 2) / (8 * (x - 1)**3) - 3 * x**2 * log(x) / (4 * (x - 1)**4)
    print("Inami-Lim C7(0), C8(0) at the shipped x_t:", mp.nstr(il7, 17), mp.nstr(il8, 17))
    for name, match in (("plain NLO dipoles (the running adds C4 once)", matching),
                        ("published effective NLO dipoles, C4 added again", effective_nlo_counted_twice)):
        for f in ("0.7", "1.3", "2.0"):
            rows, worst = scale_check(INPUTS, g, beta, match, mpf(f))
            print(f"scale check, {name}, mu = {f} M_W: worst mismatch NLO {mp.nstr(worst[0], 3)},"
                  f" NNLO {mp.nstr(worst[1], 3)}")
            if f == "1.3":
                for r in rows[6:]:
                    print(f"    C{r[0]}eff d/dln mu: NLO {mp.nstr(r[1], 12)} (RGE {mp.nstr(r[2], 12)}),"
                          f" NNLO {mp.nstr(r[3], 12)} (RGE {mp.nstr(r[4], 12)})")
    report("shipped SM card, mu_W = M_W, mu_b = 4.787778 GeV", INPUTS, g, beta)
    report("test inputs of BWilsonStandardModel", TEST_INPUTS, g, beta)


if __name__ == "__main__":
    main()
