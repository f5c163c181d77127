"""BR(B -> Xs gamma) on the shipped SM defaults with none of the library's
Wilson coefficients: the rate of bxs_gamma_rate.py (a second transcription of
the decay's formulas) fed with C1 ... C8 from b_wilson_sm.py (the matching
transcribed again and the renormalisation-group equation integrated
numerically). The decay's other inputs (couplings, masses, CKM factor, the
B_Xs entries, alpha_s and the running masses at the scales the decay asks
for) are read from the library as the decay reads them; the primed CP7, CP8
(m_s/m_b times C7, C8; they enter the rate squared, below 1e-4 of it) are the
library's. Prints the library's own result beside it.

Run (with the build's module):
  PYTHONPATH=build/python python tools/checks/bxs_gamma_chain.py [--mu0-scan]
--mu0-scan also moves the matching scale from 60 to 320 GeV and prints the
rate of the library, of the chain, and of the chain with the NLO C4 counted
twice in C7eff, C8eff.
"""

import pathlib
import sys

from mpmath import mp, mpf, mpc, log

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import b_wilson_sm as wilson  # noqa: E402
import bxs_gamma_rate as rate  # noqa: E402

from pytolvarin import common, core, observable  # noqa: E402
from pytolvarin.wilson import wilson_interface  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parents[2]
PT = common.ParameterType
POLE, MSBAR = common.MassType.POLE, common.MassType.MSBAR


def value(kind, block, *entry):
    return core.ParameterProvider(kind)(common.ParamId(kind, common.BlockName(block), common.LhaID(*entry)))


def real(kind, block, *entry):
    return mpf(value(kind, block, *entry).real())


def members():
    """what the decay's load_params reads and derives"""
    qcd = core.QCDProvider()
    alpha_s = lambda scale, mb=POLE: mpf(qcd.compute_alphas(common.AlphasConfig(float(scale), mb, POLE)))
    mass = lambda pdg, scale: mpf(qcd.compute_mass(common.MassConfig(pdg, float(scale), MSBAR, POLE)))
    ckm = lambda i, j: mpc(value(PT.SM, "VCKM", i, j).real(), value(PT.SM, "VCKM", i, j).imag())
    m = dict(alpha_em=real(PT.SM, "EW", 1, 1), alpha_em_0=real(PT.SM, "EW", 1, 4), m_s=real(PT.SM, "MASS", 3),
             m_c=real(PT.SM, "MASS", 4), m_W=real(PT.SM, "MASS", 24), m_b=real(PT.SM, "QCD", 5, 4))
    m["ckm_ratio"] = abs(ckm(2, 1).conjugate() * ckm(2, 2) / ckm(1, 2)) ** 2
    m["mu_b"], mu_0 = real(PT.WILSON, "B_SCALE", 1), real(PT.WILSON, "EW_SCALE", 1)
    m["alpha_s_mub"], m["alpha_s_mb"] = alpha_s(m["mu_b"]), alpha_s(m["m_b"])
    m["eta"] = alpha_s(mu_0) / m["alpha_s_mub"]
    keys = ["e_0", "br_sl", "sl_par_1", "sl_par_2", "sl_par_3", "np_par", "mu_c", "z_a", "z_b"]
    for i, k in enumerate(keys, 1):
        m[k] = real(PT.DECAY, "B_Xs", i)
    m["br_corr"] = real(PT.DECAY, "B_Xs", 10)
    m["mb_mu0_ratio"] = mass(5, mu_0) / m["m_b"]
    m["mc_muc"], m["mc_3gev"] = mass(4, m["mu_c"]), mass(4, 3.0)
    m["z"] = (m["mc_muc"] / m["m_b"]) ** 2
    m["delta"] = 1 - 2 * m["e_0"] / m["m_b"]
    m["log_mub"], m["log_muc"] = 2 * log(m["mu_b"] / m["m_b"]), 2 * log(m["mu_c"] / m["mc_muc"])
    return m, mu_0, alpha_s(4.6, MSBAR)


def chain_br(match=None, steps=4000):
    """BR from the rate's second transcription and C1 ... C8 of b_wilson_sm
    at the scales the database holds now; `match` replaces the matching."""
    m, mu_0, alpha_s_46 = members()
    inp = {"mu_w": mu_0, "M_W": m["m_W"], "x": real(PT.WILSON, "WPARAM_MATCH_SM", 2, 1),
           "m_t": real(PT.WILSON, "WPARAM_MATCH_SM", 6), "x7": real(PT.WILSON, "WPARAM_MATCH_SM", 7),
           "x8": real(PT.WILSON, "WPARAM_MATCH_SM", 8), "eta": m["eta"]}
    d = wilson.derived(inp)
    c = (match or wilson.matching)(inp["x"], d["L"], d["Lt"], inp["x7"], inp["x8"])
    g, beta = wilson.adm()
    runs = wilson.run(wilson.effective(c), inp["eta"], g, beta, steps)

    G, C, CT = common.WGroup, common.WCoef, common.ContributionType
    wi = wilson_interface.WilsonInterface()
    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(G.BPrime)}
    config.matching_scale, config.hadronic_scale, config.order = float(mu_0), float(m["mu_b"]), common.QCDOrder.LO
    wi.build(config)
    wlo = {i: mpc(runs[i][0]) for i in range(8)}
    for k, coef in {22: C.CP7, 23: C.CP8}.items():
        wlo[k] = mpc(wi.get_run_coefficient(G.BPrime, coef, common.QCDOrder.LO, CT.TOTAL).real())
    wnlo = {i: mpc(runs[i][1]) for i in range(8)}
    wnnlo = {i: mpc(runs[i][2]) for i in range(8)}
    wlo0 = {i: mpc(c[i][0]) for i in range(8)}
    e = rate.Eval(m, wlo, wnlo, wnnlo, wlo0, alpha_s_46)
    return e.BR(), e, m


# The facade stays alive: the coefficient blocks its Wilson build composed
# (WPARAM_MATCH_SM and the others read above) go with it.
FACADES = []


def library_br():
    facade = observable.ObservableInterface()
    FACADES.append(facade)
    obs = common.ObservableMapper.id_of("BR_B__Xs_gamma")
    facade.add_observable(obs, common.QCDOrder.NNLO)
    return facade.compute_observable(obs)[0].value


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    lib = library_br()
    br, e, m = chain_br()
    print("members:", {k: mp.nstr(v, 12) for k, v in m.items()})
    for k, v in e.parts.items():
        print(" ", k, mp.nstr(v, 12))
    print("BR, independent Wilson coefficients:", mp.nstr(br, 12))
    print("BR, library:", repr(lib), " ratio", mp.nstr(br / lib, 12))
    if "--mu0-scan" in sys.argv:
        # The matching scale moved from M_W to 2 m_t: at NNLO the rate should
        # move little; with the NLO C4 counted twice in C7eff, C8eff it moves
        # more.
        wi = wilson_interface.WilsonInterface()
        for mu_0 in (60.0, 80.3692, 120.0, 160.0, 240.0, 320.0):
            wi.set_matching_scale(mu_0)
            lib = library_br()
            plain = chain_br(steps=400)[0]
            twice = chain_br(wilson.effective_nlo_counted_twice, steps=400)[0]
            print(f"mu_0 = {mu_0:8.4f}: library {lib:.6e}, chain {mp.nstr(plain, 7)}, "
                  f"C4 counted twice {mp.nstr(twice, 7)}")


if __name__ == "__main__":
    main()
