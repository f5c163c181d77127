"""pytolvarin.core across the life of a process: what fails before `init`,
the pre-initialisation calls, and a whole session (init, read, shift,
snapshot, restore, export, switch_lha) as a script runs it.

Each test runs its script in a fresh interpreter: the parameter database is
one per process and is initialised once. The scripts assert what they see
and print "ok" at the end; the SM card's values (assets/input_files/sm.slha)
are the expected numbers."""
import json
import pathlib
import re
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

PRELUDE = f"""
import pathlib, re
from pytolvarin import common, core
from pytolvarin.math import scalar_t as S
PT = common.ParameterType
SM_CARD = {str(SM_CARD)!r}

def pid(block, code, type_=PT.SM):
    return common.ParamId(type_, common.BlockName(block), common.LhaID(code))

def fails(call, kind, pattern):
    try:
        call()
    except kind as error:
        assert re.search(pattern, str(error)), (pattern, str(error))
        return
    raise AssertionError("no " + kind.__name__ + " for " + pattern)

NOT_READY = "^Please init the memory manager before using it[.]$"
"""


def run_ok(run_python, body):
    proc = run_python(PRELUDE + textwrap.dedent(body) + "\nprint('ok')\n")
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    assert proc.stdout.rstrip().endswith("ok")
    return proc


def test_everything_that_needs_the_database_fails_before_init(run_python, tmp_path):
    run_ok(run_python, f"""
        master = core.TolvarinMaster()
        fails(lambda: master.check_flag(core.IS_LHA_SPECTRUM), RuntimeError, NOT_READY)
        fails(master.get_model, RuntimeError, NOT_READY)
        fails(lambda: master.switch_lha(SM_CARD, core.TolvarinConfig()), RuntimeError, NOT_READY)
        fails(lambda: core.ParameterProvider(PT.SM), RuntimeError, NOT_READY)
        fails(lambda: core.APIAdapter().check_flag(core.IS_LHA_SPECTRUM), RuntimeError, NOT_READY)
        fails(lambda: core.MartyAdapter().get_marty_model_name(), RuntimeError, NOT_READY)
        fails(lambda: core.DatabaseWriter().write({str(tmp_path / 'x.yaml')!r}), RuntimeError,
              "^FileWriter: TolVarin must be initialized before exporting the current database")
        # Handles are made freely before init.
        core.ParameterProvider(); core.BlockProvider(); core.QCDProvider(); core.DBMemento()
        assert core.DBMemento().stack_size() == 0
    """)
    assert not (tmp_path / "x.yaml").exists()


def test_pre_initialisation_calls_then_init(run_python, tmp_path):
    cache = tmp_path / "spectra" / "new"
    marty_cache = tmp_path / "marty-cache"
    run_ok(run_python, f"""
        master = core.TolvarinMaster()
        master.pre_init_add_block("MYBLOCK")
        master.pre_init_add_block(block_name="MYSCALED", item_count=3, value_idx=2, scale_idx=-1, rg_idx=-1,
                                  bin_idx=-1, global_scale=None)
        for bad in (dict(item_count=-1), dict(value_idx=-2), dict(global_scale="yes")):
            fails(lambda: master.pre_init_add_block("BAD", **bad), TypeError, "incompatible")
        fails(lambda: master.pre_init_set_paths({{core.APIPath.LHA_PATH: SM_CARD}}), RuntimeError,
              "^LHA_PATH is provided through init[(][)]/switch_lha[(][)] and cannot be overridden")
        fails(lambda: master.pre_init_set_paths({{core.APIPath.TEMPLATE_DIR: SM_CARD}}), RuntimeError,
              "^Path override for TEMPLATE_DIR must be an existing directory: ")
        fails(lambda: master.pre_init_set_paths({{"TEMPLATE_DIR": "/tmp"}}), TypeError, "incompatible")
        master.pre_init_set_paths({{}})
        master.pre_init_set_spectrum_cache_dir({str(cache)!r})
        master.pre_init_set_marty_cache_dir(cache_dir={str(marty_cache)!r})
        assert pathlib.Path({str(cache)!r}).is_dir()
        fails(lambda: master.pre_init_set_softsusy_path({str(tmp_path / "nothing")!r}), RuntimeError, ".")
        fails(lambda: master.pre_init_set_marty_path({str(tmp_path / "nothing")!r}), Exception, ".")

        config = core.TolvarinConfig()
        config.flags = {{core.IS_LHA_SPECTRUM: True, core.HAS_WILSON_INPUT: False,
                        core.HAS_TH_OBSERVABLE_INPUT: False, core.TOL_AS_SM_MARTY: False}}
        core.TolvarinMaster().init(SM_CARD, config)
        config.flags = {{}}  # the library holds its own copy
        assert master.check_flag(core.IS_LHA_SPECTRUM) is True
        assert master.get_model() == common.Model.SM
        api = core.APIAdapter()
        assert str(api.get_path(core.APIPath.SPECTRUM_DIR)) == {str(cache)!r}
        assert str(api.get_path(core.APIPath.MARTY_TEMP_DIR)) == {str(marty_cache)!r}
        assert core.MartyAdapter().get_path(core.MartyPath.MARTY_TEMP_DIR) == {str(marty_cache)!r}

        # A configuration without a flag: the library's map lookup fails.
        partial = core.TolvarinConfig()
        partial.flags = {{core.IS_LHA_SPECTRUM: False}}
        master.switch_lha(SM_CARD, partial)
        fails(lambda: master.check_flag(core.HAS_WILSON_INPUT), IndexError, "^map::at$")
    """)


