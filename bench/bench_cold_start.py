"""The first computation after init, each sample in a fresh interpreter, on
the shipped Standard-Model card: a new facade, its Wilson groups built and
run, the decay loaded and the observable computed, for dBR/dq2(B0 -> K*0 mu
mu) in [1.1, 6], BR(B -> K* gamma), BR(B -> Xs gamma) and BR(Bs -> mu mu).
Each row is the median of the samples (wall time of the computation alone:
the interpreter's start, the import and init are outside), in ms. With
--build OTHER the rows are taken in alternating rounds from this build and
from the build whose python directory is OTHER.

    cd $(mktemp -d) && PYTHONPATH=<repo>/build/python taskset -c 3 python <repo>/bench/bench_cold_start.py \\
        [--samples 11] [--build <other>/python]"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent
CARD = str(REPO / "assets" / "input_files" / "sm.slha")

ROWS = (
    ("dBR_dq2_B0__K*0_mu_mu [1.1, 6]", "dBR_dq2_B0__K*0_mu_mu", (1.1, 6.0)),
    ("BR_B__K*_gamma", "BR_B__K*_gamma", None),
    ("BR_B__Xs_gamma", "BR_B__Xs_gamma", None),
    ("BRuntag_Bs__mu_mu", "BRuntag_Bs__mu_mu", None),
)

# The child: init, then the timed first computation; prints the seconds.
CHILD = """
import sys, time
from pytolvarin import common, core, observable
core.TolvarinMaster().init(sys.argv[1])
obs = common.ObservableMapper.id_of(sys.argv[2])
if len(sys.argv) == 5:
    obs = common.BinnedObservableId(obs, (float(sys.argv[3]), float(sys.argv[4])))
started = time.perf_counter()
facade = observable.ObservableInterface()
facade.add_observable(obs, common.QCDOrder.NNLO)
facade.compute_observable(obs)
print(time.perf_counter() - started)
"""


def sample(python_path, name, bin_):
    argv = [sys.executable, "-c", CHILD, CARD, name] + ([str(edge) for edge in bin_] if bin_ else [])
    env = dict(os.environ, PYTHONPATH=python_path)
    done = subprocess.run(argv, check=True, capture_output=True, text=True, env=env)
    return float(done.stdout.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--samples", type=int, default=11)
    parser.add_argument("--build", help="the python directory of a second build, taken in alternating rounds")
    args = parser.parse_args()
    builds = [("this", os.environ.get("PYTHONPATH", ""))]
    if args.build:
        builds.append(("other", args.build))
    times = {(build, label): [] for build, _ in builds for label, _, _ in ROWS}
    for _ in range(args.samples):
        for build, path in builds:
            for label, name, bin_ in ROWS:
                times[(build, label)].append(sample(path, name, bin_))
    print(f"load average {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}, "
          f"{args.samples} samples per row", file=sys.stderr)
    for label, _, _ in ROWS:
        shown = "  ".join(f"{build}: {statistics.median(times[(build, label)]) * 1e3:7.2f} ms" for build, _ in builds)
        print(f"first {label} after init: {shown}", file=sys.stderr)


if __name__ == "__main__":
    main()
