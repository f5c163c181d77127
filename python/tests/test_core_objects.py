"""pytolvarin.core objects that need no initialised database: the module
enumerations, Path, TolvarinConfig, free-standing parameters and dependent
parameters with Python formulas, and the QCD constants.

Expected numbers are the values the interface documents (the enumerator
values, the QCD group constants C_F = 4/3, C_A = N_c = 3) or arithmetic done
here on the inputs a test chose."""
import gc
import math
import threading
import types
import weakref

import pytest

import pytolvarin

core = pytolvarin.core
common = pytolvarin.common
S = pytolvarin.math.scalar_t
PT = common.ParameterType


def pid(block, code, type_=PT.SM):
    return common.ParamId(type_, common.BlockName(block), common.LhaID(code))


def param(block, code, value, stat=0.0, syst=0.0):
    return core.Parameter(pid(block, code), S(value), S(stat), S(syst))


# ----------------------------------------------------------------- enumerations

ENUMS = [
    (core.ExternalFlag, [("IS_LHA_SPECTRUM", 0), ("HAS_WILSON_INPUT", 1), ("HAS_TH_OBSERVABLE_INPUT", 2),
                         ("TOL_AS_SM_MARTY", 3)]),
    (core.APIPath, [("LHA_PATH", 0), ("ASSETS_ROOT", 1), ("DEFAULT_PARAM_VALUES", 2), ("DEFAULT_OBS_VALUES", 3),
                    ("DEFAULT_PARAM_CORR", 4), ("DEFAULT_OBS_CORR", 5), ("DEFAULT_NUISANCES", 6),
                    ("USER_SM_PARAMS", 7), ("USER_FLAVOR_PARAMS", 8), ("USER_DECAY_PARAMS", 9),
                    ("USER_OBS_VALUES", 10), ("USER_PARAM_CORR", 11), ("USER_OBS_CORR", 12),
                    ("USER_NUISANCES", 13), ("PARAM_MAPPING_DIR", 14), ("TEMPLATE_DIR", 15),
                    ("SPECTRUM_DIR", 16), ("MARTY_TEMP_DIR", 17)]),
    (core.ParameterMode, [("FIXED", 0), ("SHIFTABLE", 1)]),
]


@pytest.mark.parametrize("enum, members", ENUMS, ids=lambda e: getattr(e, "__name__", ""))
def test_module_enumerations_members_and_values(enum, members):
    assert [(name, int(value)) for name, value in enum.__members__.items()] == members
    for name, value in members:
        assert getattr(enum, name).__index__() == value


def test_enumerations_are_not_integers():
    assert core.ParameterMode.FIXED != 0
    assert core.ExternalFlag.IS_LHA_SPECTRUM != core.APIPath.LHA_PATH
    with pytest.raises(TypeError):
        core.Parameter().set_mode(1)


def test_members_exported_into_the_submodule_later_enumeration_wins():
    assert core.IS_LHA_SPECTRUM is core.ExternalFlag.IS_LHA_SPECTRUM
    assert core.SHIFTABLE is core.ParameterMode.SHIFTABLE
    assert int(core.APIPath.MARTY_TEMP_DIR) == 17
    assert core.USER_SM_PARAMS is core.APIPath.USER_SM_PARAMS


# ----------------------------------------------------------------- Path and config

def test_path_from_str_and_back():
    p = core.Path("/tmp/a b/ü.slha")
    assert str(p) == "/tmp/a b/ü.slha"
    with pytest.raises(TypeError):
        core.Path(3)


def test_config_defaults():
    config = core.TolvarinConfig()
    assert config.flags == {flag: False for flag in core.ExternalFlag.__members__.values()}
    assert config.model == common.Model.SM
    assert config.mty_model_name is None
    assert config.mty_model_path is None
    assert config.mty_bsm_mapping_path is None
    with pytest.raises(TypeError):
        core.TolvarinConfig(common.Model.SM)


def test_config_flags_read_as_copy_and_assigned_whole():
    config = core.TolvarinConfig()
    read = config.flags
    read[core.ExternalFlag.HAS_WILSON_INPUT] = True
    assert config.flags[core.ExternalFlag.HAS_WILSON_INPUT] is False
    config.flags = {core.ExternalFlag.IS_LHA_SPECTRUM: True}
    assert config.flags == {core.ExternalFlag.IS_LHA_SPECTRUM: True}
    with pytest.raises(TypeError):
        config.flags = {0: True}