def test_session_init_read_shift_snapshot_restore_export(run_python, tmp_path):
    out = tmp_path / "out"
    run_ok(run_python, f"""
        core.TolvarinMaster().init(SM_CARD)
        sm = core.ParameterProvider(PT.SM)
        alpha_s = pid("SMINPUTS", 3)
        assert sm(alpha_s).real() == 0.118

        # Snapshot of the database as read, then a shift and a change.
        live = core.extract_block_accessor()
        memento = core.DBMemento()
        memento.takeSnapshot(live.deep_clone_plain())
        core.ParameterShifter().mutate(alpha_s, S(0.002))
        core.ParameterSetter().mutate(pid("MASS", 24), S(80.0))
        assert abs(sm(alpha_s).real() - 0.120) < 1e-15
        memento.takeSnapshot(live)
        assert memento.stack_size() == 2
        fails(lambda: memento.restore(2), IndexError, "^Cannot restore 2 snapshots back with 2 stored")
        fails(lambda: memento.restore(0), IndexError, "^Cannot restore 0 snapshots")
        memento.print_snapshot_content(1)
        fails(lambda: memento.print_snapshot_content(n=5), IndexError,
              "Please specify an existing snapshot [(]only 2 stored, asked 5")
        memento.restore(n_steps=1)
        assert memento.stack_size() == 1
        assert sm(alpha_s).real() == 0.118
        assert sm(pid("MASS", 24)).real() == 80.3692

        # Export what is now in the database.
        out = pathlib.Path({str(out)!r})
        out.mkdir()
        core.DatabaseWriter().write(str(out / "db.json"))
        core.DatabaseWriter().write_parameters(str(out / "alpha_s.yaml"), [alpha_s])

        # Another card: its values replace the first card's, and back.
        other = out / "other.slha"
        other.write_text(pathlib.Path(SM_CARD).read_text().replace("1.18000000E-01", "1.17000000E-01"))
        core.TolvarinMaster().switch_lha(str(other), core.TolvarinConfig())
        assert sm(alpha_s).real() == 0.117
        core.TolvarinMaster().switch_lha(SM_CARD, core.TolvarinConfig())
        assert sm(alpha_s).real() == 0.118
    """)
    exported = json.loads((out / "db.json").read_text())
    assert "SMINPUTS" in json.dumps(exported)
    assert "0.118" in (out / "alpha_s.yaml").read_text()


def test_restoring_a_live_snapshot_keeps_the_computed_blocks(run_python):
    # m_t(m_t) (QCD 6) is computed from the pole mass (SMINPUTS 6); putting a
    # snapshot back onto the live database must leave it computed, at the
    # value it had with the restored input, and still following that input.
    run_ok(run_python, """
        core.TolvarinMaster().init(SM_CARD)
        sm = core.ParameterProvider(PT.SM)
        m_t, m_t_msbar = pid("SMINPUTS", 6), pid("QCD", 6)
        before = sm(m_t_msbar).real()

        live = core.extract_block_accessor()
        memento = core.DBMemento()
        memento.takeSnapshot(live.deep_clone_plain())
        core.ParameterSetter().mutate(m_t, S(174.57))
        shifted = sm(m_t_msbar).real()
        assert abs(shifted - before - 2.0) < 0.2, (before, shifted)  # dm(m)/dM is close to 1
        memento.takeSnapshot(live)
        memento.restore()

        assert sm(m_t).real() == 172.57
        assert sm(m_t_msbar).real() == before
        core.ParameterSetter().mutate(m_t, S(174.57))
        assert sm(m_t_msbar).real() == shifted
    """)


