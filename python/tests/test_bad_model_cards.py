"""Model cards no spectrum can have, read at initialisation: each is refused
with a message naming the block and entry, the value and what is wrong with
it, or read with a warning that says what was done with it, instead of
matched coefficients such as C7 = 6.8 or BR(Bs -> mu mu) = 1e23. Each card
starts a fresh interpreter (one database per process)."""
import json
import pathlib
import re
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SPS1A = REPO / "assets" / "input_files" / "sps1a.slha"

THDM_CARD = """\
Block MODSEL
    0   10   # 2HDM
Block SMINPUTS
    3    1.18000000e-01   # alpha_s(MZ)
    6    1.73000000e+02   # mt
Block MINPAR
    3    {tan_beta}   # tan(beta)
{m12}   20    0.98         # sin(beta-alpha)
   24    {type}       # Yukawa type
Block MASS
   25    125.0
   35    {m_H}
   36    420.0
   37    {m_Hp}
"""


def thdm(tan_beta="3.0", m12="   18    15000.0\n", type_="2", m_H="400.0", m_Hp="440.0"):
    return THDM_CARD.format(tan_beta=tan_beta, m12=m12, type=type_, m_H=m_H, m_Hp=m_Hp)


def sps1a_entry(block, entry, value):
    """SPS1a with the data line `entry` (its indices, as written) of block
    `block` given the value `value`."""
    out, inside = [], False
    for line in SPS1A.read_text().splitlines(keepends=True):
        if line.upper().startswith("BLOCK "):
            inside = line.split()[1].upper() == block
        elif inside and line.split("#")[0].split()[:-1] == entry.split():
            line = f"  {entry}   {value}   # edited\n"
        out.append(line)
    text = "".join(out)
    assert "# edited" in text, (block, entry)
    return text


def sps1a_alpha(value):
    return re.sub(r"(BLOCK ALPHA[^\n]*\n)\s+\S+", lambda m: m.group(1) + f"   {value}", SPS1A.read_text())


SCRIPT = """
import json, os
os.environ["TOLVARIN_CACHE_ROOT"] = {cache!r}
from pytolvarin import common, core
config = core.TolvarinConfig()
config.model = common.Model.{model}
config.flags = {{core.IS_LHA_SPECTRUM: {spectrum}, core.HAS_WILSON_INPUT: False,
                core.HAS_TH_OBSERVABLE_INPUT: False, core.TOL_AS_SM_MARTY: False}}
master = core.TolvarinMaster()
master.pre_init_add_block("USQMIX", 3, 2)
try:
    master.init({card!r}, config)
    print(json.dumps(None))
except Exception as e:
    print(json.dumps([type(e).__name__, str(e)]))
"""