def test_config_optional_paths_take_str_and_none():
    config = core.TolvarinConfig()
    config.mty_model_path = "/models/thdm.json"
    assert isinstance(config.mty_model_path, core.Path)
    assert str(config.mty_model_path) == "/models/thdm.json"
    config.mty_bsm_mapping_path = core.Path("map.json")
    assert str(config.mty_bsm_mapping_path) == "map.json"
    config.mty_model_name = "THDM"
    assert config.mty_model_name == "THDM"
    config.mty_model_path = None
    assert config.mty_model_path is None


def test_config_fields_read_are_copies_that_outlive_the_config():
    # A Path read from a config must stay valid after the field is cleared
    # and the config itself is gone.
    config = core.TolvarinConfig()
    config.mty_model_path = "/kept/after/clear"
    config.model = common.Model.THDM
    path, model = config.mty_model_path, config.model
    config.mty_model_path = None
    config.model = common.Model.SM
    del config
    gc.collect()
    assert str(path) == "/kept/after/clear"
    assert model == common.Model.THDM


# ----------------------------------------------------------------- Parameter

def test_default_parameter():
    p = core.Parameter()
    assert p.get_id() == pid("NullBlock", 0)
    assert p.get_id().type == PT.SM
    assert (p.get_val().real(), p.get_val().imag()) == (0.0, 0.0)
    stat, syst = p.get_std()
    assert (stat.real(), syst.real()) == (0.0, 0.0)
    assert p.get_scale() == -1.0
    assert p.get_bin() == (-1.0, -1.0)
    with pytest.raises(RuntimeError, match="^Cannot change the value of immutable parameter NullBlock"):
        p.set_shift(S(1.0))


def test_parameter_values_errors_and_combined_error():
    # 3-4-5 triangle: the combined error is the hypotenuse of the two.
    p = core.Parameter(id=pid("MASS", 5), mean=S(1.0), std_stat=S(3.0), std_syst=S(4.0))
    assert p.get_val().real() == 1.0
    stat, syst = p.get_std()
    assert (stat.real(), syst.real()) == (3.0, 4.0)
    combined = p.get_combined_std()
    assert (combined.real(), combined.imag()) == (5.0, 0.0)
    p.set_std(S(0.5), S(1.2))
    assert p.get_combined_std().real() == pytest.approx(1.3)


@pytest.mark.parametrize("args", [
    (),  # the default form is the only one without arguments
    (pid("MASS", 5), S(1.0), S(0.0)),
    (pid("MASS", 5), 1.0, 0.0, 0.0),  # no implicit conversion to scalar_t
    (None, S(1.0), S(0.0), S(0.0)),
])
def test_parameter_constructor_refusals(args):
    if not args:
        core.Parameter(*args)
        return
    with pytest.raises(TypeError):
        core.Parameter(*args)


def test_shift_only_in_shiftable_mode():
    p = param("MASS", 5, 4.18)
    p.set_mode(core.ParameterMode.SHIFTABLE)
    p.set_shift(S(0.02))
    assert p.get_val().real() == pytest.approx(4.20)
    p.set_mode(core.ParameterMode.FIXED)
    assert p.get_val().real() == pytest.approx(4.18)
    with pytest.raises(RuntimeError, match="immutable parameter MASS 5"):
        p.set_shift(S(1.0))


@pytest.mark.parametrize("method, args", [
    ("set_expected", ()), ("set_expected", (S(1.0), S(2.0))), ("set_expected", (1.0,)),
    ("set_shift", ()), ("set_std", (S(1.0),)), ("set_std", (S(1.0), S(1.0), S(1.0))),
    ("set_bin", ((1.0, 2.0, 3.0),)), ("set_scale", ("4.2",)), ("set_id", (common.LhaID(3),)),
])
def test_parameter_setter_arity_and_types(method, args):
    with pytest.raises(TypeError):
        getattr(core.Parameter(), method)(*args)


def test_parameter_setters():
    p = core.Parameter()
    p.set_scale(4.2)
    p.set_bin([1.1, 6.0])
    p.set_id(pid("MASS", 6))
    p.set_owner(PT.BSM)
    p.set_expected(S(2.0, 0.5))
    assert p.get_scale() == 4.2
    assert p.get_bin() == (1.1, 6.0)
    assert p.get_id() == pid("MASS", 6, PT.BSM)
    assert (p.get_val().real(), p.get_val().imag()) == (2.0, 0.5)


