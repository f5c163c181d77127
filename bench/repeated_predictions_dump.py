"""Every observable of the ten decays of bench_repeated_predictions, in
hexfloat, along a Monte Carlo-shaped loop over the 24 shifted inputs (30
points, three of them computed twice) and after each input moved alone by
one per cent. Two builds that must agree bit for bit (a change that keeps a
value to save time) are compared with cmp:

    cd $(mktemp -d)  # the library writes its log under ./logs
    PYTHONPATH=<repo>/build/python:<repo>/bench python <repo>/bench/repeated_predictions_dump.py 2>/dev/null \\
        | grep '^value' > after.txt

(K -> pi nu nu prints its coefficient at every load: the values are the
lines starting with "value".)"""
import sys

from bench_repeated_predictions import REPO, SHIFTED, TEN_DECAYS
from pytolvarin import common, core, observable


def dump(tag, results):
    for key in sorted(results, key=str):
        for v in results[key]:
            print(f"value {tag} {key} {v.value.hex()}")


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    ten = observable.ObservableInterface()
    for decay in TEN_DECAYS:
        ten.add_observables(decay, common.QCDOrder.NNLO, False, (0.0, 0.0))
    dump("card", ten.compute_all())
    central = [ten.get_param(block, common.LhaID(*code), t) for t, block, code in SHIFTED]

    def put(values):
        for (t, block, code), x in zip(SHIFTED, values):
            ten.set_param(block, common.LhaID(*code), x, t)

    # Shifts of a few per mille that do not repeat within the 30 points.
    for point in range(1, 31):
        shifts = [1e-3 * ((point * 7 + i * 13) % 11 - 5) + 1e-4 * ((point * 3 + i) % 5 - 2)
                  for i in range(len(SHIFTED))]
        put([s if c == 0 else c * (1 + s) for s, c in zip(shifts, central)])
        dump(f"point{point}", ten.compute_all())
        if point % 10 == 0:
            dump(f"point{point}-again", ten.compute_all())
    for i, c in enumerate(central):
        moved = list(central)
        moved[i] = 0.01 if c == 0 else c * 1.01
        put(moved)
        dump(f"alone{i}", ten.compute_all())
    put(central)


if __name__ == "__main__":
    sys.exit(main())
