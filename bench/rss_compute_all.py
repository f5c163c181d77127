"""Resident memory over many compute_all of one facade whose selection holds
B -> mu mu at the database's scales and a script's decay on the B group at
its own default scales (81 and 4.8 GeV), so that every pass builds the
shared group again twice. The resident size must stay flat.

    PYTHONPATH=build/python python bench/rss_compute_all.py [passes] > /dev/null

(the figures go to standard error: the resident size every tenth of the
run, the growth per pass after the first tenth, the time per pass)."""
import pathlib
import sys
import time

from pytolvarin import common, core, observable

O, QO = common.Observables, common.QCDOrder
REPO = pathlib.Path(__file__).resolve().parent.parent


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


def main(passes):
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    facade = observable.ObservableInterface()
    facade.add_observable(O.BR_BS_MUMU, QO.NNLO)
    config = observable.LambdaDecayConfig()  # default scales, 81 and 4.8 GeV
    config.canonical = "Bench_Default_Scales"
    config.order = QO.NNLO
    config.wilson_groups = {common.GroupMapper.to_id(common.WGroup.B)}
    config.observables = [observable.LambdaObservableConfig.scalar("Bench_Default_Scales_Value", lambda ctx, _id: 1.0)]
    facade.add_lambda_decay(config)
    tenth = max(passes // 10, 1)
    start = time.perf_counter()
    settled = None
    for done in range(1, passes + 1):
        facade.compute_all()
        if done % tenth == 0:
            rss = resident_kib()
            if settled is None:
                settled = (done, rss)
            print(f"{done:7d} passes: {rss} KiB resident", file=sys.stderr)
    elapsed = time.perf_counter() - start
    grown = (resident_kib() - settled[1]) / max(passes - settled[0], 1)
    print(f"growth after pass {settled[0]}: {grown:.3f} KiB per pass; {1e3 * elapsed / passes:.2f} ms per pass",
          file=sys.stderr)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000)
