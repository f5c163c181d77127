"""The same measurements as bench_repeated_predictions.cpp from Python, and
one summed Wilson read by identifiers: what a Monte Carlo, a scan or a fit
waits for when it asks for the same predictions again.

    PYTHONPATH=build/python python bench/bench_repeated_predictions.py > /dev/null

(K -> pi nu nu prints its coefficient at every load; the figures go to
standard error.)"""
import math
import pathlib
import statistics
import sys
import time
import timeit

from pytolvarin import common, core, observable, wilson

O, QO, D, PT = common.Observables, common.QCDOrder, common.Decays, common.ParameterType
CT, WG, WC = common.ContributionType, common.WGroup, common.WCoef
REPO = pathlib.Path(__file__).resolve().parent.parent

TEN_DECAYS = [D.B__l_l, D.B__l_nu, D.B__D_l_nu, D.B__Dstar_l_nu, D.M0_Mix, D.K__l_l, D.K__pi_nu_nu, D.K__l_nu,
              D.D__l_nu, D.Ds__l_nu]
# 24 shipped inputs with uncertainties: the 13 nuisances of the shipped list
# and 11 hadronic inputs the ten decays read.
SHIFTED = [(PT.WILSON, "SCALE_NUIS", (1,)), (PT.WILSON, "SCALE_NUIS", (2,)), (PT.SM, "SMINPUTS", (3,)),
           (PT.SM, "SMINPUTS", (5,)), (PT.SM, "SMINPUTS", (6,)), (PT.SM, "MASS", (4,)), (PT.SM, "VCKMIN", (1,)),
           (PT.SM, "VCKMIN", (2,)), (PT.SM, "VCKMIN", (3,)), (PT.SM, "VCKMIN", (4,)),
           (PT.FLAVOR, "FCONST", (511, 1)), (PT.FLAVOR, "FCONST", (521, 1)), (PT.FLAVOR, "FCONST", (531, 1)),
           (PT.FLAVOR, "FCONST", (321, 1)), (PT.FLAVOR, "FCONST", (411, 1)), (PT.FLAVOR, "FCONST", (431, 1)),
           (PT.FLAVOR, "FBAG", (511, 1)), (PT.FLAVOR, "FBAG", (531, 1)), (PT.FLAVOR, "FLIFE", (531,)),
           (PT.FLAVOR, "FLIFE", (521,)), (PT.DECAY, "B_ll", (1,)), (PT.DECAY, "K_pi", (1,)),
           (PT.DECAY, "B_Dlnu", (1,)), (PT.DECAY, "B_Dslnu", (1,))]


# CPU time of this process: the machine is shared, and waiting for a core
# is not the library's time.
def best_of(call, number):
    return min(timeit.repeat(call, number=number, repeat=5, timer=time.process_time)) / number


def median_cpu(call, number, repeat=5):
    """CPU seconds per call, median of `repeat` runs of `number` calls: the
    machine is shared, so wall time would measure the neighbours too."""
    runs = []
    for _ in range(repeat):
        start = time.process_time()
        for _ in range(number):
            call()
        runs.append((time.process_time() - start) / number)
    return statistics.median(runs)


def report(what, seconds, unit=1e6, name="us"):
    print(f"{what:<58} {seconds * unit:10.2f} {name}", file=sys.stderr)


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    ten = observable.ObservableInterface()
    for decay in TEN_DECAYS:
        ten.add_observables(decay, QO.NNLO, False, (0.0, 0.0))
    ten.compute_all()
    bs = observable.ObservableInterface()
    bs.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, False)
    bs.compute_all()

    report("BR(Bs -> mu mu) again, nothing changed", best_of(lambda: bs.compute_observable(O.BR_BS_MUMU_UNTAG), 2000))
    f_bs = bs.get_param("FCONST", common.LhaID(531, 1), PT.FLAVOR)
    step = [1e-6]

    def after_f_bs():
        bs.set_param("FCONST", common.LhaID(531, 1), f_bs * (1 + step[0]), PT.FLAVOR)
        step[0] = -step[0]
        bs.compute_observable(O.BR_BS_MUMU_UNTAG)
    report("the same after a change of f_Bs", best_of(after_f_bs, 2000))
    bs.set_param("FCONST", common.LhaID(531, 1), f_bs, PT.FLAVOR)

    ms = observable.ObservableInterface()
    ms.add_observable(O.DELTA_M_BS, QO.NNLO, False)
    ms.compute_all()
    report("Delta M_s again, nothing changed (CPU)", median_cpu(lambda: ms.compute_observable(O.DELTA_M_BS), 1000))
    m_t = ms.get_param("SMINPUTS", common.LhaID(6), PT.SM)

    def after_m_t():
        ms.set_param("SMINPUTS", common.LhaID(6), m_t * (1 + step[0]), PT.SM)
        step[0] = -step[0]
        ms.compute_observable(O.DELTA_M_BS)
    report("Delta M_s after a change of m_t (CPU)", median_cpu(after_m_t, 500))
    ms.set_param("SMINPUTS", common.LhaID(6), m_t, PT.SM)
    count = len(ten.get_current_observables())
    report(f"compute_all of the {count} observables of ten decays", best_of(ten.compute_all, 100))
    # B -> K* gamma reads coefficients at a second hadronic scale.
    radiative = observable.ObservableInterface()
    for decay in TEN_DECAYS + [D.B__Kstar_gamma]:
        radiative.add_observables(decay, QO.NNLO, False, (0.0, 0.0))
    radiative.compute_all()
    report("the same with B -> K* gamma added", best_of(radiative.compute_all, 100))

    wi = wilson.wilson_interface.WilsonInterface()
    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(WG.B)}
    config.matching_scale, config.hadronic_scale, config.order = 80.3692, 4.8, QO.NNLO
    wi.build(config)
    group, coeff = common.GroupMapper.to_id(WG.B), common.WCoefMapper.to_id(WC.C7)
    read = wi.get_full_run_coefficient
    report("one summed Wilson read, identifier form", best_of(lambda: read(group, coeff, QO.NNLO, CT.SM), 20000))
    report("one summed Wilson read, enumerator form", best_of(lambda: read(WG.B, WC.C7, QO.NNLO, CT.SM), 20000))

    central = [ten.get_param(block, common.LhaID(*code), t) for t, block, code in SHIFTED]
    points = 100

    def monte_carlo():
        for point in range(points):
            for i, ((t, block, code), c) in enumerate(zip(SHIFTED, central)):
                # Never twice the same (fractional parts of irrational
                # steps), as the draws of a real Monte Carlo.
                turn = point * 0.6180339887498949 + i * 0.4142135623730951
                shift = 1e-2 * (turn - math.floor(turn)) - 5e-3
                ten.set_param(block, common.LhaID(*code), shift if c == 0 else c * (1 + shift), t)
            ten.compute_all()
    seconds = min(timeit.repeat(monte_carlo, number=1, repeat=3, timer=time.process_time)) / points
    report("Monte Carlo-shaped loop, 1,000 points (from 100)", seconds * 1000, 1, "s")
    for (t, block, code), c in zip(SHIFTED, central):
        ten.set_param(block, common.LhaID(*code), c, t)


if __name__ == "__main__":
    main()
