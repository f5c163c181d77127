"""Stopping the long statistics calls. Ctrl-C (SIGINT sent to a fresh
interpreter) ends a Monte Carlo run, a fit, a scan and a contour with
KeyboardInterrupt long before the call would have ended, and leaves the
files already written whole; an exception of a script's callable that is no
ordinary failure of one draw (KeyboardInterrupt, SystemExit, MemoryError)
ends the run instead of being counted as a rejected draw."""
import json
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

# The scripts of the statistics facade's own tests: BR(Bs -> mu mu) with the
# new-physics C10 and C9 of an FLHA card, and a linear Python decay against
# one measurement, here given a second one.
from test_statistic_interface import LINEAR_PRELUDE
from test_statistic_interface import PRELUDE as BS_MUMU

# Every call below would run for many minutes (or hours) if Ctrl-C were not
# seen; Ctrl-C ends each within a second.
PROMPT = 1.0

TWO_MEASUREMENTS = LINEAR_PRELUDE.replace(
    'stat_error: 0.5\\n")',
    'stat_error: 0.5\\n    9902_1_0_0_0_0_0_0_1_22:\\n      central_value: 81.0\\n      stat_error: 0.4\\n")')
assert TWO_MEASUREMENTS != LINEAR_PRELUDE

HELPERS = """
import hashlib, json, sys, time
def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()
def rows_of(path):
    with open(path) as f:
        return [line.rstrip("\\n").split(",") for line in f]
"""

# Y = m_t + 100 M_Z and W = m_t - M_Z against 9290.8(5) and 81.0(4), each
# observable taking `pause` seconds.
PYTHON_DECAY = TWO_MEASUREMENTS + """
pause = 0.0
calls = [0]
def slow(f):
    def compute(ctx, _id):
        calls[0] += 1
        time.sleep(pause)
        return f(ctx.get_sm_param(MT).real(), ctx.get_sm_param(MZ).real())
    return compute
def python_decay(y=lambda t, z: t + 100.0 * z, w=lambda t, z: t - z):
    LOC = observable.LambdaObservableConfig
    obs_y, obs_w = LOC.scalar("Stop_Y", slow(y)), LOC.scalar("Stop_W", slow(w))
    obs_y.flha, obs_w.flha = common.LhaID(9901, 1, 1, 22), common.LhaID(9902, 1, 1, 22)
    obs_y.dependencies = obs_w.dependencies = {MT, MZ}
    config = observable.LambdaDecayConfig()
    config.canonical = "Stop_Decay"
    config.observables = [obs_y, obs_w]
    oi = observable.ObservableInterface()
    oi.add_lambda_decay(config)
    return oi
"""

HARNESS = """
def checks():
    return {{}}
{setup}
print("READY", flush=True)
started = time.time()
try:
    run()
    outcome = "finished"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
caught = time.time()
print(json.dumps({{"outcome": outcome, "caught": caught, "elapsed": caught - started, "checks": checks()}}), flush=True)
"""


