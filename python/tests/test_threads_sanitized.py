"""Statistics workflows on several Python threads against Wilson builds on
another (and a facade computing on a third), in a module built with
ThreadSanitizer: the run ends without a report, and every result equals the
one computed alone in the same process.

The module is the one of the build named by PYTOLVARIN_TSAN_BUILD_DIR (made
with -DTOLVARIN_SANITIZE=thread); without it the tests are skipped. The
interpreter is not instrumented: the sanitizer's runtime is preloaded."""
import json
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

from test_statistic_interface import QUIET, card_prelude


def _tsan_build():
    given = os.environ.get("PYTOLVARIN_TSAN_BUILD_DIR")
    if not given:
        return None
    build = pathlib.Path(given).resolve()
    cache = build / "CMakeCache.txt"
    if not cache.is_file() or "TOLVARIN_SANITIZE:STRING=thread" not in cache.read_text():
        pytest.fail(f"PYTOLVARIN_TSAN_BUILD_DIR={given} is not a build made with -DTOLVARIN_SANITIZE=thread")
    return build


@pytest.fixture
def run_sanitized(tmp_path):
    build = _tsan_build()
    if build is None:
        pytest.skip("no ThreadSanitizer build given (PYTOLVARIN_TSAN_BUILD_DIR)")
    runtime = subprocess.run(["c++", "-print-file-name=libtsan.so"], capture_output=True, text=True,
                             check=True).stdout.strip()

    def run(body):
        env = dict(os.environ, PYTHONPATH=str(build / "python"), LD_PRELOAD=runtime,
                   TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1")
        done = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], env=env, cwd=tmp_path,
                              capture_output=True, text=True, timeout=1500)
        assert "ThreadSanitizer" not in done.stderr, done.stderr[-6000:]
        assert done.returncode == 0, done.stderr[-4000:] + done.stdout[-2000:]
        return json.loads(done.stdout.strip().splitlines()[-1])

    return run


# C10 of b -> s mu mu (new physics, FLHA 03051313 4137), 0 on the card, the
# fit parameter against the shipped BR(Bs -> mu mu) average.
PRELUDE = """
import json, threading
import pytolvarin
from pytolvarin import common, core, observable, statistic as st
W = pytolvarin.wilson.wilson_interface
PT, O, QO, WG = common.ParameterType, common.Observables, common.QCDOrder, common.WGroup
""" + card_prelude("   03051313   4137   00   1   0.0") + """
C10 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), common.LhaID(3051313, 4137, 0, 1))
""" + QUIET + """
def facade(**settings):
    own = observable.ObservableInterface()
    own.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
    return st.StatisticInterface(quiet(**settings), own), own

def summary(s):
    u = list(s.compute_uncertainties().values())[0]
    return [u.mu, u.sigma, u.skew, u.sigma_p, u.sigma_m]

def fit(s):
    r = s.compute_MLE([C10])
    return [r.fit_ok, r.p_hat[C10], r.p_hat_std[C10], r.ell_hat]

# Builds Wilson facades of the b -> s groups, one after another, until told
# to stop; counts them and keeps the first failure. It builds at the scales
# the observable facades built at: a build at other scales would move them
# for every facade.
class Builder:
    def __init__(self):
        self.stop, self.built, self.failure = threading.Event(), 0, None
        wilson = core.ParameterProvider(PT.WILSON)
        self.scales = (wilson("EW_SCALE", common.LhaID(1)).real(), wilson("B_SCALE", common.LhaID(1)).real())
        self.thread = threading.Thread(target=self.run)
    def run(self):
        try:
            while not self.stop.is_set():
                config = common.WilsonBuildConfig()
                config.groups = {common.GroupMapper.to_id(WG.B), common.GroupMapper.to_id(WG.BScalar)}
                config.matching_scale, config.hadronic_scale = self.scales
                config.order = QO.NNLO
                w = W.WilsonInterface()
                w.build(config)
                w.get_FR(WG.B, common.WCoef.C10, QO.NNLO, common.ContributionType.SM)
                del w
                self.built += 1
        except Exception as e:
            self.failure = repr(e)
    def __enter__(self):
        self.thread.start()
        return self
    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
"""


