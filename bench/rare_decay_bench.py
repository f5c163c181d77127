"""What the Python benchmarks of the rare decays share: the start-up on the
shipped Standard-Model card with a first computation, binned identifiers,
the best of repeated timings, medians of CPU times, the rate after set_param
of one input, a facade holding every observable of a channel, and grid
refills at a thread count. Each benchmark prints its rows to standard error."""

import pathlib
import statistics
import sys
import time
import timeit

from pytolvarin import common, core, observable

QO, PT = common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent


def binned(name, bin_):
    return common.BinnedObservableId(common.ObservableMapper.id_of(name), bin_)


def report(text):
    print(text, file=sys.stderr)


def best_of(call, number, repeat=5, timer=time.perf_counter):
    """The least time of `repeat` runs of `number` calls, per call."""
    return min(timeit.repeat(call, number=number, repeat=repeat, timer=timer)) / number


def median_cpu(call, number, repeat=5):
    """The median over `repeat` runs of `number` calls of the CPU time of
    this process per call."""
    times = []
    for _ in range(repeat):
        begin = time.process_time()
        for _ in range(number):
            call()
        times.append((time.process_time() - begin) / number)
    return statistics.median(times)


def start(rate, *others, kept="grid"):
    """Initialises the library on the shipped card, selects `rate` and the
    `others` on a new facade and computes `rate` once; reports the time of
    all that as the cold first computation and returns the facade."""
    started = time.perf_counter()
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    facade = observable.ObservableInterface()
    for selected in (rate, *others):
        facade.add_observable(selected, QO.NNLO)
    facade.compute_observable(rate)
    report(f"cold first computation (init, groups, {kept}): {time.perf_counter() - started:.2f} s")
    return facade


def set_param_then_rate(facade, rate, block, code, values):
    """A call that sets the DECAY input (block, code) to the next of `values`
    and computes `rate` through the facade."""
    values = iter(values)

    def call():
        facade.set_param(block, common.LhaID(*code), next(values), PT.DECAY)
        facade.compute_observable(rate)
    return call


def every_observable(ids):
    """A facade with `ids` selected and computed once."""
    facade = observable.ObservableInterface()
    for selected in ids:
        facade.add_observable(selected, QO.NNLO)
    facade.compute_all()
    return facade


def grid_refills(facade, rate, decay, config_type, block, code, first):
    """For 1, 2 and 4 threads: the thread count and a call that refills the
    decay's grid on them (the DECAY input (block, code) set to a value of no
    other fill, from `first` on, so that no kept grid matches) and computes
    `rate` through the facade."""
    for threads in (1, 2, 4):
        cfg = config_type()
        cfg.n_threads = threads
        facade.set_decay_config(decay, cfg)
        values = [first + 1e-6 * (100 * threads + k) for k in range(1, 100)]
        yield threads, set_param_then_rate(facade, rate, block, code, values)


def print_values(facade, ids, tag=None):
    """Prints "value [tag] label v1 v2 ..." for each (label, id) of `ids`:
    the values `facade` computes for id, in hexfloat, or the message of the
    error it raises, which is part of what two runs must agree on."""
    for label, i in ids:
        try:
            result = facade.compute_observable(i)
            values = result if isinstance(result, list) else [result]
            text = " ".join(float(v.value).hex() for v in values)
        except Exception as error:
            text = "error: " + str(error)
        print(f"value {label} {text}" if tag is None else f"value {tag} {label} {text}")
