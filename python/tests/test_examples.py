"""The shipped example scripts, run as a new user runs them."""
import pathlib

REPO = pathlib.Path(__file__).resolve().parents[2]


def test_quickstart_runs_without_a_warning(run_python, tmp_path):
    # A decay selected above the highest order it computes at warns; the
    # example selects each observable at its decay's own order.
    script = REPO / "examples" / "quickstart.py"
    out = tmp_path / "export"
    done = run_python(f"import runpy, sys\n"
                      f"sys.argv = [{str(script)!r}, {str(out)!r}]\n"
                      f"runpy.run_path({str(script)!r}, run_name='__main__')\n")
    text = done.stdout + done.stderr
    assert done.returncode == 0, text
    assert "[WARN]" not in text and "[ERROR]" not in text, text
    assert "Observables at the Standard Model:" in done.stdout
    assert (out / "sm_database.yaml").is_file()
