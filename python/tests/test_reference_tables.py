"""The test data files that scripts of tools/checks write (second
transcriptions of the formulas, evaluated with mpmath) are what those
scripts write now: a formula or a point changed in a script, or a value
edited by hand in a file, shows here."""
import pathlib
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
CHECKS = REPO / "tools" / "checks"
DATA = REPO / "core" / "tests" / "PhysicalModel" / "data"


def _run(script, *arguments):
    pytest.importorskip("mpmath")
    return subprocess.run([sys.executable, str(CHECKS / script), *arguments], capture_output=True, text=True)


# (script, the arguments that make it compare); the SUSY tables' script,
# at 520 digits, takes too long for the suite.
@pytest.mark.parametrize("script, arguments", [("loop_function_reference.py", ["--check"]),
                                               ("group_b_matching_tables.py", ["--check"]),
                                               ("charged_higgs_scalar_degenerate.py", [])])
def test_each_table_is_what_its_script_writes(script, arguments):
    done = _run(script, *arguments)
    assert done.returncode == 0, done.stdout + done.stderr


# One digit changed by hand is found, and its line named.
def test_a_value_edited_by_hand_is_named(tmp_path):
    lines = (DATA / "loop_function_reference.csv").read_text().splitlines(keepends=True)
    row = next(k for k, line in enumerate(lines) if line.startswith("S0,2.5,"))
    fields = lines[row].split(",")
    fields[7] = fields[7][:-1] + ("1" if fields[7][-1] != "1" else "2")
    lines[row] = ",".join(fields)
    edited = tmp_path / "loop_function_reference.csv"
    edited.write_text("".join(lines))
    done = _run("loop_function_reference.py", "--check", "--table", str(edited))
    assert done.returncode == 1 and f"line {row + 1}:" in done.stderr, done.stderr
