"""Every observable of B -> Xs l l (branching ratio and forward-backward
asymmetry for e, mu and tau) in three q² bins, in hexfloat, on the shipped
Standard-Model card: as read, after each input the decay reads moved alone
by one per cent (and back), and after all of them moved together; then the
Monte Carlo summaries of 1,000 draws over the shipped nuisances for a few of
them, on 1 and on 4 workers. Two builds are compared line by line (bit for
bit where a change only keeps values, within a tolerance where an integral
is evaluated another way):

    cd $(mktemp -d)
    PYTHONPATH=<repo>/build/python python <repo>/bench/bxsll_dump.py > after.txt 2>/dev/null
"""
import pathlib
import sys

from pytolvarin import common, core, observable, statistic

PT, QO = common.ParameterType, common.QCDOrder
REPO = pathlib.Path(__file__).resolve().parent.parent
BINS = [(0.5, 2.0), (1.0, 6.0), (14.4, 22.0)]
NAMES = [f"{kind}_B__Xs_{lepton}" for kind in ("BR", "A_FB") for lepton in ("e_e", "mu_mu", "tau_tau")]
# The inputs the decay reads, by the entries a user sets: the couplings, the
# quark masses (the 1S b mass follows m_b(m_b)), the D0 mass, the lepton
# masses, the CKM inputs, the hadronic scale and its nuisance, the top mass
# (through the Wilson coefficients) and the heavy-quark parameters.
INPUTS = [(PT.SM, "SMINPUTS", (1,)), (PT.SM, "SMINPUTS", (3,)), (PT.SM, "SMINPUTS", (5,)),
          (PT.SM, "SMINPUTS", (6,)), (PT.SM, "MASS", (4,)), (PT.SM, "MASS", (11,)), (PT.SM, "MASS", (13,)),
          (PT.SM, "MASS", (15,)), (PT.FLAVOR, "FMASS", (421,)), (PT.SM, "VCKMIN", (1,)),
          (PT.SM, "VCKMIN", (2,)), (PT.SM, "VCKMIN", (3,)), (PT.SM, "VCKMIN", (4,)),
          (PT.WILSON, "B_SCALE", (1,)), (PT.WILSON, "SCALE_NUIS", (1,)), (PT.WILSON, "SCALE_NUIS", (2,)),
          (PT.DECAY, "B_Xs", (2,)), (PT.DECAY, "B_Xs", (6,)), (PT.DECAY, "B_Xsll", (1,)),
          (PT.DECAY, "B_Xsll", (2,)), (PT.DECAY, "B_Xsll", (3, 13, 0))]
SUMMARIZED = [("BR_B__Xs_mu_mu", (1.0, 6.0)), ("BR_B__Xs_e_e", (1.0, 6.0)), ("BR_B__Xs_mu_mu", (14.4, 22.0)),
              ("A_FB_B__Xs_mu_mu", (1.0, 6.0))]


def binned(name, bin_range):
    return common.BinnedObservableId(common.ObservableMapper.id_of(name), bin_range)


def dump(label, facade, ids):
    for text, i in ids:
        print(f"value {label} {text} {float(facade.compute_observable(i).value).hex()}")


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    facade = observable.ObservableInterface()
    ids = []
    for name in NAMES:
        for lo, hi in BINS:
            i = binned(name, (lo, hi))
            facade.add_observable(i, QO.NNLO)
            ids.append((f"{name} [{lo}, {hi}]", i))
    dump("card", facade, ids)
    central = [facade.get_param(block, common.LhaID(*code), t) for t, block, code in INPUTS]
    for (t, block, code), c in zip(INPUTS, central):
        lha = common.LhaID(*code)
        facade.set_param(block, lha, 0.01 if c == 0 else c * 1.01, t)
        dump(f"{block}:{lha}", facade, ids)
        facade.set_param(block, lha, c, t)
    dump("back", facade, ids)
    for (t, block, code), c in zip(INPUTS, central):
        facade.set_param(block, common.LhaID(*code), 0.01 if c == 0 else c * 0.995, t)
    dump("all", facade, ids)
    for (t, block, code), c in zip(INPUTS, central):
        facade.set_param(block, common.LhaID(*code), c, t)

    for threads in (1, 4):
        mc = observable.ObservableInterface()
        for name, bin_range in SUMMARIZED:
            mc.add_observable(binned(name, bin_range), QO.NNLO, True)
        config = statistic.StatisticConfig()
        config.print_mc_progress = False
        config.MC_draws, config.MC_threads, config.MC_seed = 1000, threads, 2024
        summaries = statistic.StatisticInterface(config, mc).compute_uncertainties()
        for key in sorted(summaries, key=str):
            u = summaries[key]
            numbers = " ".join(float(x).hex() for x in (u.mu, u.sigma, u.skew, u.mode, u.sigma_p, u.sigma_m))
            print(f"summary {threads} {key} {numbers}")


if __name__ == "__main__":
    sys.exit(main())
