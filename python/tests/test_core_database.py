"""pytolvarin.core on an initialised database, driven as a script would.

The library's parameter database is one per process and initialised once:
the session fixture `database` initialises it on the shipped SM card, and
every check of the state before `init` runs in a fresh interpreter
(test_core_lifecycle.py).

Expected physics values are the inputs of the card (assets/input_files/sm.slha,
PDG 2024): alpha_s(M_Z) = 0.118 and m_b(m_b) = 4.183 GeV must come back from
the running at those very scales; m_t(m_t) is checked against the one-loop
relation m_t(m_t) = M_t / (1 + 4 alpha_s / (3 pi)), which the higher orders
lower by about 1.5 percent."""
import math
import pathlib
import re

import pytest

import pytolvarin

core = pytolvarin.core
common = pytolvarin.common
S = pytolvarin.math.scalar_t
PT = common.ParameterType
DT = common.DataType
CT = core.CorrelationProvider.CorrelationType

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

ALPHA_S_MZ, M_Z, MB_MB, MT_POLE, M_W = 0.118, 91.188, 4.183, 172.57, 80.3692


def pid(block, code, type_=PT.SM):
    code = common.LhaID(code) if isinstance(code, int) else common.LhaID(list(code))
    return common.ParamId(type_, common.BlockName(block), code)


@pytest.fixture(scope="session")
def database():
    master = core.TolvarinMaster()
    master.init(str(SM_CARD))
    return master


@pytest.fixture
def sm(database):
    return core.ParameterProvider(PT.SM)


@pytest.fixture
def restore_value(sm):
    """Puts back every SM entry a test changed through the setter."""
    saved = []

    def remember(ident):
        saved.append((ident, sm(ident)))

    yield remember
    setter = core.ParameterSetter()
    for ident, value in reversed(saved):
        setter.mutate(ident, value)


# ----------------------------------------------------------------- facade

def test_facade_state_after_init(database):
    other = core.TolvarinMaster()
    for flag in core.ExternalFlag.__members__.values():
        assert database.check_flag(flag) is False
        assert other.check_flag(flag) is False
    assert other.get_model() == common.Model.SM
    with pytest.raises(TypeError):
        other.switch_lha(str(SM_CARD))
    with pytest.raises(TypeError):
        other.check_flag(0)


def test_block_prototype_after_init_only_warns(database, capfd):
    capfd.readouterr()
    core.TolvarinMaster().pre_init_add_block("PYLATEBLOCK")
    out = capfd.readouterr().out
    assert "[WARN] TolvarinMaster pre_init_add_block must be called before init" in out
    assert "PYLATEBLOCK" not in core.BlockProvider().get_all_blocks(PT.SM)


def test_card_values_read_back(sm):
    assert sm("SMINPUTS", common.LhaID(3)).real() == ALPHA_S_MZ
    assert sm(pid("SMINPUTS", 5)).real() == MB_MB
    assert sm("MASS", common.LhaID(24), DT.VALUE).real() == M_W


@pytest.mark.parametrize("block, code", [("SMINPUTS", 3), ("MASS", 24), ("SMINPUTS", 6)])
def test_combined_error_is_the_quadrature_sum(sm, block, code):
    stat = sm(block, common.LhaID(code), DT.STD_STAT).real()
    syst = sm(block, common.LhaID(code), d_type=DT.STD_SYST).real()
    combined = sm(block=block, id=common.LhaID(code), d_type=DT.STD_COMBINED)
    assert combined.real() == pytest.approx(math.hypot(stat, syst))
    assert combined.imag() == 0.0


def test_provider_type_and_repr(database):
    assert repr(core.ParameterProvider(PT.SM)) == "<ParameterProvider type=0>"
    assert core.ParameterProvider(PT.SM).get_type() == PT.SM
    untyped = core.ParameterProvider()
    for call in (lambda: repr(untyped), untyped.get_type):
        with pytest.raises(RuntimeError, match="^ParameterProvider has no type.$"):
            call()
    with pytest.raises(RuntimeError, match="^Please specify a parameter type for the ParameterProvider.$"):
        untyped("SMINPUTS", common.LhaID(3))
    # The ParamId overloads read in the id's own type.
    assert untyped(pid("SMINPUTS", 3)).real() == ALPHA_S_MZ
    assert untyped.exists(pid("SMINPUTS", 3))