# Three threads: chi-square and profiled fits of C10 on one, a facade of its
# own computing BR(Bs -> mu mu) and reading the fitted entry, the top mass and
# f_Bs (nuisances of the profiled fit) on another, Wilson builds on a third. The
# reader starts first and goes on until the fits are done (at most a bounded
# number of reads); the fits wait for its first read. Prints what each part
# saw; test_threads_shared_database checks it against the module without
# the sanitizer as well.
_THREE_THREADS = """
reader_facade = observable.ObservableInterface()
reader_facade.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
entries = {t: core.ParameterProvider(t) for t in (PT.WILSON, PT.SM, PT.FLAVOR)}
# The entries first: the prediction may wait for a Wilson build, and the
# entries are read as soon as the fits' thread runs again.
def read(facade=reader_facade):
    inputs = [entries[PT.WILSON]("FWCOEF", common.LhaID(3051313, 4137, 0, 1)).real(),
              entries[PT.SM]("SMINPUTS", common.LhaID(6)).real(),
              entries[PT.FLAVOR]("FCONST", common.LhaID(531, 1)).real()]
    return [facade.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value] + inputs
before = read()
chi2, _ = facade(MC_draws=32, MC_threads=2, MC_seed=5)
profiling = quiet().advanced
profiling.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
profiled, _ = facade(MC_draws=32, MC_threads=1, MC_seed=9, advanced=profiling)
alone = [fit(chi2), fit(profiled)]
after_alone = read()
seen, beside, errors = {}, [], []
started, done = threading.Event(), threading.Event()
def reader():
    try:
        for _ in range(READS_AT_MOST):
            value = tuple(read())
            seen[value] = seen.get(value, 0) + 1
            started.set()
            if done.is_set():
                break
    except Exception as e:
        errors.append(repr(e))
    finally:
        started.set()
def fitter():
    try:
        started.wait()
        for _ in range(ROUNDS):
            beside.append([fit(chi2), fit(profiled)])
    except Exception as e:
        errors.append(repr(e))
    finally:
        done.set()
with Builder() as builder:
    threads = [threading.Thread(target=reader), threading.Thread(target=fitter)]
    for t in threads: t.start()
    for t in threads: t.join()
fresh = observable.ObservableInterface()
fresh.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
print(json.dumps({"before": before, "after_alone": after_alone, "alone": alone, "beside": beside,
                  "seen": [[list(v), n] for v, n in seen.items()], "fresh": read(fresh), "reader_after": read(),
                  "errors": errors, "built": builder.built, "failure": builder.failure}))
"""


def three_threads(rounds, reads_at_most):
    """The three-thread script with the fits run `rounds` times and the
    reads bounded by `reads_at_most`."""
    return f"ROUNDS, READS_AT_MOST = {rounds}, {reads_at_most}\n" + _THREE_THREADS


def check_three_threads(r, rounds):
    """What the three-thread script saw, against the same process's serial values."""
    assert r["errors"] == [] and r["failure"] is None and r["built"] > 0
    assert all(f[0] for f in r["alone"])  # both fits converged alone
    # C10 is 0 on the card, m_t and f_Bs are the card's and the defaults'; a
    # serial workflow leaves them, and the prediction, bit for bit as they were.
    assert r["before"][1:] == [0.0, 172.57, 0.2303]
    assert r["after_alone"] == r["before"]
    # Every read on the other thread saw the database as it was before the
    # fits (which is the state after them): never a trial point.
    assert [v for v, n in r["seen"]] == [r["before"]], r["seen"]
    assert sum(n for v, n in r["seen"]) >= 1
    assert r["beside"] == [r["alone"]] * rounds  # bit for bit
    # Nothing the fits set outlives them: a new facade and the reader itself
    # read the serial values.
    assert r["fresh"] == r["before"]
    assert r["reader_after"] == r["before"]


def test_fits_beside_a_reader_and_wilson_builds(run_sanitized):
    r = run_sanitized(three_threads(1, 2000))
    check_three_threads(r, 1)


def test_monte_carlo_workers_beside_wilson_builds(run_sanitized):
    r = run_sanitized("""
        s, _ = facade(MC_draws=48, MC_threads=4, MC_seed=11)
        alone = summary(s)
        with Builder() as builder:
            beside = [summary(s) for _ in range(3)]
        print(json.dumps({"alone": alone, "beside": beside, "built": builder.built, "failure": builder.failure}))
    """)
    assert r["failure"] is None and r["built"] > 0
    assert r["beside"] == [r["alone"]] * 3  # bit for bit


def test_two_fits_on_two_threads_beside_wilson_builds(run_sanitized):
    r = run_sanitized("""
        a, _ = facade(MC_draws=32, MC_threads=2, MC_seed=5)
        b, _ = facade(MC_draws=32, MC_threads=1, MC_seed=9)
        alone = {"a": fit(a), "b": fit(b)}
        beside, errors = {}, []
        def run(key, s):
            try:
                beside[key] = fit(s)
            except Exception as e:
                errors.append(repr(e))
        with Builder() as builder:
            fits = [threading.Thread(target=run, args=(k, s)) for k, s in (("a", a), ("b", b))]
            for t in fits: t.start()
            for t in fits: t.join()
        print(json.dumps({"alone": alone, "beside": beside, "errors": errors, "built": builder.built,
                          "failure": builder.failure}))
    """)
    assert r["errors"] == [] and r["failure"] is None and r["built"] > 0
    assert r["alone"]["a"][0] and r["alone"]["b"][0]
    assert r["beside"] == r["alone"]