def test_get_id_is_a_copy():
    p = param("MASS", 5, 1.0)
    ident = p.get_id()
    ident.type = PT.BSM
    assert p.get_id().type == PT.SM


# ----------------------------------------------------------------- DependentParameter

class Sum:
    """Recalculation that stores the sum of its sources and counts calls."""

    def __init__(self, *ids):
        self.ids = ids
        self.calls = 0

    def __call__(self, src, target):
        self.calls += 1
        total = S(0.0)
        for ident in self.ids:
            total = total + src.get_val(ident)
        target.set_expected(total)


def make_sum(mapping_type=dict):
    a, b = param("A", 1, 1.5), param("B", 2, 2.25)
    formula = Sum(a.get_id(), b.get_id())
    sources = mapping_type({a.get_id(): a, b.get_id(): b})
    dep = core.DependentParameter(pid("SUM", 1), sources, formula)
    dep.init()
    return dep, a, b, formula


@pytest.mark.parametrize("mapping_type", [dict, types.MappingProxyType], ids=["dict", "read-only mapping"])
def test_dependent_recomputes_when_a_source_changes(mapping_type):
    dep, a, b, formula = make_sum(mapping_type)
    assert isinstance(dep, core.Parameter)
    assert dep.get_val().real() == 3.75
    assert dep.get_val().real() == 3.75
    assert formula.calls == 1
    a.set_expected(S(10.0))
    assert dep.get_val().real() == 12.25
    assert formula.calls == 2
    assert dep.dependsOn(a.get_id()) and not dep.dependsOn(pid("C", 3))


def test_dependent_source_map_refusals():
    a = param("A", 1, 1.0)
    with pytest.raises(TypeError):
        core.DependentParameter(pid("D", 1), [(a.get_id(), a)], Sum())
    with pytest.raises(TypeError):
        core.DependentParameter(pid("D", 1), {a.get_id(): 1.0}, Sum())
    with pytest.raises(TypeError):
        core.DependentParameter(pid("D", 1), {"A": a}, Sum())
    with pytest.raises(TypeError):
        core.DependentParameter(pid("D", 1), {a.get_id(): a}, "not callable")


def test_dependent_source_map_is_taken_at_construction():
    a, c = param("A", 1, 1.0), param("C", 3, 5.0)
    sources = {a.get_id(): a}
    dep = core.DependentParameter(pid("D", 1), sources, Sum(a.get_id()))
    sources[c.get_id()] = c
    assert not dep.dependsOn(c.get_id())
    dep.init()
    assert dep.get_val().real() == 1.0


def test_dependent_without_init_does_not_follow_sources():
    a = param("A", 1, 1.0)
    dep = core.DependentParameter(pid("D", 1), {a.get_id(): a}, Sum(a.get_id()))
    assert dep.get_val().real() == 1.0
    a.set_expected(S(7.0))
    assert dep.get_val().real() == 1.0
    dep.init()
    a.set_expected(S(8.0))
    assert dep.get_val().real() == 8.0


def test_freeze_holds_back_updates_until_unfreeze():
    dep, a, _, formula = make_sum()
    dep.get_val()
    dep.freeze()
    a.set_expected(S(0.0))
    assert dep.get_val().real() == 3.75
    dep.update()
    assert dep.get_val().real() == 3.75
    assert formula.calls == 1
    dep.unfreeze()
    assert dep.get_val().real() == 2.25
    assert formula.calls == 2


def test_update_forces_a_recomputation():
    dep, _, _, formula = make_sum()
    dep.get_val()
    dep.update()
    dep.get_val()
    assert formula.calls == 2


class FormulaError(Exception):
    pass


def test_exception_in_formula_reaches_the_reader_unchanged_and_entry_stays_stale():
    a = param("A", 1, 1.0)
    state = {"fail": True}

    def formula(src, target):
        if state["fail"]:
            raise FormulaError("bad input")
        target.set_expected(src.get_val(a.get_id()))

    dep = core.DependentParameter(pid("D", 1), {a.get_id(): a}, formula)
    dep.init()
    with pytest.raises(FormulaError, match="bad input"):
        dep.get_val()
    state["fail"] = False
    assert dep.get_val().real() == 1.0


def test_formula_reading_an_undeclared_source_fails_with_the_view_listing():
    a = param("A", 1, 1.0)

    def formula(src, target):
        target.set_expected(src.get_val(pid("MISSING", 9)))

    dep = core.DependentParameter(pid("D", 1), {a.get_id(): a}, formula)
    with pytest.raises(ValueError, match=r"^Missing source Parameter 'SM::MISSING::9'.*Available: \[SM::A::1\]"):
        dep.get_val()