def test_typed_provider_reads_an_id_in_the_ids_own_type(database, capfd):
    # SMINPUTS exists only among the SM parameters: a FLAVOR provider finds it
    # through an SM id, with a warning, but not by block and entry.
    flavour = core.ParameterProvider(PT.FLAVOR)
    capfd.readouterr()
    assert flavour(pid("SMINPUTS", 3)).real() == ALPHA_S_MZ
    assert "[WARN] LogicError This ParameterProvider already has a type." in capfd.readouterr().out
    assert flavour.exists(pid("SMINPUTS", 3))
    assert not flavour.exists("SMINPUTS", common.LhaID(3))
    assert core.ParameterProvider(PT.SM)("SMINPUTS", common.LhaID(3)).real() == ALPHA_S_MZ
    assert "already has a type" not in capfd.readouterr().out


def test_provider_of_a_type_the_database_does_not_hold(database):
    # An SM run holds no BSM parameters.
    with pytest.raises(IndexError, match="^Parameter type undefined: BSM$"):
        core.ParameterProvider(PT.BSM)


def test_provider_exists_and_untyped_ids(sm):
    assert sm.exists("SMINPUTS", common.LhaID(3))
    assert sm.exists(block="MASS", id=common.LhaID(24))
    assert not sm.exists("SMINPUTS", common.LhaID(99))
    untyped = common.ParamId(common.BlockName("SMINPUTS"), common.LhaID(3))
    for call in (sm.exists, sm.get_parameter, sm):
        with pytest.raises(RuntimeError):
            call(untyped)


def test_parameter_from_the_database_is_shared(sm, restore_value):
    ident = pid("MASS", 25)
    restore_value(ident)
    entry = sm.get_parameter(ident)
    assert type(entry) is core.Parameter
    entry.set_expected(S(125.0))
    assert sm(ident).real() == 125.0
    assert core.ParameterProvider(PT.SM).get_parameter(ident).get_val().real() == 125.0


def test_entry_of_a_dependent_block_follows_its_sources(sm):
    mt_mt = sm.get_parameter(pid("QCD", 6))
    # One-loop pole-to-MSbar relation with alpha_s(m_t) about 0.108; the
    # two- and three-loop terms lower m_t(m_t) further by about 1.5 %.
    one_loop = MT_POLE / (1 + 4 * 0.108 / (3 * math.pi))
    assert 0.97 * one_loop < mt_mt.get_val().real() < one_loop


# ----------------------------------------------------------------- mutators

def test_setter_and_shifter(sm, restore_value):
    ident = pid("SMINPUTS", 4)
    restore_value(ident)
    core.ParameterSetter().mutate(ident, S(91.0))
    assert sm(ident).real() == 91.0
    core.ParameterShifter().mutate(pid=ident, value=S(0.25))
    assert sm(ident).real() == 91.25


def test_shifter_counts_a_shiftable_entry_shift_once(sm, restore_value):
    # M_W = 80.3692 with its own shift 1 switched on reads 81.3692; moving the
    # central value by 0.5 must read 80.3692 + 0.5 + 1.
    ident = pid("MASS", 24)
    restore_value(ident)
    entry = sm.get_parameter(ident)
    core.ParameterShifter().change_mode(ident, core.ParameterMode.SHIFTABLE)
    try:
        entry.set_shift(S(1.0))
        assert sm(ident).real() == pytest.approx(M_W + 1.0, rel=1e-15)
        core.ParameterShifter().mutate(ident, S(0.5))
        assert sm(ident).real() == pytest.approx(M_W + 1.5, rel=1e-15)
        entry.set_shift(S(0.0))
    finally:
        core.ParameterShifter().change_mode(ident, core.ParameterMode.FIXED)
    assert sm(ident).real() == pytest.approx(M_W + 0.5, rel=1e-15)


def test_dependent_value_follows_a_set_source(sm, restore_value):
    restore_value(pid("SMINPUTS", 6))
    before = sm(pid("QCD", 6)).real()
    core.ParameterSetter().mutate(pid("SMINPUTS", 6), S(MT_POLE + 1.0))
    after = sm(pid("QCD", 6)).real()
    # dm(m)/dM is close to 1 (the ratio m(m)/M changes only through alpha_s(m)).
    assert after - before == pytest.approx(1.0, abs=0.1)


