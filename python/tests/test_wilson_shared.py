"""Several facades in one script share the Wilson blocks their builds compose:
destroying one, a request that fails, a build on another thread or a switch
of the card must leave the others reading what they read, or fail loudly.

Each case runs in a fresh interpreter on the shipped SM card; `cfg` builds a
WilsonBuildConfig as a script does."""
import json
import pathlib
import textwrap

import pytest

SM_CARD = pathlib.Path(__file__).resolve().parents[2] / "assets" / "input_files" / "sm.slha"

PRELUDE = textwrap.dedent("""\
    import gc, json, math, pathlib, threading
    import pytolvarin
    common, core = pytolvarin.common, pytolvarin.core
    observable = pytolvarin.observable
    W = pytolvarin.wilson.wilson_interface
    QO, CT, WB, WG, WC, O = (common.QCDOrder, common.ContributionType, common.WilsonBasis, common.WGroup,
                             common.WCoef, common.Observables)
    SM_CARD = @SM_CARD@
    M_W = 80.3692  # GeV, MASS 24 of the shipped card (PDG 2024)

    def cfg(groups, mw=M_W, mb=4.8, order=QO.NNLO):
        config = common.WilsonBuildConfig()
        config.groups = {common.GroupMapper.to_id(g) for g in groups}
        config.matching_scale, config.hadronic_scale, config.order = mw, mb, order
        return config

    def reads(facade):
        return [facade.get_FR(WG.B, WC.C7, QO.NLO, CT.SM).real(), facade.get_FR(WG.B, WC.C7, QO.NNLO, CT.SM).real(),
                facade.get_FR(WG.B, WC.C9, QO.NNLO, CT.SM).real(), facade.get_FM(WG.B, WC.C10, QO.NNLO, CT.SM).real()]

    def scales():
        wilson = core.ParameterProvider(common.ParameterType.WILSON)
        return [wilson("EW_SCALE", common.LhaID(1)).real(), wilson("B_SCALE", common.LhaID(1)).real()]

    def error_of(call):
        try:
            call()
        except Exception as e:
            return [type(e).__name__, str(e)]
        return None

    core.TolvarinMaster().init(SM_CARD)
""")


@pytest.fixture
def run_script(run_python):
    """The finished process of PRELUDE followed by `body`."""
    def run(body):
        done = run_python(PRELUDE.replace("@SM_CARD@", repr(str(SM_CARD))) + textwrap.dedent(body))
        assert done.returncode == 0, done.stderr[-3000:] + done.stdout[-3000:]
        return done

    return run


@pytest.fixture
def run(run_script):
    """What `body` printed last, as JSON."""
    return lambda body: json.loads(run_script(body).stdout.strip().splitlines()[-1])


def test_destroying_a_facade_leaves_the_others_reading(run):
    values = run("""
        a = W.WilsonInterface()
        a.build(cfg([WG.B, WG.BScalar]))
        before = reads(a)
        b = W.WilsonInterface()
        b.build(cfg([WG.B, WG.BScalar]))
        del b
        gc.collect()
        same = reads(a)
        k_only = W.WilsonInterface()
        k_only.build(cfg([WG.K]))
        del k_only
        gc.collect()
        lo = a.get_R(WG.B, WC.C7, QO.LO, CT.SM).real()
        print(json.dumps({"before": before, "same": same, "after_k": reads(a), "lo": lo}))
    """)
    assert values["same"] == values["before"]
    assert values["after_k"] == values["before"]
    assert values["before"][1] != values["lo"]
    # C7 summed at NLO in the SM at 4.8 GeV lies near the published -0.30.
    assert values["before"][0] == pytest.approx(-0.30, abs=0.02)


def test_destroying_an_observable_facade_leaves_the_other_computing(run):
    values = run("""
        def compute(facade):
            (results,) = facade.compute_all().values()
            return results[0].value
        first = observable.ObservableInterface()
        first.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
        before = compute(first)
        second = observable.ObservableInterface()
        second.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
        compute(second)
        del second
        gc.collect()
        print(json.dumps({"before": before, "after": compute(first)}))
    """)
    assert values["after"] == values["before"]
    # BR(Bs -> mu mu), untagged, in the SM: about 3.3e-9.
    assert values["before"] == pytest.approx(3.3e-9, rel=0.1)


def test_observable_facades_kept_while_others_come_and_go_on_threads_agree_with_one_alone(run):
    values = run("""
        SELECTION = [O.BR_BS_MUMU_UNTAG, O.R_D, O.DELTA_M_BS]
        def made():
            facade = observable.ObservableInterface()
            for o in SELECTION:
                facade.add_observable(o, QO.NNLO)
            return facade
        def computed(facade):
            return {str(k): v[0].value for k, v in facade.compute_all().items()}
        alone = computed(made())
        gc.collect()
        wrong, errors = [], []
        def worker():
            try:
                kept = made()
                for _ in range(4):
                    passing = made()
                    computed(passing)
                    del passing
                    gc.collect()
                    got = computed(kept)
                    if got != alone:
                        wrong.append(got)
            except Exception as e:
                errors.append(repr(e))
        threads = [threading.Thread(target=worker) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print(json.dumps({"wrong": wrong[:2], "errors": errors[:2], "zero": [k for k, v in alone.items() if v == 0]}))
    """)
    assert values == {"wrong": [], "errors": [], "zero": []}