def test_view_kept_after_the_call_outlives_the_dependent():
    # The script keeps the view; the dependent and every other reference to
    # it and its sources then go away. The kept view must still read.
    kept = []
    a_id = pid("A", 1)

    def formula(src, target):
        kept.append(src)
        target.set_expected(src.get_val(a_id))

    a = param("A", 1, 4.0)
    dep = core.DependentParameter(pid("D", 1), {a_id: a}, formula)
    dep.init()
    assert dep.get_val().real() == 4.0
    a.set_expected(S(6.0))
    assert dep.get_val().real() == 6.0
    tracker = weakref.ref(dep)
    del dep, a
    gc.collect()
    assert tracker() is None
    for view in kept:
        assert view.has(a_id) and view.size() == 1
        assert view.get_val(a_id).real() == 6.0
        with pytest.raises(ValueError, match=r"^Missing source Parameter 'SM::B::2' in \S+\. Available: \[SM::A::1\]\.$"):
            view.get_val(pid("B", 2))


def test_target_kept_after_the_call_is_the_dependent_itself():
    kept = []

    def formula(src, target):
        kept.append(target)
        target.set_expected(S(1.0))

    dep = core.DependentParameter(pid("D", 1), {}, formula)
    dep.get_val()
    assert kept[0] is dep
    del dep
    gc.collect()
    assert kept[0].get_val().real() == 1.0


def test_formula_runs_on_the_thread_that_reads():
    seen = []
    a = param("A", 1, 2.0)

    def formula(src, target):
        seen.append(threading.get_ident())
        target.set_expected(src.get_val(a.get_id()) * S(2.0))

    dep = core.DependentParameter(pid("D", 1), {a.get_id(): a}, formula)
    results = []
    worker = threading.Thread(target=lambda: results.append(dep.get_val().real()))
    worker.start()
    worker.join()
    assert results == [4.0]
    assert seen == [worker.ident]


def test_dependents_chain():
    a = param("A", 1, 3.0)
    first = core.DependentParameter(pid("D", 1), {a.get_id(): a}, Sum(a.get_id()))
    first.init()
    second = core.DependentParameter(pid("D", 2), {first.get_id(): first}, Sum(first.get_id(), first.get_id()))
    second.init()
    assert second.get_val().real() == 6.0
    a.set_expected(S(5.0))
    assert second.get_val().real() == 10.0


# ----------------------------------------------------------------- QCD constants

def test_qcd_constants_on_the_class():
    C = core.QCDConstants
    assert C.Nc == 3 and isinstance(C.Nc, int)
    assert C.C_F == pytest.approx(4.0 / 3.0)
    assert C.C_A == 3.0


def test_qcd_beta_and_gamma_tables():
    # beta0 = 11 - 2 nf / 3, beta1 = 51 - 19 nf / 3 (one-loop and two-loop
    # coefficients of the QCD beta function); gamma0 = 2, gamma1 = 101/12 - 5 nf / 18
    # for the quark mass anomalous dimension (four-decimal table).
    beta, gamma = core.QCDConstants.beta, core.QCDConstants.gamma
    assert len(beta) == 6 and all(len(row) == 3 for row in beta)
    assert len(gamma) == 6 and all(len(row) == 3 for row in gamma)
    for nf in range(1, 7):
        assert beta[nf - 1][0] == pytest.approx(11 - 2 * nf / 3)
        assert beta[nf - 1][1] == pytest.approx(51 - 19 * nf / 3)
        assert gamma[nf - 1][0] == 2.0
        assert gamma[nf - 1][1] == pytest.approx(101 / 12 - 5 * nf / 18, abs=1e-4)
    beta[0][0] = 0.0
    assert core.QCDConstants.beta[0][0] == pytest.approx(31 / 3)


def test_constants_record_from_the_provider_is_the_library_record():
    constants = core.QCDProvider().get_constants()
    assert isinstance(constants, core.QCDConstants)
    assert constants.C_A == 3.0 and constants.Nc == 3
    assert constants.beta == core.QCDConstants.beta