@pytest.mark.parametrize("mutator", [core.ParameterSetter, core.ParameterShifter])
def test_mutators_refuse_incomplete_ids(database, mutator):
    incomplete = common.ParamId(common.BlockName("SMINPUTS"), common.LhaID(3))
    message = "^Use of incomplete ParamId to mutate parameter. Please specify a ParameterType.$"
    with pytest.raises(RuntimeError, match=message):
        mutator().mutate(incomplete, S(1.0))
    with pytest.raises(RuntimeError, match=message):
        mutator().change_mode(incomplete, core.ParameterMode.SHIFTABLE)
    with pytest.raises(TypeError):
        mutator().mutate(pid("SMINPUTS", 3), 0.1)


@pytest.mark.parametrize("mutator", [core.ParameterSetter, core.ParameterShifter])
def test_change_mode_through_the_ports(sm, mutator):
    ident = pid("SMINPUTS", 3)
    entry = sm.get_parameter(ident)
    with pytest.raises(RuntimeError, match="^Cannot change the value of immutable parameter SMINPUTS 3"):
        entry.set_shift(S(0.001))
    mutator().change_mode(pid=ident, mode=core.ParameterMode.SHIFTABLE)
    try:
        entry.set_shift(S(0.001))
        assert sm(ident).real() == pytest.approx(ALPHA_S_MZ + 0.001, rel=1e-12)
        entry.set_shift(S(0.0))
    finally:
        mutator().change_mode(ident, core.ParameterMode.FIXED)
    assert sm(ident).real() == ALPHA_S_MZ


# ----------------------------------------------------------------- blocks

def test_block_provider(database, capfd):
    blocks = core.BlockProvider()
    assert blocks.exists("SMINPUTS", PT.SM)
    assert blocks.exists(blockname="MASS", type=PT.SM)
    assert not blocks.exists("NOSUCHBLOCK", PT.SM)
    content = blocks.get_block(PT.SM, "SMINPUTS")
    assert content[common.LhaID(3)].real() == ALPHA_S_MZ
    assert list(content) == sorted(content)
    names = blocks.get_all_blocks(PT.SM)
    assert isinstance(names, set) and {"SMINPUTS", "MASS", "QCD"} <= names
    capfd.readouterr()
    blocks.log_block(PT.SM, "SMINPUTS")
    shown = capfd.readouterr().out
    # The card's SMINPUTS entries, one line each: "\t<id>: (<re>,<im>)".
    assert shown.startswith("Block SMINPUTS")
    for line in ("\t3: (0.118,0)", "\t4: (91.188,0)", "\t5: (4.183,0)", "\t6: (172.57,0)"):
        assert line + "\n" in shown, shown
    blocks.log_all_blocks(PT.SM)
    logged = capfd.readouterr().out
    # One INFO line opening the listing of every SM block, the card's values in it.
    assert re.match(r"\[\d{4}-\d{2}-\d{2}_\d{2}\] \[INFO\] ", logged), logged[:200]
    for block in ("SMINPUTS", "MASS", "QCD"):
        assert re.search(r"(^|\[INFO\] )Block (\S+/)?" + block + r"(/\S+)?:$", logged, re.M), block
    assert "\t24: (80.3692,0)\n" in logged and "\t3: (0.118,0)\n" in logged


def test_dependent_block_information(database):
    info = core.DependantBlockInfoProvider()
    assert info.is_dependent_block(PT.SM, "QCD")
    assert not info.is_dependent_block(type=PT.SM, block_name="SMINPUTS")
    assert "SMINPUTS" in info.get_source_blocks(PT.SM, "QCD")
    assert "QCD" in info.get_dependent_blocks(PT.SM, "SMINPUTS")
    assert set(info.get_source_blocks(PT.SM, "QCD")) <= set(info.get_all_source_blocks(PT.SM, "QCD"))
    assert "QCD" in info.get_all_dependent_blocks(PT.SM, "SMINPUTS")


