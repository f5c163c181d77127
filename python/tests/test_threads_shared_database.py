"""A statistics workflow on one thread, a facade computing on another and
Wilson builds on a third, with the module as built (the same scenario as the
ThreadSanitizer test, without the sanitizer): every value the other facade
reads while the fits run, the fits themselves, and what a new facade reads
after them equal, bit for bit, what the same process computes serially."""
import json

from test_threads_sanitized import PRELUDE, check_three_threads, three_threads

ROUNDS = 3


def test_a_reader_and_a_new_facade_see_no_trial_point_of_the_fits(run_python):
    proc = run_python(PRELUDE + three_threads(ROUNDS, 100000))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    check_three_threads(json.loads(proc.stdout.strip().splitlines()[-1]), ROUNDS)


# The fit's facade also selects an observable written in Python that the fit
# evaluates at each of its points: for its first PROBED calls in the workflow (not
# in the facade's construction, which computes it too) it hands over to
# the other thread, which reads the fitted entry and two nuisances while the
# fit stands at that point, and waits until they are read. The reads take no
# lock, so they would show any trial value the fit had put in the shared
# database. The waits have a limit only so that a failure cannot hang.
HANDSHAKE = """
PROBED = 60
entries = {t: core.ParameterProvider(t) for t in (PT.WILSON, PT.SM, PT.FLAVOR)}
def read_entries():
    return [entries[PT.WILSON]("FWCOEF", common.LhaID(3051313, 4137, 0, 1)).real(),
            entries[PT.SM]("SMINPUTS", common.LhaID(6)).real(),
            entries[PT.FLAVOR]("FCONST", common.LhaID(531, 1)).real()]
asked, answered, finished, armed = threading.Event(), threading.Event(), threading.Event(), threading.Event()
probed, timeouts, inside = [], [], []
def probe(ctx, _id):
    if armed.is_set() and len(probed) < PROBED:
        probed.append(threading.get_ident())
        asked.set()
        if not answered.wait(120):
            timeouts.append("fit")
        answered.clear()
    return 0.0
observed = observable.LambdaObservableConfig.scalar("Probe_Y", probe)
observed.flha = common.LhaID(9902, 1, 1, 22)
probe_decay = observable.LambdaDecayConfig()
probe_decay.canonical = "Probe_Decay"
probe_decay.observables = [observed]
own = observable.ObservableInterface()
own.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO, True)
own.add_lambda_decay(probe_decay)
profiling = quiet().advanced
profiling.likelihood_mode = st.StatisticLikelihoodMode.PROFILED_NUISANCE
s = st.StatisticInterface(quiet(MC_draws=32, MC_threads=1, MC_seed=9, advanced=profiling), own)
before = read_entries()
def reader():
    while True:
        if not asked.wait(120):
            timeouts.append("reader")
            return
        asked.clear()
        if finished.is_set():
            return
        inside.append(read_entries())
        answered.set()
result = []
def fitter():
    try:
        armed.set()
        result.append(fit(s))
    finally:
        finished.set()
        asked.set()
threads = [threading.Thread(target=reader), threading.Thread(target=fitter)]
for t in threads: t.start()
for t in threads: t.join()
print(json.dumps({"before": before, "inside": inside, "after": read_entries(), "fit": result,
                  "fit_thread": len(set(probed)) == 1 and probed[0] != threading.get_ident(),
                  "timeouts": timeouts}))
"""


def test_a_reader_in_the_middle_of_a_fit_reads_the_values_before_it(run_python):
    proc = run_python(PRELUDE + HANDSHAKE)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    r = json.loads(proc.stdout.strip().splitlines()[-1])
    assert r["timeouts"] == [] and r["fit"] and r["fit"][0][0]  # the fit converged
    assert r["fit_thread"]  # every probed call ran on the fit's thread
    assert r["before"] == [0.0, 172.57, 0.2303]
    # The first calls probe each nuisance a width up and down (m_t to 172.86,
    # f_Bs to 0.229) before the fit moves C10.
    assert r["inside"] == [r["before"]] * 60
    assert r["after"] == r["before"]