def interrupted(build_dir, cwd, prelude, setup, delay):
    """Runs the scenario in a fresh interpreter, sends SIGINT `delay` seconds
    after it is ready, and returns its report, the seconds from the signal
    to the KeyboardInterrupt and its output."""
    # A child started by a job in the background of a non-interactive shell
    # inherits SIGINT ignored, and Python then leaves it ignored; Ctrl-C in a
    # terminal reaches Python's own handler, which the child takes here.
    code = ("import signal\nsignal.signal(signal.SIGINT, signal.default_int_handler)\n" + prelude + HELPERS +
            HARNESS.format(setup=textwrap.dedent(setup)))
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build_dir / "python"), env.get("PYTHONPATH")]))
    proc = subprocess.Popen([sys.executable, "-c", code], cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    # The output is read on threads, so that the child never blocks on a
    # full pipe and READY is seen the moment it is written.
    lines, errors, ready = [], [], threading.Event()
    def read_out():
        for line in proc.stdout:
            lines.append(line)
            if line.strip() == "READY":
                ready.set()
        ready.set()
    readers = [threading.Thread(target=read_out), threading.Thread(target=lambda: errors.extend(proc.stderr))]
    for reader in readers:
        reader.start()
    ready.wait(timeout=1200)
    if not any(line.strip() == "READY" for line in lines):
        proc.kill()
        for reader in readers:
            reader.join()
        pytest.fail("the scenario ended before it was ready:\n" + "".join(lines)[-3000:] + "".join(errors)[-3000:])
    time.sleep(delay)
    sent = time.time()
    proc.send_signal(signal.SIGINT)
    try:
        proc.wait(timeout=600)
    except subprocess.TimeoutExpired:
        proc.kill()
    for reader in readers:
        reader.join()
    out, err = "".join(lines), "".join(errors)
    assert proc.returncode == 0, out[-3000:] + err[-3000:]
    report = json.loads(lines[-1])
    return report, report["caught"] - sent, out


SCENARIOS = {
    # One B -> K* mu mu prediction takes seconds on one thread: the run
    # must be stopped inside a draw, not after it.
    "monte_carlo_on_the_calling_thread": (BS_MUMU, """
        bkstar = observable.ObservableInterface()
        bkstar.add_observables(common.Decays.B__Kstar_l_l, QO.NLO)
        s = st.StatisticInterface(quiet(MC_draws=10**6, MC_threads=1), bkstar)
        def run():
            s.compute_uncertainties()
    """, 2.0),
    # Workers stop; the samples file of an earlier run and covariance.csv
    # stay whole.
    "monte_carlo_on_workers": (BS_MUMU, """
        done = st.StatisticInterface(quiet(MC_draws=50, MC_threads=4, write_mc_samples_csv=True,
                                           mc_samples_csv_path="samples.csv"), oi)
        done.compute_uncertainties()
        before = digest("samples.csv")
        s = st.StatisticInterface(quiet(MC_draws=10**6, MC_threads=4, write_mc_samples_csv=True,
                                        mc_samples_csv_path="samples.csv"), oi)
        def run():
            s.compute_uncertainties()
        def checks():
            covariance = rows_of("covariance.csv")
            return {"samples_kept": digest("samples.csv") == before,
                    "covariance_square": len(covariance) > 0 and all(len(r) == len(covariance) for r in covariance),
                    "samples_rows": len(rows_of("samples.csv"))}
    """, 1.5),
    # The chi-square fit samples first: Ctrl-C during its Monte Carlo.
    "chi_square_fit": (BS_MUMU, """
        s = st.StatisticInterface(quiet(MC_draws=10**6, MC_threads=2), oi)
        def run():
            s.compute_MLE([C10])
    """, 1.5),
    # Each evaluation of the likelihood calls the script: Ctrl-C lands in
    # the callable, whose KeyboardInterrupt ends the fit.
    "profiled_fit": (PYTHON_DECAY, """
        profiled = quiet()
        profiled.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
        profiled.advanced.MLE_max_iter = 10**6
        s = st.StatisticInterface(profiled, python_decay())
        pause = 0.2
        def run():
            s.compute_MLE([MT])
    """, 1.0),
    # A scan runs holding the interpreter lock, in C++ alone: only the
    # poller can see the signal.
    "scan": (BS_MUMU, """
        c = quiet(MC_draws=50)
        c.advanced.fit_parameter_sensitivity_check = False
        s = st.StatisticInterface(c, oi)
        s.prepare_likelihood_for_scan([C10, C9])
        def run():
            s.scan_likelihood_around_current_point(C10, C9, 1.0, 1.0, 2000, 2000)
    """, 1.0),
    "contour": (PYTHON_DECAY, """
        s = st.StatisticInterface(quiet(), python_decay())
        fit = s.compute_MLE([MT, MZ])
        t, z = fit.p_hat[MT], fit.p_hat[MZ]
        pause = 0.02
        def run():
            s.compute_confidence_contour(MT, MZ, 1.0, [t - 2, t + 2, z - 0.05, z + 0.05])
    """, 1.0),
}


@pytest.mark.parametrize("name", list(SCENARIOS))
def test_ctrl_c_ends_the_call_promptly(build_dir, tmp_path, name):
    prelude, setup, delay = SCENARIOS[name]
    report, latency, out = interrupted(build_dir, tmp_path, prelude, setup, delay)
    assert report["outcome"] == "KeyboardInterrupt", out[-3000:]
    assert latency < PROMPT, (name, latency)
    checks = report["checks"]
    if name == "monte_carlo_on_workers":
        assert checks["samples_kept"] and checks["covariance_square"], checks
        assert checks["samples_rows"] == 51  # the header and the earlier run's 50 draws


# A script that handles SIGINT itself decides what Ctrl-C does: its handler
# runs, and the run it does not stop ends normally.
@pytest.mark.long
def test_a_script_handler_of_sigint_is_left_to_decide(build_dir, tmp_path):
    report, latency, out = interrupted(build_dir, tmp_path, BS_MUMU, """
        import signal
        hits = []
        signal.signal(signal.SIGINT, lambda number, frame: hits.append(number))
        s = st.StatisticInterface(quiet(MC_draws=12000, MC_threads=2), oi)
        ended = [None]
        def run():
            s.compute_uncertainties()
            ended[0] = time.time()
            time.sleep(0.1)  # Python code, where the handler runs
        def checks():
            return {"hits": len(hits), "ended": ended[0]}
    """, 0.5)
    assert report["outcome"] == "finished", out[-3000:]
    assert report["checks"]["hits"] == 1
    sent = report["caught"] - latency
    assert report["checks"]["ended"] > sent  # the signal came while the run went on


# The callable raises once the facade is built; the run must end with that
# exception at once, not count it as a rejected draw (or a failed
# evaluation) and go on.
@pytest.mark.parametrize("raised, threads, workflow", [
    ("KeyboardInterrupt", 1, "uncertainties"),
    ("SystemExit", 2, "uncertainties"),
    ("MemoryError", 1, "uncertainties"),
    ("SystemExit", 1, "profiled_fit"),
    ("KeyboardInterrupt", 1, "chi_square_fit"),
])
def test_a_callable_that_asks_to_stop_ends_the_run(run_python, raised, threads, workflow):
    proc = run_python(PYTHON_DECAY + HELPERS + textwrap.dedent(f"""
        armed = [False]
        def y(t, z):
            if armed[0]:
                raise {raised}()
            return t + 100.0 * z
        c = quiet(MC_draws=200, MC_threads={threads})
        if {workflow!r} == "profiled_fit":
            c.advanced.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
        s = st.StatisticInterface(c, python_decay(y=y))
        armed[0] = True
        calls[0] = 0
        try:
            if {workflow!r} == "uncertainties":
                s.compute_uncertainties()
            else:
                s.compute_MLE([MT])
            outcome = "finished"
        except BaseException as e:
            outcome = type(e).__name__
        print(json.dumps({{"outcome": outcome, "calls": calls[0]}}))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["outcome"] == raised
    # One call of the raising observable per worker at most, each beside
    # the other observable's call of its draw.
    assert r["calls"] <= 4 * threads, r
    assert "Rejected MC nuisance sample" not in proc.stdout
