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
