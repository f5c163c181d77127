"""compute_all with nothing changed on a facade holding the muons' and the
electrons' rates of one channel (B0 -> K*0 l l, Bs -> phi l l, B+ -> K+ l l,
each in [1.1, 6] and [15, 19] GeV²), beside the same for the muons alone:
with nothing changed, the two leptons cost what one does. CPU time of this
process per call, medians of seven runs.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python python <repo>/bench/bench_two_leptons.py

(B -> K* l l writes its angular table into the working directory.)"""
from pytolvarin import common, core, observable
from rare_decay_bench import REPO, binned, median_cpu, report

CHANNELS = (("B0 -> K*0 l l", "B0__K*0"), ("Bs -> phi l l", "Bs__phi"), ("B+ -> K+ l l", "B+__K+"))
BINS = ((1.1, 6.0), (15.0, 19.0))


def facade_of(names):
    made = observable.ObservableInterface()
    for name in names:
        for bin_ in BINS:
            made.add_observable(binned(name, bin_), common.QCDOrder.NNLO)
    made.compute_all()
    return made


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    for title, channel in CHANNELS:
        for leptons in (("mu",), ("mu", "e")):
            made = facade_of([f"dBR_dq2_{channel}_{l}_{l}" for l in leptons])
            t = median_cpu(made.compute_all, 500, repeat=7)
            report(f"compute_all of {title}, {' and '.join(l + l for l in leptons)}, nothing changed: "
                   f"{t * 1e6:.1f} us")


if __name__ == "__main__":
    main()