def test_pruner_keeps_a_detached_block_constant(sm, restore_value):
    pruner = core.DependencyPruner()
    restore_value(pid("SMINPUTS", 6))
    before = sm(pid("QCD", 6)).real()
    pruner.detach_block(PT.SM, "QCD")
    try:
        core.ParameterSetter().mutate(pid("SMINPUTS", 6), S(MT_POLE + 2.0))
        assert sm(pid("QCD", 6)).real() == before
    finally:
        pruner.reattach_block(type=PT.SM, block_name="QCD")
    assert sm(pid("QCD", 6)).real() > before + 1.0


def test_freezer_holds_a_dependent_block(sm, restore_value):
    restore_value(pid("SMINPUTS", 6))
    before = sm(pid("QCD", 6)).real()
    core.Freezer.freeze_block(PT.SM, "QCD")
    try:
        core.ParameterSetter().mutate(pid("SMINPUTS", 6), S(MT_POLE + 2.0))
        assert sm(pid("QCD", 6)).real() == before
    finally:
        core.Freezer.unfreeze_block(p_type=PT.SM, block_name="QCD")
    assert sm(pid("QCD", 6)).real() > before + 1.0


def test_entry_level_calls_leave_entries_of_a_dependent_block_computed(sm, restore_value):
    # Entries of a dependent block are computed by the block: freezing or
    # detaching one of them alone does not stop the block's recomputation.
    restore_value(pid("SMINPUTS", 6))
    before = sm(pid("QCD", 6)).real()
    core.Freezer.freeze_param(pid("QCD", 6))
    core.DependencyPruner().detach_parameter(PT.SM, "QCD", common.LhaID(6))
    try:
        core.ParameterSetter().mutate(pid("SMINPUTS", 6), S(MT_POLE + 2.0))
        assert sm(pid("QCD", 6)).real() > before + 1.0
    finally:
        core.DependencyPruner().reattach_parameter(PT.SM, "QCD", id=common.LhaID(6))
        core.Freezer.unfreeze_param(pid=pid("QCD", 6))
    with pytest.raises(RuntimeError):
        core.Freezer.freeze_param(common.ParamId(common.BlockName("QCD"), common.LhaID(6)))


# ----------------------------------------------------------------- couplings

def test_running_couplings_and_masses_of_the_shipped_inputs(database):
    qcd = core.QCDProvider()
    MS, POLE = common.MassType.MSBAR, common.MassType.POLE
    # Lambda_5 is solved exactly: the coupling at M_Z gives its input back.
    assert qcd.compute_alphas(common.AlphasConfig(M_Z, MS, POLE)) == pytest.approx(ALPHA_S_MZ, rel=1e-14)
    # The shipped inputs run with the three-loop expansion, every Lambda
    # matched exactly, evaluated separately in mpmath at 40 digits.
    assert qcd.compute_alphas(alpha_config=common.AlphasConfig(MB_MB, MS, POLE)) == pytest.approx(
        0.22397098567426140935, rel=1e-12)
    assert qcd.compute_mass(mass_config=common.MassConfig(5, M_Z, MS, POLE)) == pytest.approx(
        2.8703212250030149785, rel=1e-12)
    assert qcd.compute_mass(mass_config=common.MassConfig(4, MB_MB, MS, POLE)) == pytest.approx(
        0.93061951263426204491, rel=1e-12)
    with pytest.raises(TypeError):
        qcd.compute_alphas(M_Z)


def measurement_keys():
    """The six argument forms of a correlation lookup, each pairing a key with itself."""
    obs = common.ObservableMapper.to_id(common.Observables.BR_BS_MUMU)
    binned = common.BinnedObservableId(obs, (0.0, 0.0))
    measurement = common.ExperimentObs("LHCb", binned)
    return [
        (pid("SMINPUTS", 3), pid("SMINPUTS", 3)),
        (measurement, common.ExperimentObs("LHCb", common.BinnedObservableId(obs))),
        ("LHCb", common.Observables.BR_BS_MUMU, common.Observables.BR_BS_MUMU),
        ("LHCb", obs, common.ObservableMapper.id_of("br_bs__mu_mu")),
        ("LHCb", binned, binned),
        ("LHCb", binned, "LHCb", binned),
    ]


@pytest.mark.parametrize("form", range(6))
def test_a_key_is_fully_correlated_with_itself(database, form):
    corr = core.CorrelationProvider()
    args = measurement_keys()[form]
    for kind in (CT.STAT, CT.SYST, CT.COMBINED):
        assert corr(*args, kind) == 1.0
        assert corr.exists(*args, type=kind)


