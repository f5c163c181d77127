"""The same measurements as bench_decays.cpp from Python: one
compute_observable per decay and compute_all over 20 observables, on the
shipped Standard-Model defaults with the Wilson groups already built.

    PYTHONPATH=build/python python bench/bench_decays.py > /dev/null

(K -> pi nu nu prints its coefficient at every load; the figures go to
standard error.)"""
import pathlib
import sys
import timeit

from pytolvarin import common, core, observable

O, QO = common.Observables, common.QCDOrder
REPO = pathlib.Path(__file__).resolve().parent.parent

CASES = [("B__l_l", O.BR_BS_MUMU_UNTAG, QO.LO), ("B__l_nu", O.BR_BU_TAU_NU, QO.NNLO),
         ("B__D_l_nu", O.R_D, QO.NNLO), ("B__Dstar_l_nu", O.R_DSTAR, QO.NNLO), ("M0_Mix", O.DELTA_M_BS, QO.NNLO),
         ("K__l_l", O.BR_KS__MU_MU, QO.NNLO), ("K__pi_nu_nu", O.BR_K__PI_NU_NU, QO.NNLO),
         ("K__l_nu", O.BR_K__MU_NU__BR_PI__MU_NU, QO.NNLO), ("D__l_nu", O.BR_D__MU_NU, QO.NNLO),
         ("Ds__l_nu", O.BR_DS__TAU_NU, QO.NNLO)]
MORE = [O.BR_BD_MUMU, O.R_TAU_NU, O.P_TAU_B0__D_TAU_NU, O.A_FB_B0__D_TAU_NU, O.P_D_B0__DSTAR_TAU_NU, O.PHI_S,
        O.DELTA_M_BD, O.ABS_EPSILON_K, O.BR_KL__PI0_NU_NU, O.BR_DS__MU_NU]


def best_of(call, number):
    return min(timeit.repeat(call, number=number, repeat=5)) / number


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    oi = observable.ObservableInterface()
    for _, obs, order in CASES:
        oi.add_observable(obs, order)
    for obs in MORE:
        oi.add_observable(obs, QO.LO if obs == O.BR_BD_MUMU else QO.NNLO)
    oi.compute_all()
    for decay, obs, _ in CASES:
        oi.compute_observable(obs)
        seconds = best_of(lambda: oi.compute_observable(obs), 2000)
        print(f"compute_observable {decay:<14} {seconds * 1e6:8.1f} us", file=sys.stderr)
    seconds = best_of(oi.compute_all, 200)
    print(f"compute_all ({len(oi.get_current_observables())} observables) {seconds * 1e6:8.1f} us", file=sys.stderr)


if __name__ == "__main__":
    main()
