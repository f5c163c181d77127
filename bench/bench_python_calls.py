"""What one call costs from Python on each path the repeated predictions
use: compute_observable by enumerator and by identifier, compute_all,
set_param, get_param, an LhaID made per call, and one summed Wilson read by
identifiers and by enumerators. Set beside bench_repeated_predictions (the
same work from C++), the difference is what the bindings add per call.

    PYTHONPATH=build/python python bench/bench_python_calls.py > /dev/null

Medians of seven runs, CPU time of this process and wall time, both per
call; the load average is printed first (the machine may be shared). Name
paths to measure only those, e.g. `... bench_python_calls.py br_enum w_id`.
(K -> pi nu nu prints its coefficient at every load; the figures go to
standard error.)"""
import os
import pathlib
import statistics
import sys
import time

from pytolvarin import common, core, observable, wilson

O, QO, D, PT = common.Observables, common.QCDOrder, common.Decays, common.ParameterType
CT, WG, WC = common.ContributionType, common.WGroup, common.WCoef
REPO = pathlib.Path(__file__).resolve().parent.parent
TEN_DECAYS = [D.B__l_l, D.B__l_nu, D.B__D_l_nu, D.B__Dstar_l_nu, D.M0_Mix, D.K__l_l, D.K__pi_nu_nu, D.K__l_nu,
              D.D__l_nu, D.Ds__l_nu]


def measure(call, number, repeat=7):
    call()
    cpu, wall = [], []
    for _ in range(repeat):
        c0, w0 = time.process_time(), time.perf_counter()
        for _ in range(number):
            call()
        cpu.append((time.process_time() - c0) / number)
        wall.append((time.perf_counter() - w0) / number)
    return statistics.median(cpu), statistics.median(wall)


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    bs = observable.ObservableInterface()
    bs.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, False)
    bs.compute_all()
    ms = observable.ObservableInterface()
    ms.add_observable(O.DELTA_M_BS, QO.NNLO, False)
    ms.compute_all()
    ten = observable.ObservableInterface()
    for decay in TEN_DECAYS:
        ten.add_observables(decay, QO.NNLO, False, (0.0, 0.0))
    ten.compute_all()
    wi = wilson.wilson_interface.WilsonInterface()
    config = common.WilsonBuildConfig()
    config.groups = {common.GroupMapper.to_id(WG.B)}
    config.matching_scale, config.hadronic_scale, config.order = 80.3692, 4.8, QO.NNLO
    wi.build(config)
    group, coeff = common.GroupMapper.to_id(WG.B), common.WCoefMapper.to_id(WC.C7)
    read = wi.get_full_run_coefficient
    code = common.LhaID(531, 1)
    f_bs = bs.get_param("FCONST", code, PT.FLAVOR)
    bs_id = common.ObservableMapper.to_id(O.BR_BS_MUMU_UNTAG)
    step = [1e-6]

    def after_f_bs():
        bs.set_param("FCONST", common.LhaID(531, 1), f_bs * (1 + step[0]), PT.FLAVOR)
        step[0] = -step[0]
        bs.compute_observable(O.BR_BS_MUMU_UNTAG)

    paths = {
        "br_enum": ("BR(Bs->mumu) again, enumerator", lambda: bs.compute_observable(O.BR_BS_MUMU_UNTAG), 20000),
        "br_id": ("BR(Bs->mumu) again, identifier", lambda: bs.compute_observable(bs_id), 20000),
        "br_all": ("compute_all of BR(Bs->mumu) alone", bs.compute_all, 20000),
        "dms": ("Delta M_s again", lambda: ms.compute_observable(O.DELTA_M_BS), 20000),
        "all_ten": (f"compute_all of the {len(ten.get_current_observables())} of ten decays", ten.compute_all, 300),
        "get_param": ("get_param", lambda: bs.get_param("FCONST", code, PT.FLAVOR), 20000),
        "set_param": ("set_param, same value", lambda: bs.set_param("FCONST", code, f_bs, PT.FLAVOR), 20000),
        "lhaid": ("LhaID(531, 1)", lambda: common.LhaID(531, 1), 20000),
        "after_f_bs": ("set f_Bs (new LhaID) and BR(Bs->mumu) again", after_f_bs, 5000),
        "w_id": ("summed Wilson read, identifiers", lambda: read(group, coeff, QO.NNLO, CT.SM), 20000),
        "w_enum": ("summed Wilson read, enumerators", lambda: read(WG.B, WC.C7, QO.NNLO, CT.SM), 20000),
        "loop": ("the timing loop alone", lambda: None, 20000),
    }
    chosen = sys.argv[1:] or list(paths)
    print(f"load average {os.getloadavg()[0]:.2f}", file=sys.stderr)
    for key in chosen:
        what, call, number = paths[key]
        cpu, wall = measure(call, number)
        print(f"{key:<11} {what:<46} cpu {cpu * 1e6:9.3f} us   wall {wall * 1e6:9.3f} us", file=sys.stderr)
    bs.set_param("FCONST", code, f_bs, PT.FLAVOR)


if __name__ == "__main__":
    main()
