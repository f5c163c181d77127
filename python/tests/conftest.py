import os
import pathlib

import pytest

# Resolved now, before any test changes the working directory.
_BUILD_DIR = pathlib.Path(os.environ.get("PYTOLVARIN_BUILD_DIR", "build")).resolve()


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