# (case, model, card text, expected): an error's kind and the pieces its
# message must hold (the entry, the value, the fault), or "WARN" and the
# pieces of the warning on the terminal, or None for a card that is read
# without a word because it is legitimate.
ERROR, WARN = "error", "WARN"
BSM_CASES = [
    # SLHA writes scalar masses positive; only the gluino, neutralino and
    # chargino masses carry a sign.
    ("susy-stop1-negative", "SUSY", sps1a_entry("MASS", "1000006", "-3.95995950E+02"),
     (ERROR, "ValueError", ["MASS 1000006 (~t_1 mass) = -395.99595", "must be positive", "point.slha"])),
    ("susy-mhplus-negative", "SUSY", sps1a_entry("MASS", "37", "-4.08000000E+02"),
     (ERROR, "ValueError", ["MASS 37 (H+ mass) = -408", "must be positive"])),
    ("susy-neutralino-negative-is-a-phase", "SUSY", sps1a_entry("MASS", "1000022", "-9.66880686E+01"), None),
    ("susy-tanb-zero", "SUSY", sps1a_entry("MINPAR", "3", "0.0"),
     (ERROR, "ValueError", ["MINPAR 3 (tan beta) = 0", "finite positive"])),
    ("susy-tanb-negative", "SUSY", sps1a_entry("HMIX", "2", "-9.74862403E+00"),
     (ERROR, "ValueError", ["HMIX 2 (tan beta) = -9.74862403", "finite positive"])),
    ("susy-tanb-nan", "SUSY", sps1a_entry("MINPAR", "3", "nan"),
     (ERROR, "ValueError", ["MINPAR 3 (tan beta) = nan", "finite positive"])),
    ("susy-mu-zero", "SUSY", sps1a_entry("HMIX", "1", "0.0"),
     (ERROR, "ValueError", ["HMIX 1 (mu) = 0", "other than 0"])),
    ("susy-umix-nan", "SUSY", sps1a_entry("UMIX", "1 1", "nan"),
     (ERROR, "ValueError", ["UMIX 1 1 (chargino mixing U) = nan", "finite"])),
    ("susy-sbotmix-nan", "SUSY", sps1a_entry("SBOTMIX", "2 2", "nan"),
     (ERROR, "ValueError", ["SBOTMIX 2 2 (sbottom mixing) = nan", "finite"])),
    ("susy-stopmix-not-unitary", "SUSY", sps1a_entry("STOPMIX", "1 1", "5.0"),
     (ERROR, "ValueError", ["STOPMIX (stop mixing)", "is not unitary: row 1 has norm 5.0"])),
    ("susy-alpha-nan", "SUSY", sps1a_alpha("nan"),
     (ERROR, "ValueError", ["ALPHA", "= nan", "finite angle"])),
    # The mixing of a 400 GeV stop kept for a 1e12 GeV one: a left-right mass
    # term of 4.5e23 GeV^2, with which the chargino loops grow.
    ("susy-stop1-1e12", "SUSY", sps1a_entry("MASS", "1000006", "1.0E+12"),
     (ERROR, "ValueError", ["MASS 1000006 = 1e+12, MASS 2000006 = 585.785818 and STOPMIX", "point.slha",
                            "left-right stop mass term", "times the heavier stop mass, beyond 4 pi"])),
    ("susy-mhplus-tiny", "SUSY", sps1a_entry("MASS", "37", "1.0"),
     (ERROR, "ValueError", ["MASS 37 (H+ mass) = 1", "below m_b(m_b) = 4.25 (SMINPUTS 5)"])),
    # The Standard-Model inputs of a SUSY card read with the model SM: the
    # comparison examples/sps1a_susy.py makes.
    ("susy-card-as-sm-is-legitimate", "SM", SPS1A.read_text(), None),
    # The two-Higgs-doublet card: the charged-Higgs couplings of t, b, tau
    # (sqrt(2) m/v times cot or tan beta) must stay below sqrt(4 pi).
    ("thdm-tanb-tiny", "THDM", thdm(tan_beta="1e-5"),
     (ERROR, "ValueError", ["MINPAR 3 (tan beta) = 1e-05", "top quark", "cot(beta)", "sqrt(4 pi)"])),
    ("thdm-tanb-huge", "THDM", thdm(tan_beta="1e6"),
     (ERROR, "ValueError", ["MINPAR 3 (tan beta) = 1e+06", "Yukawa type) = 2", "bottom quark", "tan(beta)"])),
    # Type I puts every fermion on the doublet whose couplings go as cot(beta):
    # a large tan(beta) decouples the charged Higgs from the fermions.
    ("thdm-type1-tanb-large-is-legitimate", "THDM", thdm(tan_beta="1e3", type_="1"), None),
    ("thdm-mhp-tiny", "THDM", thdm(m_Hp="1.0"),
     (ERROR, "ValueError", ["MASS 37 (charged Higgs) = 1 GeV", "below the b-quark pole mass"])),
    ("thdm-type-2.5", "THDM", thdm(type_="2.5"),
     (ERROR, "RuntimeError", ["MINPAR entry 24 (Yukawa type) must be an integer 0 to 4, not 2.5"])),
    # Type 0 is the inert doublet: no fermion couples to the second doublet.
    ("thdm-type-0-is-the-inert-doublet", "THDM", thdm(type_="0"), None),
    # The one-loop flavour matching reads masses, mixing and Yukawa couplings,
    # not the quartic couplings that such points make large: a heavy H
    # decouples from it.
    ("thdm-mH-1e6-is-legitimate", "THDM", thdm(m_H="1e6"), None),
    # The physical basis: an angle's sine, and H the heavier CP-even state.
    ("thdm-sba-2", "THDM", thdm().replace("0.98  ", "2.0   "),
     (ERROR, "RuntimeError", ["MINPAR 20 (sin(beta-alpha)) = 2 is no sine: it must lie within [-1, 1]"])),
    ("thdm-mH-below-mh", "THDM", thdm(m_H="100.0"),
     (ERROR, "RuntimeError", ["MASS 35 (H) = 100 lies below MASS 25 (h) = 125", "heavier CP-even state H"])),
    ("thdm-m12-huge-negative-is-legitimate", "THDM", thdm(m12="   18    -1e8\n"), None),
    ("thdm-missing-m12", "THDM", thdm(m12=""), (WARN, ["gives no MINPAR 18 (m12^2)", "m12^2 = 0"])),
]


