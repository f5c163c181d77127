"""A two-Higgs-doublet run as a script drives it: the built-in calculator
computes the spectrum, and the database keeps one Standard Model.

The card is the physical-basis test card of the C++ tests (type II, tan beta
3, m_H = 400, m_A = 420, m_H+ = 440); it gives alpha_s(M_Z) = 0.118 and
m_t = 173.0 but no quark mass but the top's. The expected values are the
card's, else those of the shipped defaults (assets/default/parameters.json:
m_b(m_b), the light and charm masses, M_W, Wolfenstein lambda), else a user
file's.

Each run is a fresh interpreter (one database per process) with a cache root
of its own."""
import json
import os
import pathlib
import re
import subprocess
import sys
import textwrap

CARD = """\
Block MODSEL
    0   10   # 2HDM
Block SMINPUTS
    1    1.27934000e+02   # 1/alpha_em(MZ)
    2    1.16637000e-05   # G_F
    3    1.18000000e-01   # alpha_s(MZ)
    4    9.11876000e+01   # MZ
    6    1.73000000e+02   # mt
    7    1.77700000e+00   # mtau
Block MINPAR
    3    {tan_beta}              # tan(beta)
   18    15000.0          # m12^2
   20    0.98             # sin(beta-alpha)
   24    2                # Yukawa type
Block MASS
   25    125.0
   35    {m_H}
   36    420.0
   37    440.0
"""

PRELUDE = """
import pathlib, sys
from pytolvarin import common, core
PT = common.ParameterType

def value(block, code, type_=PT.SM):
    ident = common.ParamId(type_, common.BlockName(block), common.LhaID(code))
    return core.ParameterProvider(type_)(ident).real()

config = core.TolvarinConfig()
config.model = common.Model.THDM
"""


def python_process(build_dir, cwd, cache_root, body, **popen):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build_dir / "python"), env.get("PYTHONPATH")]))
    env["TOLVARIN_CACHE_ROOT"] = str(cache_root)
    return subprocess.Popen([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], env=env, cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **popen)


def run_ok(build_dir, cwd, cache_root, body):
    proc = python_process(build_dir, cwd, cache_root, textwrap.dedent(body) + "\nprint('ok')\n")
    out, err = proc.communicate(timeout=300)
    assert proc.returncode == 0 and out.rstrip().endswith("ok"), out[-3000:] + err[-3000:]
    return out


def shipped_default(block, code):
    defaults = pathlib.Path(__file__).resolve().parents[2] / "assets" / "default" / "parameters.json"
    return json.loads(defaults.read_text())[block][str(code)]["central_value"]


def test_standard_model_inputs_are_the_cards_else_the_databases(build_dir, tmp_path):
    defaults = {key: shipped_default(*key) for key in
                [("SMINPUTS", 5), ("MASS", 1), ("MASS", 2), ("MASS", 3), ("MASS", 4), ("MASS", 24), ("VCKMIN", 1)]}
    card = tmp_path / "thdm.slha"
    card.write_text(CARD.format(tan_beta=3.0, m_H=400.0))
    user_sm = tmp_path / "sm.yaml"
    user_sm.write_text("MASS:\n  4:\n    central_value: 1.28\n")
    run_ok(build_dir, tmp_path, tmp_path / "cache", f"""
        core.TolvarinMaster().init({str(card)!r}, config)
        expected = {{("SMINPUTS", 3): 0.118, ("SMINPUTS", 6): 173.0, **{defaults!r}}}
        seen = {{key: value(*key) for key in expected}}
        assert seen == expected, seen
        # The spectrum's own entries: the card's heavy Higgs mass and tan(beta).
        assert value("MASS", 35, PT.BSM) == 400.0 and value("MINPAR", 3, PT.BSM) == 3.0

        # A user file of Standard-Model inputs counts as well: reloading with
        # one that sets m_c(m_c) gives its value, the card having none.
        master = core.TolvarinMaster()
        master.pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: {str(user_sm)!r}}})
        master.switch_lha({str(card)!r}, config)
        assert value("MASS", 4) == {defaults[("MASS", 4)]!r}, "a switch keeps the user stage read at init"
    """)
    # Read at init, the user file decides m_c(m_c).
    run_ok(build_dir, tmp_path, tmp_path / "cache", f"""
        master = core.TolvarinMaster()
        master.pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: {str(user_sm)!r}}})
        master.init({str(card)!r}, config)
        assert value("MASS", 4) == 1.28
        assert value("SMINPUTS", 5) == {defaults[("SMINPUTS", 5)]!r}
    """)


