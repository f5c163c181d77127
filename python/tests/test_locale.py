"""A script that sets a decimal-comma locale (German: 1,5 for 1.5) before
using the library: start-up reads the shipped JSON defaults, a user YAML
file and the SLHA card as written, and every export writes numbers with the
full stop, reading back to the same values.

The locale is compiled from the system's locale sources into a temporary
directory (LOCPATH), so the machine needs no German locale installed;
scripts/setup.sh installs the sources (Debian package "locales")."""
import json
import pathlib
import subprocess
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"


@pytest.fixture(scope="session")
def comma_locale(tmp_path_factory):
    """A directory holding de_DE.UTF-8, for LOCPATH."""
    directory = tmp_path_factory.mktemp("locales")
    try:
        subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(directory / "de_DE.UTF-8")],
                       check=True, capture_output=True, text=True, timeout=120)
    except FileNotFoundError:
        pytest.fail("localedef is not installed; scripts/setup.sh installs it (package locales)")
    except subprocess.CalledProcessError as error:
        pytest.fail("localedef could not compile de_DE.UTF-8; scripts/setup.sh installs the locale sources "
                    "(package locales): " + error.stderr)
    return directory


def test_start_up_and_exports_ignore_a_decimal_comma_locale(run_python, comma_locale, tmp_path, monkeypatch):
    # The user file sets m_c(m_c), which the card does not hold; the card
    # gives alpha_s(M_Z) 0.118 and m_b(m_b) 4.183 (assets/input_files/sm.slha).
    user_sm = tmp_path / "sm.yaml"
    user_sm.write_text("MASS:\n  4:\n    central_value: 1.2735\n    stat_error: 0.0046\n")
    out = tmp_path / "out"
    out.mkdir()
    monkeypatch.setenv("LOCPATH", str(comma_locale))
    script = textwrap.dedent(f"""
        import locale
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        assert locale.localeconv()["decimal_point"] == ",", locale.localeconv()
        assert locale.str(1.5) == "1,5"
        from pytolvarin import common, core
        master = core.TolvarinMaster()
        master.pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: {str(user_sm)!r}}})
        master.init({str(SM_CARD)!r})
        sm = core.ParameterProvider(common.ParameterType.SM)
        def value(block, code):
            return sm(block, common.LhaID(code)).real()
        print("alpha_s", repr(value("SMINPUTS", 3)))
        print("m_c", repr(value("MASS", 4)))
        print("m_b", repr(value("SMINPUTS", 5)))
        for name in ("db.json", "db.yaml", "db.slha"):
            core.DatabaseWriter().write({str(out)!r} + "/" + name)
        print("ok")
    """)
    proc = run_python(script)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    lines = dict(line.split(" ", 1) for line in proc.stdout.splitlines() if line.startswith(("alpha_s", "m_c", "m_b")))
    assert float(lines["alpha_s"]) == 0.118
    assert float(lines["m_c"]) == 1.2735
    assert float(lines["m_b"]) == 4.183

    exported = json.loads((out / "db.json").read_text())
    assert exported["SMINPUTS"]["3"]["central_value"] == 0.118
    assert exported["MASS"]["4"]["central_value"] == 1.2735
    assert exported["MASS"]["4"]["stat_error"] == 0.0046

    yaml_text = (out / "db.yaml").read_text()
    assert "central_value: 1.2735\n" in yaml_text
    assert "1,2735" not in yaml_text and "0,118" not in yaml_text

    slha = (out / "db.slha").read_text()
    rows = slha[slha.index("BLOCK SMINPUTS"):].split("\n\n")[0].splitlines()[1:]
    values = {int(row.split()[0]): float(row.split()[1]) for row in rows}
    assert values[3] == 0.118 and values[5] == 4.183
    assert "," not in slha