def test_qed_provider_has_no_running():
    message = "^EWHelper::alpha_em running is not implemented; use the precomputed EW block values$"
    for scale in (91.1876, 4.18):
        config = common.AlphasConfig(scale, common.MassType.POLE, common.MassType.POLE)
        with pytest.raises(RuntimeError, match=message):
            core.QEDProvider().compute_alphaem(alpha_config=config)


@pytest.mark.parametrize("cls", ["Freezer", "QCDConstants"])
def test_static_only_classes_cannot_be_instantiated(cls):
    with pytest.raises(TypeError):
        getattr(core, cls)()


def test_correlation_type_is_nested_and_not_exported():
    CT = core.CorrelationProvider.CorrelationType
    assert [(name, int(v)) for name, v in CT.__members__.items()] == [("STAT", 0), ("SYST", 1), ("COMBINED", 2)]
    for name in CT.__members__:
        assert not hasattr(core, name)
    with pytest.raises(TypeError):
        core.CorrelationProvider()(pid("A", 1), pid("A", 1), 2)


def test_empty_memento_refuses_every_position():
    memento = core.DBMemento()
    assert memento.stack_size() == 0
    with pytest.raises(IndexError, match=r"^Please specify an existing snapshot \(only 0 stored, asked 1"):
        memento.print_snapshot_content()
    for steps in (0, 1, 2):
        with pytest.raises(IndexError, match=f"^Cannot restore {steps} snapshots back with 0 stored"):
            memento.restore(steps)
    with pytest.raises(TypeError):
        memento.restore(-1)
    with pytest.raises(TypeError):
        memento.takeSnapshot(None)
    assert memento.stack_size() == 0


# ----------------------------------------------------------------- layout

CORE_ORDER = ["Path", "ExternalFlag", "APIPath", "ParameterMode", "Parameter", "DependentParameter",
              "TolvarinConfig", "TolvarinMaster", "ParameterShifter", "ParameterSetter", "ParameterProvider",
              "BlockProvider", "DatabaseWriter", "CorrelationProvider", "DependantBlockInfoProvider",
              "DependencyPruner", "QCDConstants", "QCDProvider", "QEDProvider", "APIAdapter", "Freezer",
              "DBMemento", "MartyPath", "MartyAdapter"]


def test_classes_registered_in_order():
    classes = [name for name, value in vars(core).items() if isinstance(value, type) and value.__name__ == name]
    assert [name for name in classes if name in CORE_ORDER] == CORE_ORDER
    assert core.FileWriter is core.DatabaseWriter
    assert core.DependentParameter.__mro__[1] is core.Parameter


@pytest.mark.parametrize("owner, method, text", [
    ("TolvarinMaster", "pre_init_add_block",
     "Register an additional LHA block prototype before initialization.\n\n    The block is added to the LHA parser"),
    ("TolvarinMaster", "pre_init_set_paths",
     "    LHA_PATH is intentionally not accepted here because the active LHA file is\n    provided through init()"),
    ("TolvarinMaster", "pre_init_set_marty_cache_dir",
     "Set the writable MARTY generated-code/cache directory before initialization."),
    ("BlockProvider", "get_all_blocks", "Return the names of all blocks for the given parameter type."),
    ("DatabaseWriter", "write_blocks", "    block_names: Block names or aliases to export."),
    ("DatabaseWriter", None, "Supported suffixes\nare .json, .yaml, .yml, .lha, .slha and .flha."),
    ("DependantBlockInfoProvider", "get_all_dependent_blocks",
     "Return all transitive downstream blocks depending on the requested block."),
    ("DependencyPruner", None, "Adapter used to detach and reattach dependency links in the parameter graph."),
    ("DependencyPruner", "detach_parameter", "    id: LHA identifier of the dependent parameter."),
    ("TolvarinConfig", "mty_model_name", "It selects the model class in mty_model_path"),
    ("TolvarinConfig", "mty_model_path", "A relative path is taken from the working directory of init()"),
    ("TolvarinConfig", "mty_bsm_mapping_path", "A name of the Standard-Model\n    mapping may not be repeated."),
])
def test_docstrings(owner, method, text):
    target = getattr(core, owner)
    if method:
        target = getattr(target, method)
    assert text in target.__doc__


def test_memento_argument_names_and_defaults():
    memento = core.DBMemento()
    for call in (lambda: memento.restore(n_steps=1), lambda: memento.print_snapshot_content(n=1),
                 memento.restore, memento.print_snapshot_content):
        with pytest.raises(IndexError, match="1"):
            call()
    with pytest.raises(TypeError):
        memento.takeSnapshot(blocks=1)