def test_processes_sharing_a_cache_each_read_the_spectrum_of_their_own_card(build_dir, tmp_path):
    # Two different cards, both named thdm.slha, run by 24 processes at once
    # with one cache root: every process must read its own card's spectrum
    # (tan(beta) and m_H tell them apart), and the cache must end with one
    # whole spectrum per card and no temporary file.
    cards = {}
    for name, (tan_beta, m_H) in {"a": (3.0, 400.0), "b": (7.0, 550.0)}.items():
        (tmp_path / name).mkdir()
        cards[name] = tmp_path / name / "thdm.slha"
        cards[name].write_text(CARD.format(tan_beta=tan_beta, m_H=m_H))
    expected = {"a": (3.0, 400.0), "b": (7.0, 550.0)}
    cache = tmp_path / "shared-cache"
    processes = []
    for n in range(24):
        name = "ab"[n % 2]
        body = f"""
            core.TolvarinMaster().init({str(cards[name])!r}, config)
            print("seen", value("MINPAR", 3, PT.BSM), value("MASS", 35, PT.BSM))
        """
        processes.append((name, python_process(build_dir, tmp_path, cache, body)))
    failures = []
    for name, proc in processes:
        out, err = proc.communicate(timeout=600)
        seen = re.search(r"^seen (\S+) (\S+)$", out, re.M)
        if proc.returncode != 0 or seen is None:
            failures.append((name, proc.returncode, err[-2000:]))
        elif (float(seen.group(1)), float(seen.group(2))) != expected[name]:
            failures.append((name, "read", seen.group(0)))
    assert failures == []
    spectra = sorted(p.name for p in (cache / "Spectrum").iterdir())
    assert len(spectra) == 2 and all(re.fullmatch(r"thdm-[0-9a-f]{16}\.slha", s) for s in spectra), spectra
    for spectrum in spectra:
        last = (cache / "Spectrum" / spectrum).read_text().splitlines()[-1]
        # Whole: the file ends with the last line of block MGUSER.
        assert last.startswith("       228 ") and last.endswith(",  Imaginary part of awwhchc coupling"), last


def test_a_card_with_a_value_that_is_no_finite_number_is_refused_at_init(build_dir, tmp_path):
    # A NaN m12^2 once sent the calculator into iterations that never ended.
    for label, card_text in [("m12", CARD.format(tan_beta=3.0, m_H=400.0).replace("15000.0", "nan")),
                             ("m_H", CARD.format(tan_beta=3.0, m_H="inf"))]:
        card = tmp_path / f"{label}.slha"
        card.write_text(card_text)
        proc = python_process(build_dir, tmp_path, tmp_path / "cache", f"""
            try:
                core.TolvarinMaster().init({str(card)!r}, config)
                print("accepted")
            except RuntimeError as e:
                print("refused:", e)
        """)
        try:
            out, err = proc.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise AssertionError(f"init on the card with a non-finite {label} did not return")
        assert proc.returncode == 0, out[-3000:] + err[-3000:]
        entry = {"m12": "MINPAR entry 18 holds 'nan'", "m_H": "MASS entry 35 holds 'inf'"}[label]
        assert f"refused: Cannot read 2HDMC input LHA file '{card}': {entry}, which is not a finite number" in out
