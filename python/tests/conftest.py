import json
import os
import pathlib

import pytest

# Resolved now, before any test changes the working directory.
_BUILD_DIR = pathlib.Path(os.environ.get("PYTOLVARIN_BUILD_DIR", "build")).resolve()


def pytest_configure(config):
    config.addinivalue_line("markers", "long: takes tens of seconds of processor time; starts first")


def pytest_collection_modifyitems(config, items):
    """The few long tests start first (in their order), so that under
    pytest-xdist none of them starts late and ends the run alone on one
    worker while the others stand idle."""
    items.sort(key=lambda item: item.get_closest_marker("long") is None)


@pytest.fixture(autouse=True, scope="session")
def _run_in_temporary_directory(tmp_path_factory):
    """The library writes logs relative to the working directory: keep them
    out of the checkout."""
    old = os.getcwd()
    os.chdir(tmp_path_factory.mktemp("work"))
    yield
    os.chdir(old)


@pytest.fixture(scope="session")
def build_dir() -> pathlib.Path:
    return _BUILD_DIR


def python_runner(build_dir, cwd):
    """A function that runs a script in a fresh interpreter (the library's
    database is one per process and initialised once) inside `cwd` and
    returns the finished process, its output as text."""
    import subprocess
    import sys

    # The limit only stops a hung interpreter: a script with Monte-Carlo
    # workers against the sanitized module takes minutes on two busy cores.
    def run(code: str) -> subprocess.CompletedProcess:
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build_dir / "python"), env.get("PYTHONPATH")]))
        return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd, capture_output=True,
                              text=True, timeout=1200)

    return run


@pytest.fixture
def run_python(build_dir, tmp_path):
    """python_runner inside the test's temporary directory."""
    return python_runner(build_dir, tmp_path)


# The reads of a record's fields from Python that must stay valid: the
# script given defines `cases`, a list of (make the record, field, first
# value, values assigned after the read, how a value shows), and may define
# `extra`, anything to hand back besides. Each field is read, then assigned
# again (emptied, then refilled), then the record is dropped, with freed
# memory churned in between so that a read pointing into it shows garbage
# or crashes (AddressSanitizer reports it: scripts/test.sh --sanitized).
# One row per case: the field, the read as shown at once, after the
# assignments, the field itself then, the last value assigned, and the read
# once the record is gone.
RECORD_FIELD_READS = r"""
import gc, json
def churn():
    return ["X" * 256 + str(i) for i in range(1000)]
rows = []
for make, field, first, later, show in cases:
    record = make()
    setattr(record, field, first)
    read = getattr(record, field)
    shown = show(read)
    for value in later:
        setattr(record, field, value)
        gc.collect()
        junk = churn()
    kept = show(read)
    now = show(getattr(record, field))
    del record
    gc.collect()
    junk = churn()
    rows.append([field, shown, kept, now, show(later[-1]), show(read)])
print(json.dumps({"rows": rows, "extra": globals().get("extra")}))
"""


@pytest.fixture
def read_record_fields(run_python):
    """Runs a script of `cases` (RECORD_FIELD_READS) in a fresh interpreter,
    so that a crash fails the one test, and returns its rows and extra."""

    def run(script: str):
        proc = run_python(script + RECORD_FIELD_READS)
        assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
        out = json.loads(proc.stdout.strip().splitlines()[-1])
        return out["rows"], out["extra"]

    return run
