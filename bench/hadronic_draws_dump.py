"""Every observable of B -> K l l (two bins) and of B -> K* gamma on the
shipped Standard-Model defaults, in hexfloat, along a Monte Carlo-shaped loop
over their hadronic inputs: form-factor coefficients, lambda_B, Gegenbauer
moments, decay constants and quark masses, each draw moving every one of them
at once (a fixed sequence of shifts), then a few draws revisited and each
input moved alone. Two builds that must agree bit for bit (a change that
keeps a value to save time) are compared with cmp:

    cd $(mktemp -d)  # the library writes its log under ./logs
    PYTHONPATH=<repo>/build/python python <repo>/bench/hadronic_draws_dump.py 2>/dev/null \\
        | grep '^value' > after.txt
"""
import pathlib

from pytolvarin import common, core, observable
from rare_decay_bench import print_values

QO, PT = common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent
BINS = [(1.1, 6.0), (15.0, 19.0)]
DRAWS = 24

# (type, block, entry): the B -> K form factors of the default fit
# (B_K 3 k j, a_j of f+, f0, fT), the B -> K* ones of the default fit
# (B_Ks 1 k j: V, T1), the distribution amplitudes' inputs, the decay
# constants and the quark masses the calculators read.
MOVED = [
    (PT.DECAY, "B_K", (3, 1, 0)), (PT.DECAY, "B_K", (3, 1, 1)), (PT.DECAY, "B_K", (3, 2, 1)),
    (PT.DECAY, "B_K", (3, 3, 0)), (PT.DECAY, "B_K", (13,)), (PT.DECAY, "B_K", (8, 1)), (PT.DECAY, "B_K", (8, 2)),
    (PT.DECAY, "B_Ks", (1, 5, 0)), (PT.DECAY, "B_Ks", (1, 4, 0)), (PT.DECAY, "B_Ks", (13,)),
    (PT.DECAY, "B_Ks", (7, 1)), (PT.DECAY, "B_Ks", (7, 2)), (PT.FLAVOR, "FCONST", (521, 1)),
    (PT.FLAVOR, "FCONST", (321, 1)), (PT.FLAVOR, "FCONST", (323, 2)), (PT.SM, "MASS", (4,)),
    (PT.SM, "SMINPUTS", (5,)),
]


def shift(draw, k):
    """A fixed pseudo-random relative shift within about one per cent."""
    return 0.01 * (((draw * 7919 + k * 104729) % 2001) / 1000.0 - 1.0)


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    names = [str(common.ObservableMapper.to_id(o)) for o in common.Observables.__members__.values()]
    facade = observable.ObservableInterface()
    ids = []
    for name in sorted(n for n in names if "__K+_" in n or "__K0_" in n or "B__K_l_l" in n):
        for lo, hi in BINS:
            binned = common.BinnedObservableId(common.ObservableMapper.id_of(name), (lo, hi))
            facade.add_observable(binned, QO.NNLO)
            ids.append((f"{name} [{lo}, {hi}]", binned))
    for name in sorted(n for n in names if n.endswith("*_gamma")):
        symbol = common.ObservableMapper.id_of(name)
        facade.add_observable(symbol, QO.NNLO)
        ids.append((name, symbol))
    central = [facade.get_param(block, common.LhaID(*entry), ptype) for ptype, block, entry in MOVED]

    def put(factors):
        for (ptype, block, entry), value, factor in zip(MOVED, central, factors):
            facade.set_param(block, common.LhaID(*entry), value * factor, ptype)

    def dump(tag):
        print_values(facade, ids, tag)

    dump("central")
    draws = list(range(DRAWS)) + [0, 5, 5, DRAWS - 1]
    for draw in draws:
        put([1.0 + shift(draw, k) for k in range(len(MOVED))])
        dump(f"draw{draw}")
    for k, (ptype, block, entry) in enumerate(MOVED):
        put([1.01 if j == k else 1.0 for j in range(len(MOVED))])
        dump(f"alone_{block}_{'_'.join(map(str, entry))}")
    put([1.0] * len(MOVED))
    dump("central_again")


if __name__ == "__main__":
    main()
