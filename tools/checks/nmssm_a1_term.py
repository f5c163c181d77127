"""The A1-exchange term that the NMSSM running of the BScalar group adds to
CQ2_E, CQ2_MU and CQ2_TA, evaluated a second way at 50 digits for the test
NmssmRunning.TheTermOfEachLeptonAgainstASecondTranscription in
core/tests/PhysicalModel/NmssmRunningTest.cpp, on the inputs of its
nmssm_view() and the NMSSMRUN block of its nmssm_card() (lambda = 0.3,
kappa = 0.2, A_lambda = 200, mu_eff = 150; m_Bs and the A1 width at their
fallbacks 5.36688 GeV and 1e-6 GeV).

Written out from the published definition of the term: with s = mu_eff/lambda,
a = sqrt(2) A_lambda, D = kappa s + a, X = (a - 2 kappa s)(v/s)/D,
v = (sqrt(2) G_F)^(-1/2), F = f30(m_H+^2/m_t^2, m_W^2/m_t^2), the
chargino-stop sum
    S = sum_(j,k) sum_(stops a) (tan(beta)/sqrt(2)) G (delta_jk X |M_j/m_W| f80(x)
                                  - P |r| f30(y, r^2) - P f40(y, r^2)),
r = M_j/M_k, y = (W/M_k)^2, x = (W/M_j)^2, and the term
i (S - lambda A_lambda tan(beta) F/(g m_W)) X (m_b/2 s_W^2) m_l / (m_Bs^2 - m_A^2 + i Gamma_A m_A).
The loop functions are the divided differences of u ln u/(u - 1) and
u^2 ln u/(u - 1); at coinciding arguments (r = 1 for j = k, where the
closed forms divide by 0) they are taken at their limit, evaluated as the
closed form 1e-30 away at 80 digits.

Run (with mpmath, e.g. the set-up's environment .deps/venv/bin/python): python tools/checks/nmssm_a1_term.py
"""

from mpmath import mp, mpf, mpc, log, sqrt, sin, atan, fabs

mp.dps = 80
NUDGE = mpf(10) ** -30


def g1(u):
    return u * log(u) / (u - 1)


def g2(u):
    return u * u * log(u) / (u - 1)


def apart(x, y):
    """Arguments moved off 1 and off each other by far less than the digits kept."""
    if x == 1:
        x += NUDGE
    if y == 1:
        y -= 2 * NUDGE
    if x == y:
        x += 3 * NUDGE
    return x, y


def f30(x, y):
    x, y = apart(x, y)
    return (g1(x) - g1(y)) / (x - y)


def f40(x, y):
    x, y = apart(x, y)
    return (g2(x) - g2(y)) / (x - y)


def f80(x):
    return 1 if x == 1 else g1(x)


V = {
    "sw2": mpf("0.2312"), "m_l": [mpf("0.000511"), mpf("0.105658"), mpf("1.77686")], "m_b": mpf(3),
    "m_t": mpf(170), "M": [mpf(180), mpf(380)], "W": {1: mpf(400), 2: mpf(600)}, "m_A": mpf(1),
    "m_W": mpf("80.38"), "m_H": mpf(450), "tb": mpf(10), "g": mpf("0.65"), "G_F": mpf("1.16638e-5"),
    "N": [mpf("0.05"), mpf("0.01"), mpf("0.99")],
    "U": {(1, 1): mpf("0.9"), (1, 2): mpf("-0.43589"), (2, 1): mpf("0.43589"), (2, 2): mpf("0.9")},
    "Vm": {(1, 1): mpf("0.95"), (1, 2): mpf("-0.31225"), (2, 1): mpf("0.31225"), (2, 2): mpf("0.95")},
    "R": {(1, 1): mpf("0.55"), (1, 2): mpf("0.835"), (2, 1): mpf("-0.835"), (2, 2): mpf("0.55")},
    "lambda": mpf("0.3"), "kappa": mpf("0.2"), "A_lambda": mpf(200), "mu_eff": mpf(150),
    "m_Bs": mpf("5.36688"), "width": mpf("1e-6"),
}


def term(v, lepton, charginos=True):
    r2 = sqrt(2)
    s = v["mu_eff"] / v["lambda"]
    a = r2 * v["A_lambda"]
    D = v["kappa"] * s + a
    vev = sqrt(1 / (r2 * v["G_F"]))
    X = (a - 2 * v["kappa"] * s) * (vev / s) / D
    F = f30(v["m_H"] ** 2 / v["m_t"] ** 2, v["m_W"] ** 2 / v["m_t"] ** 2)
    sin_b = sin(atan(v["tb"]))
    S = mpf(0)
    for j in (0, 1):
        for k in (0, 1):
            if not charginos:
                continue
            Mj, Mk = v["M"][j], v["M"][k]
            U, Vm = v["U"], v["Vm"]
            N1, N2, N3 = v["N"]
            P = (-(v["g"] / r2) * (N1 * U[(2, j + 1)] * Vm[(1, k + 1)] + N2 * U[(1, j + 1)] * Vm[(2, k + 1)])
                 - (v["lambda"] / r2) * N3 * U[(2, j + 1)] * Vm[(2, k + 1)])
            for stop in (1, 2):
                W = v["W"][stop]
                R2, R1 = v["R"][(stop, 2)], v["R"][(stop, 1)]
                G = U[(2, j + 1)] * Vm[(2, k + 1)] * ((R2 ** 2 - (1 if stop == 1 else 0))
                                                      - R2 * R1 * v["m_t"] / (r2 * sin_b * v["m_W"]))
                r = Mj / Mk
                y, x = (W / Mk) ** 2, (W / Mj) ** 2
                S += (v["tb"] / r2) * G * ((1 if j == k else 0) * X * fabs(Mj / v["m_W"]) * f80(x)
                                           - P * fabs(r) * f30(y, r * r) - P * f40(y, r * r))
    Z = X * mpf("0.5") * v["m_b"] / v["sw2"] * v["m_l"][lepton]
    B = S - v["lambda"] * v["A_lambda"] * v["tb"] * F / (v["g"] * v["m_W"])
    d = mpc(v["m_Bs"] ** 2 - v["m_A"] ** 2, v["width"] * v["m_A"])
    return mpc(0, B * Z) / d


if __name__ == "__main__":
    for lepton, name in enumerate(("CQ2_E", "CQ2_MU", "CQ2_TA")):
        t = term(V, lepton)
        print(f"{name}: scalar_t({mp.nstr(t.real, 17)}, {mp.nstr(t.imag, 17)})")
    t = term(V, 1, charginos=False)
    print(f"CQ2_MU without charginos: scalar_t({mp.nstr(t.real, 17)}, {mp.nstr(t.imag, 17)})")
