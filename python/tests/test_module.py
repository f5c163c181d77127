"""Import of the extension module: version gate, attributes, submodules."""
import importlib
import os
import subprocess
import sys

import pytest

import pytolvarin

SUBMODULES = [
    ("common", "Common functionalities for tolvarin"),
    ("math", "Math functions, type and matrix calculation for tolvarin"),
    ("core", "Core functionalities for tolvarin"),
    ("wilson", "Wilson coefficient management"),
    ("observable", "Observable computation"),
    ("statistic", "Statistic computation"),
]

MISMATCH = ("Python version mismatch: module was compiled for Python 3.10, "
            "but the interpreter version is incompatible: {}.")


def test_module_attributes():
    assert pytolvarin.__doc__ == "Python interface for TolVarin"
    assert pytolvarin.__version__ == "1.0.3"
    assert isinstance(pytolvarin.__version__, str)


def test_submodules_in_order_with_docstrings_and_file():
    names = [n for n in vars(pytolvarin) if n in dict(SUBMODULES)]
    assert names == [n for n, _ in SUBMODULES]
    for name, doc in SUBMODULES:
        sub = sys.modules["pytolvarin." + name]
        assert getattr(pytolvarin, name) is sub
        assert sub.__doc__ == doc
        assert sub.__file__ == pytolvarin.__file__


def test_submodule_import_forms():
    import pytolvarin.common as a
    from pytolvarin import statistic
    assert a is pytolvarin.common
    assert statistic is pytolvarin.statistic


def test_reimport_returns_cached_module():
    first = sys.modules.pop("pytolvarin")
    try:
        again = importlib.import_module("pytolvarin")
        assert again is first
        assert again.common is sys.modules["pytolvarin.common"]
    finally:
        sys.modules["pytolvarin"] = first


def _import_with_version(build_dir, version):
    """Imports the module in a fresh interpreter whose Py_GetVersion answers
    `version` (a preloaded stand-in), returning the completed process."""
    shim = build_dir / "python" / "support" / "libfake_py_version.so"
    # A sanitizer runtime preloaded for the whole run must stay first.
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(shim)]))
    env = dict(os.environ, LD_PRELOAD=preload, FAKE_PY_VERSION=version,
               PYTHONPATH=str(build_dir / "python"))
    code = ("import sys\n"
            "try:\n"
            "    import pytolvarin\n"
            "except ImportError as e:\n"
            "    print('IMPORTERROR:' + str(e)); sys.exit(3)\n"
            "print('OK:' + pytolvarin.__version__)\n")
    return subprocess.run([sys.executable, "-c", code], env=env,
                          capture_output=True, text=True, timeout=60)


@pytest.mark.parametrize("version", [
    "3.10",
    "3.10.14 (main, Mar 21 2024, 16:24:04) [GCC 12.2.0]",
    "3.10.13",
])
def test_version_gate_accepts_3_10(build_dir, version):
    proc = _import_with_version(build_dir, version)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.strip() == "OK:1.0.3"


@pytest.mark.parametrize("version", ["3.11.9", "3.9.19", "3.1", "3.100.1",
                                     "3.11.7 (main, Jan 1 2024) [GCC]"])
def test_version_gate_rejects_other_interpreters(build_dir, version):
    proc = _import_with_version(build_dir, version)
    assert proc.returncode == 3, proc.stdout + proc.stderr
    assert proc.stdout.strip() == "IMPORTERROR:" + MISMATCH.format(version)


def test_machine_default_python3_is_refused(build_dir):
    """The machine's own python3 (3.11) loads the 3.10 build only by an
    explicit loader; the module must refuse it with the mismatch message."""
    py311 = None
    for cand in ("python3.11", "python3"):
        try:
            subprocess.run([cand, "-c", "import sys; sys.exit(sys.version_info[:2] != (3, 11))"], check=True,
                           capture_output=True)
            py311 = cand
            break
        except (OSError, subprocess.CalledProcessError):
            continue
    if py311 is None:
        pytest.skip("no Python 3.11 interpreter on this machine")
    code = ("import importlib.machinery, importlib.util, sys\n"
            f"path = {pytolvarin.__file__!r}\n"
            "loader = importlib.machinery.ExtensionFileLoader('pytolvarin', path)\n"
            "found = importlib.util.spec_from_file_location('pytolvarin', path, loader=loader)\n"
            "try:\n"
            "    importlib.util.module_from_spec(found)\n"
            "except ImportError as e:\n"
            "    print(e); sys.exit(3)\n")
    proc = subprocess.run([py311, "-c", code], capture_output=True, text=True, timeout=60)
    assert proc.returncode == 3, proc.stdout + proc.stderr
    version = subprocess.run([py311, "-c", "import sys; print(sys.version)"],
                             capture_output=True, text=True).stdout.strip()
    assert proc.stdout.strip() == MISMATCH.format(version)


def _enumerations():
    """Every pybind11 enumeration of the module, nested ones included, with its
    dotted name."""
    found, seen = [], set()

    def visit(owner, prefix):
        for name, value in vars(owner).items():
            if isinstance(value, type) and value.__module__.startswith("pytolvarin") and id(value) not in seen:
                seen.add(id(value))
                if "__entries" in vars(value):
                    found.append((prefix + name, value))
                visit(value, prefix + name + ".")

    for sub, _ in SUBMODULES:
        visit(getattr(pytolvarin, sub), sub + ".")
    return found


# The member docstrings the bindings promise: (enumeration, member, docstring).
MEMBER_DOCSTRINGS = [
    ("observable.B_FF_Type", "FULL", "Use full form factors."),
    ("observable.B_FF_Type", "SOFT", "Use soft form-factor approximation."),
]


@pytest.mark.parametrize("enum_name, member, doc", MEMBER_DOCSTRINGS,
                         ids=[f"{e}.{m}" for e, m, _ in MEMBER_DOCSTRINGS])
def test_a_member_docstring_is_what_help_shows_under_its_enumeration(enum_name, member, doc):
    import pydoc
    enum = dict(_enumerations())[enum_name]
    assert enum.__entries[member][1] == doc
    assert f"\n  {member} : {doc}" in enum.__doc__
    assert f"{member} : {doc}" in pydoc.render_doc(enum, renderer=pydoc.plaintext)


def test_no_enumeration_hides_the_docstring_of_a_member():
    import pydoc
    enums = _enumerations()
    assert len(enums) > 13  # the common ones and the nested decay-configuration ones
    documented = set()
    for name, enum in enums:
        shown = pydoc.render_doc(enum, renderer=pydoc.plaintext)
        for member, (_, doc) in enum.__entries.items():
            if doc:
                documented.add((name, member, doc))
                assert f"{member} : {doc}" in shown, name
    assert documented == set(MEMBER_DOCSTRINGS)
