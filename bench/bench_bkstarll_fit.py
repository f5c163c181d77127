"""A point of a (C9, C10) fit to binned B0 -> K*0 mu mu measurements from
Python, the measurement of bench_bkstarll_fit.cpp: the new-physics C9 or C10
of an FWCOEF block changed, then the ten observables such a fit compares
with LHCb (F_L, S_5 and A_FB in [1.1, 2.5], [2.5, 4] and [4, 6] GeV^2, S_4
in [4, 6]) through compute_all; and the ten again with nothing changed.
CPU time (time.process_time), medians of several repetitions.

    PYTHONPATH=<repo>/build/python python <repo>/bench/bench_bkstarll_fit.py > /dev/null

(The figures go to standard error; the run works in a temporary directory,
where the decay writes its angular table.)"""
import os
import sys
import tempfile

from pytolvarin import common, observable

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
from rare_decay_bench import median_cpu  # noqa: E402
from shipped_card import init_with_wilson_input  # noqa: E402

C9 = common.LhaID(3051313, 4133, 0, 1)
C10 = common.LhaID(3051313, 4137, 0, 1)
LOW_BINS = ((1.1, 2.5), (2.5, 4.0), (4.0, 6.0))


def main():
    work = tempfile.mkdtemp(prefix="tolvarin_bench_bkstarll_fit_")
    init_with_wilson_input(work, ["   03051313   4137   00   1   0.0", "   03051313   4133   00   1   0.0"])
    facade = observable.ObservableInterface()
    mapper = common.ObservableMapper
    chosen = [(O.F_L_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + [(O.S_5_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + \
        [(O.A_FB_B0__KSTAR0_MU_MU, b) for b in LOW_BINS] + [(O.S_4_B0__KSTAR0_MU_MU, (4.0, 6.0))]
    for obs, b in chosen:
        facade.add_observable(common.BinnedObservableId(mapper.to_id(obs), b), QO.NLO, True)
    facade.compute_all()
    for name, code in (("C9", C9), ("C10", C10)):
        steps = iter(0.001 * k for k in range(1, 100000))
        def point():
            facade.set_param("FWCOEF", code, next(steps), PT.WILSON)
            facade.compute_all()
        t = median_cpu(point, 5)
        print(f"{name} changed, then the ten observables: {t * 1e3:.2f} ms", file=sys.stderr)
        facade.set_param("FWCOEF", code, 0.0, PT.WILSON)
    t = median_cpu(facade.compute_all, 20)
    print(f"the ten observables again, nothing changed: {t * 1e3:.2f} ms", file=sys.stderr)


if __name__ == "__main__":
    os.chdir(tempfile.mkdtemp(prefix="tolvarin_bench_bkstarll_fit_run_"))
    main()