def test_a_refused_request_writes_nothing(run):
    values = run("""
        a = W.WilsonInterface()
        a.build(cfg([WG.B]))
        before, scales_before = reads(a), scales()
        errors = {}
        for label, config in [("nan", cfg([WG.B], mw=float("nan"))), ("negative", cfg([WG.B], mw=-5.0)),
                              ("zero", cfg([WG.B], mw=0.0)), ("none", cfg([WG.B], order=QO.NONE)),
                              ("above", cfg([WG.B], mw=4.0, mb=4.8))]:
            errors[label] = error_of(lambda: W.WilsonInterface().build(config))
        unknown = cfg([WG.B], mw=160.0, mb=3.0)
        unknown.groups = {common.GroupMapper.to_id(WG.B), common._CppWGroupId("NoSuchGroup")}
        errors["unknown"] = error_of(lambda: a.add_wilson_group(unknown))
        errors["scale"] = error_of(lambda: a.set_hadronic_scale(float("inf")))
        print(json.dumps({"errors": errors, "same": reads(a) == before, "scales": scales() == scales_before}))
    """)
    errors = values["errors"]
    assert errors["nan"] == ["ValueError", "matching_scale must be a finite scale above 0 GeV, got nan"]
    assert errors["negative"] == ["ValueError", "matching_scale must be a finite scale above 0 GeV, got -5"]
    assert errors["zero"] == ["ValueError", "matching_scale must be a finite scale above 0 GeV, got 0"]
    assert errors["none"] == ["ValueError", "order must be LO, NLO or NNLO, got NONE"]
    assert errors["above"] == ["ValueError", "hadronic_scale 4.8 must lie below matching_scale 4"]
    assert errors["unknown"] == ["ValueError", "groups: unknown Wilson coefficient group 'NoSuchGroup'"]
    assert errors["scale"] == ["ValueError", "hadronic_scale must be a finite scale above 0 GeV, got inf"]
    assert values["same"] and values["scales"]


def test_reading_while_other_threads_build(run):
    values = run("""
        a = W.WilsonInterface()
        a.build(cfg([WG.B]))
        before = reads(a)
        failures = []
        def builder(groups):
            try:
                for _ in range(15):
                    mine = W.WilsonInterface()
                    mine.build(cfg(groups))
                    del mine
            except Exception as e:
                failures.append(repr(e))
        threads = [threading.Thread(target=builder, args=(g,)) for g in ([WG.B], [WG.B, WG.BScalar], [WG.K])]
        for t in threads:
            t.start()
        wrong = 0
        while any(t.is_alive() for t in threads):
            wrong += reads(a) != before
        for t in threads:
            t.join()
        print(json.dumps({"wrong": wrong, "failures": failures, "same": reads(a) == before}))
    """)
    assert values == {"wrong": 0, "failures": [], "same": True}


def test_a_switch_of_the_card_asks_for_a_new_build(run):
    values = run("""
        a = W.WilsonInterface()
        a.build(cfg([WG.B]))
        before = reads(a)
        facade = observable.ObservableInterface()
        facade.add_observable(O.BR_BS_MUMU_UNTAG, QO.NNLO)
        facade.compute_all()
        core.TolvarinMaster().switch_lha(SM_CARD, core.TolvarinConfig())
        read_error = error_of(lambda: reads(a))
        computed_error = error_of(lambda: facade.compute_all())
        a.build(cfg([WG.B]))
        print(json.dumps({"read": read_error, "computed": computed_error, "again": reads(a) == before}))
    """)
    message = "Wilson coefficients must be built again after switch_lha or init"
    assert values["read"][0] == "RuntimeError" and values["read"][1].startswith(message + ": ")
    assert values["computed"] is not None and message in values["computed"][1]
    assert values["again"]


@pytest.mark.parametrize("name", ["bcoefficients", "BCOEFFICIENTS", "mesonmixing", "", "   "])
def test_a_custom_group_cannot_take_a_built_in_or_blank_name(run, name):
    values = run(f"""
        a = W.WilsonInterface()
        a.build(cfg([WG.B]))
        before = reads(a)
        group = W.CustomWilsonGroupConfig(common._CppWGroupId({name!r}))
        group.add_coefficient(W.CustomWilsonCoefficientConfig(common._CppWCoefId("C7")))
        print(json.dumps({{"error": error_of(lambda: a.add_custom_group(group)), "same": reads(a) == before}}))
    """)
    kind, message = values["error"]
    assert kind == "ValueError" and repr(name)[1:-1] in message
    assert values["same"]


def test_a_contribution_outside_the_enumerators_is_refused(run):
    values = run("""
        print(json.dumps({"nine": error_of(lambda: CT(9)), "two": int(CT(2)) == int(CT.TOTAL)}))
    """)
    assert values == {"nine": ["ValueError", "9 is not a valid ContributionType"], "two": True}


def test_a_group_asked_above_its_running_is_warned_once(run_script):
    # The scalar group runs up to NLO: asked for at NNLO it is built at NLO.
    done = run_script("""
        a = W.WilsonInterface()
        a.build(cfg([WG.BScalar]))
        for _ in range(3):
            a.add_wilson_group(cfg([WG.BScalar]))
    """)
    warning = "[WARN]"
    lines = [line for line in done.stdout.splitlines() if "the highest order of its running" in line]
    assert len(lines) == 1, done.stdout[-3000:]
    assert warning in lines[0] and "BScalarCoefficients at NLO" in lines[0] and "in place of NNLO" in lines[0]
