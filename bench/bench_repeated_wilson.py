"""Repeated predictions where the Wilson side does the work: BR(Bs -> mu mu)
and Delta M_s after a change of the top mass, a C10 scan point, Delta M_s
again with nothing changed, compute_all over the ten decays' observables
after a change of the top mass, and the first summed Wilson read after a
new hadronic scale. Shipped Standard-Model defaults, one core, medians of
the process's CPU time (the machine may be shared: a wall clock would count
the time other processes took).

    PYTHONPATH=build/python python bench/bench_repeated_wilson.py > /dev/null

(K -> pi nu nu prints its coefficient at every load; the figures go to
standard error.)"""
import statistics
import sys
import tempfile
import time

from pytolvarin import common, core, observable, wilson

O, QO, PT, D = common.Observables, common.QCDOrder, common.ParameterType, common.Decays
W = wilson.wilson_interface
from shipped_card import init_with_wilson_input  # noqa: E402

TOP = ("SMINPUTS", common.LhaID(6))
C10 = ("FWCOEF", common.LhaID(3051313, 4137, 0, 1))
TEN = [D.B__l_l, D.B__l_nu, D.B__D_l_nu, D.B__Dstar_l_nu, D.M0_Mix, D.K__l_l, D.K__pi_nu_nu, D.K__l_nu,
       D.D__l_nu, D.Ds__l_nu]


def median_of(step, n):
    times = []
    for i in range(n):
        t0 = time.process_time()
        step(i)
        times.append(time.process_time() - t0)
    return statistics.median(times), times


def report(name, seconds):
    print(f"{name:<52} {seconds * 1e6:10.1f} us", file=sys.stderr)


def main():
    scratch = tempfile.mkdtemp(prefix="tolvarin_bench_repeated_")
    init_with_wilson_input(scratch, ["   03051313   4137   00   1   0.0"])
    oi = observable.ObservableInterface()
    oi.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
    oi.add_observable(O.DELTA_M_BS, QO.NNLO)
    oi.compute_all()
    m_t = oi.get_param(*TOP, PT.SM)
    shifts = [m_t * (1 + 1e-4 * ((k % 7) - 3)) for k in range(7)]

    def br_after_mt(i):
        oi.set_param(*TOP, shifts[i % 7], PT.SM)
        oi.compute_observable(O.BR_BS_MUMU_UNTAG)

    def dms_after_mt(i):
        oi.set_param(*TOP, shifts[i % 7], PT.SM)
        oi.compute_observable(O.DELTA_M_BS)

    def c10_point(i):
        oi.set_param(*C10, 0.01 * (i % 11 - 5), PT.WILSON)
        oi.compute_observable(O.BR_BS_MUMU_UNTAG)

    for step in (br_after_mt, dms_after_mt):
        step(0)
    report("BR(Bs->mumu) after a change of m_t", median_of(br_after_mt, 300)[0])
    c10_point(0)
    report("a C10 scan point", median_of(c10_point, 1000)[0])
    oi.set_param(*C10, 0.0, PT.WILSON)
    oi.set_param(*TOP, m_t, PT.SM)
    oi.compute_observable(O.DELTA_M_BS)
    report("Delta M_s again, nothing changed", median_of(lambda i: oi.compute_observable(O.DELTA_M_BS), 1000)[0])
    report("Delta M_s after a change of m_t", median_of(dms_after_mt, 300)[0])
    oi.set_param(*TOP, m_t, PT.SM)

    for decay in TEN:
        oi.add_observables(decay, QO.NNLO)
    oi.compute_all()
    count = len(oi.get_current_observables())

    def all_after_mt(i):
        oi.set_param(*TOP, shifts[i % 7], PT.SM)
        oi.compute_all()

    all_after_mt(0)
    report(f"compute_all ({count}) after a change of m_t", median_of(all_after_mt, 100)[0])
    report(f"compute_all ({count}), nothing changed", median_of(lambda i: oi.compute_all(), 100)[0])
    oi.set_param(*TOP, m_t, PT.SM)
    oi.compute_all()

    wi = W.WilsonInterface()
    m_w = core.ParameterProvider(PT.SM)("MASS", common.LhaID(24)).real()
    for groups, order in (([common.WGroup.B, common.WGroup.K], QO.NNLO), ([common.WGroup.BScalar], QO.NLO),
                          ([common.WGroup.MESON_MIXING], QO.LO)):
        request = common.WilsonBuildConfig()
        request.groups = {common.GroupMapper.to_id(g) for g in groups}
        request.matching_scale, request.hadronic_scale, request.order = m_w, 4.8, order
        if order == QO.NNLO:
            wi.build(request)
        else:
            wi.add_wilson_group(request)
    scales = [4.8, 4.6, 5.0, 4.2, 3.9]
    group, coef = common._CppWGroupId("BCoefficients"), common._CppWCoefId("C7")

    def read_after_scale(i):
        wi.set_hadronic_scale(scales[i % 5])
        wi.get_FR(group, coef, QO.NNLO, common.ContributionType.SM)

    read_after_scale(0)
    med, times = median_of(read_after_scale, 300)
    report("first summed Wilson read after set_hadronic_scale", med)
    report("  the same, slowest", max(times))
    wi.set_hadronic_scale(4.8)


if __name__ == "__main__":
    main()
