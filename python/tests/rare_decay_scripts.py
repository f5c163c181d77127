"""Scripts of the rare semileptonic decays, each run in a fresh interpreter on
the shipped Standard-Model defaults (the parameter database is one per
process): the prelude they start with, the JSON line they end with, and the
values checked against bands around their published Standard-Model values."""
import json
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

PRELUDE = f"""
import json
from pytolvarin import common, core, observable
O, QO = common.Observables, common.QCDOrder

def start(user_sm=None):
    master = core.TolvarinMaster()
    if user_sm is not None:
        master.pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: user_sm}})
    master.init({str(SM_CARD)!r})

def value_of(facade, name, bin):
    if bin is None:
        obs = common.ObservableMapper.id_of(name)
    else:
        obs = common.BinnedObservableId(common.ObservableMapper.id_of(name), tuple(bin))
    facade.add_observable(obs, QO.NNLO)
    result = facade.compute_observable(obs)
    return result[0].value if bin is None else result.value

def configured_value(decay, record, configure, name, bin, afterwards):
    # The value on a new facade whose decay got a record changed by
    # `configure` (none: the defaults); `afterwards` then changes the Python
    # object, which the decay, holding a copy, must not see.
    facade = observable.ObservableInterface()
    if configure is not None:
        cfg = record()
        configure(cfg)
        assert facade.set_decay_config(decay, cfg) is facade
        afterwards(cfg)
    return value_of(facade, name, bin)
"""


def run_json(run_python, body):
    """Runs PRELUDE and `body`, which prints one JSON line last."""
    proc = run_python(PRELUDE + textwrap.dedent(body))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


def band_values(build_dir, cwd, bands):
    """The value of every (observable, bin) of `bands` on a facade of its own,
    keyed by name + str(bin), in one interpreter run in `cwd`."""
    def run(code):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build_dir / "python"), env.get("PYTHONPATH")]))
        return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd, capture_output=True, text=True,
                              timeout=600)

    cases = [[name, bin] for name, bin in bands]
    return run_json(run, f"""
        start()
        values = {{}}
        for name, bin in {cases!r}:
            values[name + str(bin)] = value_of(observable.ObservableInterface(), name, bin)
        print(json.dumps(values))
    """)


def band_tests(bands, directory):
    """A module's fixture of the values of `bands` (observable, bin or None)
    -> (low, high, published value and source), computed in one interpreter
    run in a directory of its own, and its test of each value against its
    band."""
    @pytest.fixture(scope="module", name="band_values_of_module")
    def values(tmp_path_factory, build_dir):
        return band_values(build_dir, tmp_path_factory.mktemp(directory), bands)

    @pytest.mark.parametrize("case", list(bands), ids=lambda c: f"{c[0]}{c[1] or ''}")
    def test_within_the_band_of_its_published_value(band_values_of_module, case):
        low, high, published = bands[case]
        value = band_values_of_module[case[0] + str(case[1])]
        assert low <= value <= high, f"{case} = {value:.4g}, published {published}"

    return values, test_within_the_band_of_its_published_value