def test_card_in_the_working_directory_wins_and_paths_may_be_pathlike(run_python, tmp_path):
    # The script runs in tmp_path, which holds an edited copy of the shipped
    # card under the shipped card's relative name (alpha_s(M_Z) = 0.1234).
    edited = tmp_path / "input_files" / "sm.slha"
    edited.parent.mkdir()
    edited.write_text(SM_CARD.read_text().replace("1.18000000E-01", "1.23400000E-01"))
    out = tmp_path / "out"
    proc = run_ok(run_python, f"""
        master = core.TolvarinMaster()
        master.init(pathlib.Path("input_files/sm.slha"))
        sm = core.ParameterProvider(PT.SM)
        assert sm(pid("SMINPUTS", 3)).real() == 0.1234
        assert str(core.APIAdapter().get_path(core.APIPath.LHA_PATH)) == "input_files/sm.slha"

        # A path that names no file here is looked for under the assets root.
        master.switch_lha("input_files/../input_files/sm.slha", core.TolvarinConfig())
        assert sm(pid("SMINPUTS", 3)).real() == 0.1234
        pathlib.Path("input_files/sm.slha").unlink()
        master.switch_lha(core.Path("input_files/sm.slha"), core.TolvarinConfig())
        assert sm(pid("SMINPUTS", 3)).real() == 0.118
        fails(lambda: master.switch_lha("cards/none.slha", core.TolvarinConfig()), RuntimeError,
              "^Cannot find LHA File: .*/cards/none.slha.* nor .*/cards/none.slha")
        fails(lambda: master.switch_lha(3.5, core.TolvarinConfig()), TypeError, "")

        out = pathlib.Path({str(out)!r})
        writer = core.DatabaseWriter()
        writer.write(out / "db.yaml")
        writer.write_blocks(out / "inputs.slha", ["SMINPUTS"])
        writer.write_parameters(core.Path(str(out / "alpha_s.json")), [pid("SMINPUTS", 3)])
        for call in (lambda: writer.write(str(out / "nul.yaml") + "\\0.json"),
                     lambda: writer.write_blocks(str(out / "nul.yaml\\0"), ["SMINPUTS"]),
                     lambda: writer.write_parameters(str(out / "nul.yaml\\0x"), [pid("SMINPUTS", 3)]),
                     lambda: master.switch_lha(SM_CARD + "\\0.yaml", core.TolvarinConfig())):
            fails(call, ValueError, "path holds a NUL character: '.*nul.yaml\\\\\\\\0|sm.slha\\\\\\\\0")
        assert sm(pid("SMINPUTS", 3)).real() == 0.118
    """)
    assert "  LHA input                : " + str(edited) + "\n" in proc.stdout
    assert sorted(p.name for p in out.iterdir()) == ["alpha_s.json", "db.yaml", "inputs.slha"]


def test_switch_gives_the_file_values_again_after_edits(run_python):
    # m_c(m_c) comes from the default file (1.273), alpha_s(M_Z) from the card
    # (0.118): neither a set value nor a shift survives a switch, even to the
    # very same card.
    run_ok(run_python, """
        master = core.TolvarinMaster()
        master.init(SM_CARD)
        sm = core.ParameterProvider(PT.SM)
        m_c, alpha_s = pid("MASS", 4), pid("SMINPUTS", 3)
        core.ParameterSetter().mutate(m_c, S(1.5))
        core.ParameterShifter().change_mode(alpha_s, core.ParameterMode.SHIFTABLE)
        sm.get_parameter(alpha_s).set_shift(S(0.001))
        core.ParameterShifter().mutate(alpha_s, S(0.002))
        assert sm(m_c).real() == 1.5 and abs(sm(alpha_s).real() - 0.121) < 1e-15
        master.switch_lha(SM_CARD, core.TolvarinConfig())
        assert sm(m_c).real() == 1.273
        assert sm(alpha_s).real() == 0.118
        # Back to FIXED: the entry refuses a shift.
        fails(lambda: sm.get_parameter(alpha_s).set_shift(S(0.001)), RuntimeError,
              "^Cannot change the value of immutable parameter SMINPUTS 3")
    """)


@pytest.mark.parametrize("extra, kind, pattern", [
    # A byte that is no UTF-8 used to reach Python as a RuntimeError without any text.
    (b"BLOCK MASS\n 7 1\xff5\n", "RuntimeError",
     r"^LHA reader: malformed number '1\\xff5' in block MASS at line {line} of {card}$"),
    # A word in a coefficient row used to drop the row's value, leaving the coefficient at its SM value.
    (b"BLOCK FWCOEF Q= 160\n 0305 4422 00 0 -0.19\n 03051313 4133 00 1 nan\n", "RuntimeError",
     r"^LHA reader: 'nan' in block FWCOEF at line {line} of {card} is not a number"),
    # Without "Q=" the coefficients were matched at the scale -1.
    (b"BLOCK FWCOEF\n 0305 4422 00 0 -0.19\n", "ValueError",
     r"^Block FWCOEF at line {header} of {card} gives the Wilson coefficients at the scale -1: "),
])
def test_a_card_with_a_bad_byte_or_coefficient_row_is_refused_naming_its_line(run_python, tmp_path, extra, kind,
                                                                              pattern):
    base = SM_CARD.read_bytes()
    card = tmp_path / "card.flha"
    card.write_bytes(base + extra)
    header = base.count(b"\n") + 1
    pattern = pattern.format(line=header + extra.count(b"\n") - 1, header=header, card=re.escape(str(card)))
    run_ok(run_python, f"""
        config = core.TolvarinConfig()
        flags = config.flags
        flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
        config.flags = flags
        fails(lambda: core.TolvarinMaster().init({str(card)!r}, config), {kind}, {pattern!r})
    """)