def check_outcome(case, proc, expected):
    """The script's last line, None or [error kind, message], against the
    expected outcome of the case tables."""
    result = json.loads(proc.stdout.strip().splitlines()[-1])
    warnings = [line for line in proc.stdout.splitlines() if "[WARN]" in line]
    if expected is None:
        assert result is None, result
        assert not [w for w in warnings if "SUSY block" in w or "SUSY matching" in w], warnings
    elif expected[0] == ERROR:
        assert result is not None, f"{case} was accepted"
        assert result[0] == expected[1], result
        for piece in expected[2]:
            assert piece in result[1], (piece, result[1])
    else:
        assert result is None, result
        assert any(all(piece in w for piece in expected[1]) for w in warnings), warnings


@pytest.mark.parametrize("case, model, card, expected", BSM_CASES, ids=[c[0] for c in BSM_CASES])
def test_bsm_cards_are_refused_or_warned_about_by_entry(run_python, tmp_path, case, model, card, expected):
    path = tmp_path / ("thdm.slha" if model == "THDM" else "point.slha")
    path.write_text(card)
    proc = run_python(textwrap.dedent(SCRIPT.format(cache=str(tmp_path / "cache"), model=model,
                                                    spectrum=model != "THDM", card=str(path))))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    check_outcome(case, proc, expected)


# A stop that does not mix decouples: the chargino-stop terms of the matched
# C9 and C10 at the next order are the same for a 1e9 and a 1e12 GeV stop,
# where the loop functions' closed forms cancelled (C10 = 2105 at 1e12 for
# -0.22 at 1e9, BR(Bs -> mu mu) = 5e-8).
def test_a_heavy_unmixed_stop_decouples_from_the_semileptonic_coefficients(run_python, tmp_path):
    text = SPS1A.read_text()
    for old, new in (("  1  1     5.37975095E-01", "  1  1     1.0"), ("  1  2     8.42960733E-01", "  1  2     0.0"),
                     ("  2  1     8.42960733E-01", "  2  1     0.0"), ("  2  2    -5.37975095E-01", "  2  2     1.0"),
                     ("  3  3     5.37975095E-01", "  3  3     1.0"), ("  3  6     8.42960733E-01", "  3  6     0.0"),
                     ("  6  3     8.42960733E-01", "  6  3     0.0"), ("  6  6    -5.37975095E-01", "  6  6     1.0")):
        assert text.count(old) == 1, old
        text = text.replace(old, new)
    out = {}
    for mass in ("1.0E+09", "1.0E+12"):
        card = tmp_path / f"stop_{mass}.slha"
        card.write_text(re.sub(r"(\n\s+1000006\s+)\S+", lambda m: m.group(1) + mass, text, count=1))
        init = SCRIPT.format(cache=str(tmp_path / "cache"), model="SUSY", spectrum=True, card=str(card))
        proc = run_python(textwrap.dedent(init) + textwrap.dedent("""
            import pytolvarin
            request = common.WilsonBuildConfig()
            request.groups = {common.GroupMapper.to_id(common.WGroup.B)}
            request.matching_scale, request.hadronic_scale, request.order = 80.4, 4.8, common.QCDOrder.NNLO
            wilson = pytolvarin.wilson.wilson_interface.WilsonInterface()
            wilson.build(request)
            print(json.dumps([wilson.get_M(common.WGroup.B, c, common.QCDOrder.NLO, common.ContributionType.BSM).real()
                              for c in (common.WCoef.C9, common.WCoef.C10)]))
        """))
        assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
        out[mass] = json.loads(proc.stdout.strip().splitlines()[-1])
    assert out["1.0E+12"] == pytest.approx(out["1.0E+09"], rel=1e-4, abs=1e-6), out


