"""Every observable of B -> K* l l, B -> K l l, Bs -> phi l l and
Lambda_b -> Lambda l l on the shipped Standard-Model defaults, in hexfloat,
with each decay's tables filled on a given number of threads. Two runs that
must agree bit for bit (thread counts, or a change that should not move a
number) are compared with diff:

    cd $(mktemp -d)  # each B -> K* l l load writes its table B_Ksll_J.csv here
    PYTHONPATH=<repo>/build/python python <repo>/bench/rare_decay_thread_dump.py 4 | grep '^value' > four.txt
"""
import pathlib
import sys

from pytolvarin import common, core, observable
from rare_decay_bench import print_values

QO = common.QCDOrder
REPO = pathlib.Path(__file__).resolve().parent.parent
BINS = [(1.1, 6.0), (15.0, 19.0)]
LAMBDA_B_BINS = [(0.1, 2.0), (1.1, 6.0), (15.0, 20.0)]

DECAYS = [
    # decay, its configuration record, what names its observables
    (common.Decays.B__Kstar_l_l, observable.BKstarllConfig, lambda n: "K*" in n and "gamma" not in n),
    (common.Decays.B__K_l_l, observable.BKllConfig, lambda n: ("__K+_" in n or "__K0_" in n or "B__K_l_l" in n)),
    (common.Decays.Bs__phi_l_l, observable.BsPhiConfig, lambda n: "phi_" in n and "Bs__" in n),
    (common.Decays.Lambda_b__Lambda_l_l, observable.LbLllConfig, lambda n: "Lambda_b" in n),
]


def main(threads):
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    names = [str(common.ObservableMapper.to_id(o)) for o in common.Observables.__members__.values()]
    for decay, record, belongs in DECAYS:
        facade = observable.ObservableInterface()
        cfg = record()
        cfg.n_threads = threads
        chosen = sorted(n for n in names if belongs(n))
        bins = LAMBDA_B_BINS if decay == common.Decays.Lambda_b__Lambda_l_l else BINS
        ids = []
        for name in chosen:
            symbol = common.ObservableMapper.id_of(name)
            try:
                for lo, hi in bins:
                    binned = common.BinnedObservableId(symbol, (lo, hi))
                    facade.add_observable(binned, QO.NNLO)
                    ids.append((f"{name} [{lo}, {hi}]", binned))
            except ValueError:
                # An observable without bins (the zero of A_FB).
                facade.add_observable(symbol, QO.NNLO)
                ids.append((name, symbol))
        facade.set_decay_config(decay, cfg)
        print_values(facade, ids)


if __name__ == "__main__":
    main(int(sys.argv[1]))