def test_pairs_the_tables_do_not_hold_are_uncorrelated(database):
    # The shipped default correlation tables are empty.
    corr = core.CorrelationProvider()
    a, b = pid("SMINPUTS", 3), pid("MASS", 24)
    for kind in (CT.STAT, CT.SYST, CT.COMBINED):
        assert corr(pid_1=a, pid_2=b, type=kind) == 0.0
        assert not corr.exists(a, b, kind)
    binned = common.BinnedObservableId(common.ObservableMapper.to_id(common.Observables.BR_BS_MUMU))
    assert corr("LHCb", binned, "CMS", binned, CT.STAT) == 0.0
    with pytest.raises(TypeError):
        corr(a, a, 2)


# ----------------------------------------------------------------- adapters

def test_api_adapter(database):
    api = core.APIAdapter()
    assert api.check_flag(core.ExternalFlag.HAS_WILSON_INPUT) is False
    lha = api.get_path(core.APIPath.LHA_PATH)
    assert isinstance(lha, core.Path) and pathlib.Path(str(lha)).resolve() == SM_CARD.resolve()
    sm_blocks = api.get_blocks_list()
    assert sm_blocks == api.get_blocks_list(param_type=PT.SM)
    assert common.BlockName("SMINPUTS") in sm_blocks
    assert sm_blocks <= api.get_all_blocks()
    infos = api.get_block_infos(common.BlockName("SMINPUTS"))
    assert infos[common.LhaID(3)].real() == ALPHA_S_MZ
    assert PT.SM in api.get_type_of_block(common.BlockName("SMINPUTS"))
    with pytest.raises(TypeError):
        api.get_block_infos("SMINPUTS")


def test_marty_adapter_without_a_marty_model(database):
    marty = core.MartyAdapter()
    message = r"^MARTY model name is not defined in TolvarinConfig::mty_model_name\.$"
    with pytest.raises(RuntimeError, match=message):
        marty.get_marty_model_name()
    with pytest.raises(RuntimeError, match=message):
        repr(marty)
    assert marty.get_optional_path(core.MartyPath.BSM_MAPPING_FILE) is None
    # The library's internal flags have no Python type: nothing converts.
    with pytest.raises(TypeError):
        marty.check_flag(0)
    assert core.TEMPLATE_DIR is core.MartyPath.TEMPLATE_DIR and int(core.TEMPLATE_DIR) == 2
    assert int(core.APIPath.TEMPLATE_DIR) == 15


# ----------------------------------------------------------------- export

def test_writer_names_and_refusals(database, tmp_path):
    assert core.FileWriter is core.DatabaseWriter
    writer = core.DatabaseWriter()
    with pytest.raises(ValueError, match="^FileWriter: block_names must not be empty"):
        writer.write_blocks(str(tmp_path / "a.yaml"), [])
    with pytest.raises(ValueError, match="^FileWriter: parameter_ids must not be empty"):
        writer.write_parameters(str(tmp_path / "a.yaml"), [])
    with pytest.raises(TypeError):
        writer.write_blocks(str(tmp_path / "a.yaml"), "MASS")
    with pytest.raises(Exception, match="^FileWriter: unsupported output extension '"):
        writer.write(str(tmp_path / "a.txt"))
    with pytest.raises(Exception, match="^FileWriter: requested block '"):
        writer.write_blocks(str(tmp_path / "a.yaml"), ["NOSUCHBLOCK"])
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("suffix", [".json", ".yaml", ".yml", ".lha", ".slha", ".flha"])
def test_writer_formats(database, tmp_path, suffix):
    writer = core.DatabaseWriter()
    whole = tmp_path / ("whole" + suffix)
    writer.write(destination=str(whole))
    blocks = tmp_path / ("blocks" + suffix)
    writer.write_blocks(str(blocks), ("MASS", "SMINPUTS"))
    params = tmp_path / ("params" + suffix)
    writer.write_parameters(str(params), parameter_ids=[pid("SMINPUTS", 3)])
    for path in (whole, blocks, params):
        assert "SMINPUTS" in path.read_text()
    assert "MASS" not in params.read_text()