# A SUSY card without an input the matching reads is read, and the build of
# the coefficients fails where their sources are gathered, naming entries of
# the database composed from the card; the card's own terms follow.
@pytest.mark.parametrize("case, edit, lacking", [
    ("susy-missing-MASS", lambda text: re.sub(r"(?ms)^BLOCK MASS .*?(?=^BLOCK )", "", text),
     "gives no sparticle mass in block MASS (the squark"),
    ("susy-missing-stop1-row", lambda text: re.sub(r"(?m)^\s+1000006\s+\S+.*\n", "", text, count=1),
     "gives no MASS 1000006 (~t_1 mass), which the SUSY matching reads"),
], ids=["susy-missing-MASS", "susy-missing-stop1-row"])
def test_a_susy_card_without_an_input_of_the_matching_names_it_in_the_card_terms(run_python, tmp_path, case, edit,
                                                                                  lacking):
    card = tmp_path / "point.slha"
    card.write_text(edit(SPS1A.read_text()))
    init = SCRIPT.format(cache=str(tmp_path / "cache"), model="SUSY", spectrum=True, card=str(card))
    proc = run_python(textwrap.dedent(init) + textwrap.dedent("""
        import pytolvarin
        request = common.WilsonBuildConfig()
        request.groups = {common.GroupMapper.to_id(common.WGroup.B)}
        request.matching_scale, request.hadronic_scale, request.order = 80.4, 4.8, common.QCDOrder.NNLO
        try:
            pytolvarin.wilson.wilson_interface.WilsonInterface().build(request)
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e)]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    lines = proc.stdout.strip().splitlines()
    assert "null" in lines, "the card itself is read"
    kind, message = json.loads(lines[-1])
    assert kind == "ValueError", message
    assert message.startswith("addDependentParameter 'WILSON::BCoefficients_EW_SCALE::"), message
    assert "missing sources: Param WILSON::" in message, message
    assert f'(the SUSY card "{card}" {lacking}' in message, message


# Custom coefficients defined by a script: a callable that returns what is no
# finite number is refused naming the coefficient and its order, where it
# used to give NaN as the coefficient or a bare cast error; a group listing
# one coefficient twice is refused where it is added.
WILSON_SCRIPT = """
import json, math
import pytolvarin
from pytolvarin import common, core
W = pytolvarin.wilson.wilson_interface
QO, CT = common.QCDOrder, common.ContributionType
core.TolvarinMaster().init({card!r})
def group(name, *values):
    g = W.CustomWilsonGroupConfig(common._CppWGroupId(name))
    for value in values:
        c = W.CustomWilsonCoefficientConfig(common._CppWCoefId("C7"))
        c.set_matching(QO.LO, set(), lambda src, value=value: value)
        g.add_coefficient(c)
    return g
try:
    wi = W.WilsonInterface().add_custom_group(group("ScriptGroup", *{values}))
    v = wi.get_M(common._CppWGroupId("ScriptGroup"), common._CppWCoefId("C7"), QO.LO, CT.SM)
    print(json.dumps([str(v.real()), str(v.imag())]))
except Exception as e:
    print(json.dumps([type(e).__name__, str(e)]))
"""

CALLABLE = "the matching callable of C7 at QCDOrder.LO returned "
WILSON_CASES = [
    ("wi-custom-returns-nan", "[float('nan')]", "ValueError", [CALLABLE + "(nan,0)", "must be finite"]),
    ("wi-custom-returns-inf", "[float('inf')]", "ValueError", [CALLABLE + "(inf,0)", "must be finite"]),
    ("wi-custom-returns-complex-nan", "[complex(0, float('nan'))]", "ValueError", [CALLABLE + "(0,nan)"]),
    ("wi-custom-returns-none", "[None]", "TypeError", [CALLABLE + "None: it must return a float or a complex"]),
    ("wi-custom-returns-str", "['0.5']", "TypeError", [CALLABLE + "a str: it must return a float"]),
    ("wi-custom-returns-list", "[[0.5]]", "TypeError", [CALLABLE + "a list"]),
    ("wi-custom-returns-huge-int", "[10 ** 400]", "TypeError", [CALLABLE + "the int 1000", "too large for a float"]),
    ("wi-custom-duplicate-coefficient", "[0.5, 2.0]", "ValueError",
     ["'ScriptGroup' lists the coefficient C7 twice (coefficients 1 and 2)"]),
]


@pytest.mark.parametrize("case, values, error, pieces", WILSON_CASES, ids=[c[0] for c in WILSON_CASES])
def test_custom_coefficients_from_callables_are_numbers_or_refused(run_python, case, values, error, pieces):
    proc = run_python(WILSON_SCRIPT.format(card=str(REPO / "assets" / "input_files" / "sm.slha"), values=values))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    result = json.loads(proc.stdout.strip().splitlines()[-1])
    assert result[0] == error, result
    for piece in pieces:
        assert piece in result[1], (piece, result[1])


# The Standard-Model card: inputs no computation can take are refused at the
# card, by entry and file, instead of reaching the matching or the CKM matrix.
SM_CARD = (REPO / "assets" / "input_files" / "sm.slha").read_text()


def sm_entry(block, index, value):
    out, inside = [], False
    for line in SM_CARD.splitlines(keepends=True):
        if line.upper().startswith("BLOCK "):
            inside = line.split()[1].upper() == block
        elif inside and line.split() and line.split()[0] == str(index):
            line = f"     {index}     {value}   # edited\n"
        out.append(line)
    text = "".join(out)
    return text if "# edited" in text else text.replace(f"BLOCK {block}\n", f"BLOCK {block}\n     {index}  {value}\n")


SM_SCRIPT = """
import json
from pytolvarin import core
try:
    core.TolvarinMaster().init({card!r})
    print(json.dumps(None))
except Exception as e:
    print(json.dumps([type(e).__name__, str(e)]))
"""

SM_CASES = [
    # sqrt(2) m_t/v = sqrt(4 pi) at m_t = 617.2 GeV (v = 246.22 GeV).
    ("sm-sminputs6-1e6", sm_entry("SMINPUTS", 6, "1.0E+06"),
     (ERROR, "ValueError", ["SMINPUTS 6 (top pole mass) = 1e+06", "card.slha", "exceeds 617.2 GeV", "perturbative"])),
    ("sm-sminputs2-negative", sm_entry("SMINPUTS", 2, "-1.16637880E-05"),
     (ERROR, "ValueError", ["SMINPUTS 2 (G_F) = -1.16638e-05", "card.slha", "finite positive number"])),
    ("sm-mass25-negative", sm_entry("MASS", 25, "-1.25200000E+02"),
     (ERROR, "ValueError", ["MASS 25 (M_h) = -125.2", "finite positive number"])),
    ("sm-mass24-nan", sm_entry("MASS", 24, "nan"), (ERROR, "ValueError", ["MASS 24 (M_W) = nan", "card.slha"])),
    ("sm-mass24-zero", sm_entry("MASS", 24, "0.0"), (ERROR, "ValueError", ["MASS 24 (M_W) = 0", "card.slha"])),
    ("sm-vckmin-lambda-2", SM_CARD + "BLOCK VCKMIN\n     1   2.0\n     2   0.8\n     3   0.16\n     4   0.35\n",
     (ERROR, "ValueError", ["VCKMIN 1 (Wolfenstein lambda) = 2", "card.slha", "[0, 1)"])),
    ("sm-row-before-block", "     3     1.18000000E-01\n" + SM_CARD,
     (WARN, ["'3'", "line 1", "card.slha", "stands before any BLOCK line and is not read"])),
    ("sm-sminputs-unknown-entry", sm_entry("SMINPUTS", 99, "1.0"),
     (WARN, ["SMINPUTS 99 in", "card.slha", "is no entry SLHA defines", "no computation reads it"])),
]


@pytest.mark.parametrize("case, card, expected", SM_CASES, ids=[c[0] for c in SM_CASES])
def test_standard_model_cards_are_refused_or_warned_about_by_entry(run_python, tmp_path, case, card, expected):
    path = tmp_path / "card.slha"
    path.write_text(card)
    proc = run_python(SM_SCRIPT.format(card=str(path)))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    check_outcome(case, proc, expected)


# What the two-Higgs-doublet matching writes: the six parts of CQ2 at every
# evaluation are diagnostics for the log file, not the terminal (a 9-point
# scan printed 162 such lines).
def test_the_scalar_matching_keeps_its_parts_off_the_terminal(run_python, tmp_path):
    card = tmp_path / "thdm.slha"
    card.write_text(thdm())
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core, observable
        config = core.TolvarinConfig()
        config.model = common.Model.THDM
        core.TolvarinMaster().init({str(card)!r}, config)
        facade = observable.ObservableInterface()
        facade.add_observable(common.Observables.BR_BS_MUMU_UNTAG, common.QCDOrder.NNLO, True)
        print(json.dumps([v[0].value for v in facade.compute_all().values()]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    assert 1e-10 < json.loads(proc.stdout.strip().splitlines()[-1])[0] < 1e-8
    labels = ("G3 =", "Factor =", "m_b_muW =", "CPn_2HDM =", "CPc_2HDM =", "CQ2(mu_W) =")
    assert [line for line in proc.stdout.splitlines() if any(label in line for label in labels)] == []
    # The log file is complete once the process has ended.
    logged = "".join(f.read_text() for f in (tmp_path / "logs").glob("*.log"))
    assert all(label in logged for label in labels)


# The arguments of the start-up calls: a block layout that cannot be read or
# would replace one the library reads, and a card path that names no card,
# refused with what was given; a path that is no valid UTF-8 names its file
# like any other (here one that does not exist).
INIT_SCRIPT = """
import json, os
from pytolvarin import core
os.mkdir("a_directory")
master = core.TolvarinMaster()
try:
    {call}
    master.init({card!r})
    print(json.dumps(None))
except Exception as e:
    print(json.dumps([type(e).__name__, str(e)]))
"""

INIT_CASES = [
    ("add-block-empty-name", 'master.pre_init_add_block("", 3, 2)',
     (ERROR, "ValueError", ["A block prototype needs a block name, got ''"])),
    ("add-block-builtin-name", 'master.pre_init_add_block("SMINPUTS", 3, 2)',
     (WARN, ["Block SMINPUTS is one the library reads with its own layout (item_count = 2, value_idx = 1)",
             "(item_count = 3, value_idx = 2) replaces it"])),
    ("add-block-zero-items", 'master.pre_init_add_block("MYBLOCK", 0, 0)',
     (ERROR, "ValueError", ["Invalid LHA Block prototype.", "Block MYBLOCK: item_count = 0, value_idx = 0"])),
    ("add-block-value-idx-out", 'master.pre_init_add_block("MYBLOCK", 2, 5)',
     (ERROR, "ValueError", ["Block MYBLOCK: item_count = 2, value_idx = 5", "at least 2"])),
    ("init-directory", 'master.init("a_directory")', (ERROR, "ValueError", ["a_directory", "is a directory"])),
    ("init-empty-string", 'master.init("")', (ERROR, "ValueError", ["empty path"])),
    ("path-bytes-invalid-utf8", 'master.init(b"card\\xff.slha")',
     (ERROR, "RuntimeError", ["Cannot find LHA File", "card\\xff.slha"])),
    ("path-str-surrogate", 'master.init("card\\udcff.slha")',
     (ERROR, "RuntimeError", ["Cannot find LHA File", "card\\xff.slha"])),
]


@pytest.mark.parametrize("case, call, expected", INIT_CASES, ids=[c[0] for c in INIT_CASES])
def test_init_arguments_are_refused_naming_what_was_given(run_python, case, call, expected):
    proc = run_python(INIT_SCRIPT.format(call=call, card=str(REPO / "assets" / "input_files" / "sm.slha")))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    check_outcome(case, proc, expected)
