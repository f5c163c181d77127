"""Calls a script gets wrong, and inputs that lose to others, each in a fresh
interpreter initialised on the shipped Standard-Model card: every one is
refused with an error naming the input and what is wrong with it, or goes on
with a warning saying what was done with it, never a number without a word."""
import json
import pathlib
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

SET = "oi.set_param({block!r}, common.LhaID({code!r}), {value}, common.ParameterType.{kind})"


def set_param(block, code, value, kind):
    return SET.format(block=block, code=code, value=value, kind=kind)


# A WilsonInterface `wi` and `group(name, value)`, a custom group whose C7
# matches to `value` at LO.
GROUP = ("from pytolvarin import wilson\n"
         "W = wilson.wilson_interface\n"
         "wi = W.WilsonInterface()\n"
         "def group(name, value):\n"
         "    return W.CustomWilsonGroupConfig(common._CppWGroupId(name)).add_coefficient(\n"
         "        W.CustomWilsonCoefficientConfig(common._CppWCoefId('C7')).set_matching(\n"
         "            common.QCDOrder.LO, set(), lambda src: value))\n")

# A WilsonInterface `wi` with group B built at LO.
BUILT_AT_LO = ("from pytolvarin import wilson\n"
               "wbc = common.WilsonBuildConfig()\n"
               "wbc.groups = {common._CppWGroupId('BCoefficients')}\n"
               "wbc.matching_scale, wbc.hadronic_scale, wbc.order = 80.3692, 4.8, common.QCDOrder.LO\n"
               "wi = wilson.wilson_interface.WilsonInterface()\n"
               "wi.build(wbc)\n"
               "assert wi.get_FR(common.WGroup.B, common.WCoef.C7, common.QCDOrder.LO,"
               " common.ContributionType.SM).real() < 0.0\n")

# (group / case, the call, and what it must give: ("error", Python type, texts
# the message holds, the message's start) or ("warn", texts of one WARN line)).
CASES = [
    ("observable/obs-set-param-unknown-entry", set_param("FCONST", 5311, 1.0, "FLAVOR"),
     ("warn", ["set_param creates the new entry FCONST 5311 of the parameter type FLAVOR", "531_1"])),
    ("observable/obs-set-param-unknown-entry-sminputs", set_param("SMINPUTS", 66, 1.0, "SM"),
     ("warn", ["set_param creates the new entry SMINPUTS 66 of the parameter type SM", "closest entries are 6"])),
    ("observable/obs-set-gf-zero", set_param("SMINPUTS", 2, 0.0, "SM"),
     ("error", "ValueError", ["SMINPUTS 2", "Fermi constant", "must be positive"], "The value 0 given to")),
    ("observable/obs-set-gf-negative", set_param("SMINPUTS", 2, -1.1663788e-5, "SM"),
     ("error", "ValueError", ["SMINPUTS 2", "must be positive"], "The value")),
    ("observable/obs-set-param-wrong-type", set_param("SMINPUTS", 6, 173.0, "FLAVOR"),
     ("error", "ValueError", ["under the parameter type FLAVOR", "it is a block of the parameter type SM"],
      "Block not found SMINPUTS")),
    ("observable/obs-get-param-wrong-type",
     "oi.get_param('SMINPUTS', common.LhaID(6), common.ParameterType.FLAVOR)",
     ("error", "ValueError", ["it is a block of the parameter type SM"], "Block not found SMINPUTS")),
    ("observable/obs-set-param-ckm-nan", set_param("VCKMIN", 1, "float('nan')", "SM"),
     ("error", "ValueError", ["VCKMIN 1", "must be a finite number"], "The value nan given to")),
    ("types/lhaid-empty-text", "common.LhaID('')",
     ("warn", ['LhaID(""): the text is empty, so the identifier has no part and names no entry'])),
    ("types/blockname-empty", "common.BlockName('')",
     ("warn", ['BlockName(""): the name is empty and names no block'])),
    ("types/experimentobs-empty",
     "common.ExperimentObs('', common.BinnedObservableId(common.ObservableMapper.id_of('BR_Bd__mu_mu'), (0.0, 0.0)))",
     ("warn", ['ExperimentObs("", BR_Bd__mu_mu [0, 0]): the experiment name is empty and names no measurement'])),
    ("types/life-facade-after-switch",
     "oi.add_observable(common.Observables.BR_BS_MUMU_UNTAG, common.QCDOrder.NNLO)\n"
     "oi.compute_all()\n"
     f"core.TolvarinMaster().switch_lha({str(SM_CARD)!r}, core.TolvarinConfig())\n"
     "oi.compute_all()",
     ("error", "RuntimeError", ["make the ObservableInterface", "again"],
      "Wilson coefficients must be built again after switch_lha or init: ")),
    # A group the interface has not built is named, with the ones it has.
    ("wilson/wi-groups-empty",
     "from pytolvarin import wilson\n"
     "wbc = common.WilsonBuildConfig()\n"
     "wbc.groups = set()\n"
     "wi = wilson.wilson_interface.WilsonInterface()\n"
     "wi.build(wbc)\n"
     "wi.get_M(common._CppWGroupId('BCoefficients'), common._CppWCoefId('C7'), common.QCDOrder.LO,"
     " common.ContributionType.SM)",
     ("error", "IndexError", ["no Wilson coefficient group BCoefficients is built on this interface, which holds no "
                              "group", "WilsonBuildConfig.groups"], "map::at: ")),
    ("wilson/wi-get-unbuilt-group",
     "from pytolvarin import wilson\n"
     "wi = wilson.wilson_interface.WilsonInterface()\n"
     "wbc = common.WilsonBuildConfig()\n"
     "wbc.groups = {common._CppWGroupId('BCoefficients')}\n"
     "wbc.matching_scale, wbc.hadronic_scale, wbc.order = 80.3692, 4.8, common.QCDOrder.NNLO\n"
     "wi.build(wbc)\n"
     "wi.get_M(common._CppWGroupId('BCoeficients'), common._CppWCoefId('C7'), common.QCDOrder.LO,"
     " common.ContributionType.SM)",
     ("error", "IndexError", ["no Wilson coefficient group BCoeficients is built on this interface; the closest "
                              "group built is BCoefficients"], "map::at: ")),
    # A term above the order built was never matched: read alone it gave 0,
    # summed it gave the sum up to the order built (C7 at LO for NNLO).
    ("wilson/wi-get-order-above-build",
     BUILT_AT_LO + "wi.get_FR(common.WGroup.B, common.WCoef.C7, common.QCDOrder.NNLO, common.ContributionType.SM)",
     ("error", "ValueError", ["built at LO", "its terms above LO are not computed", "WilsonBuildConfig.order"],
      "The coefficient C7 of group BCoefficients is read at NNLO, but the group is built at LO")),
    ("wilson/wi-get-matching-order-above-build",
     BUILT_AT_LO + "wi.get_M(common.WGroup.B, common.WCoef.C9, common.QCDOrder.NLO, common.ContributionType.SM)",
     ("error", "ValueError", ["Build it at NLO"],
      "The coefficient C9 of group BCoefficients is read at NLO, but the group is built at LO")),
    ("wilson/wi-custom-order-above-group",
     GROUP + "wi.add_custom_group(group('AtLO', 0.5))\n"
     "wi.get_M(common._CppWGroupId('AtLO'), common._CppWCoefId('C7'), common.QCDOrder.NLO, common.ContributionType.SM)",
     ("error", "ValueError", ["built at LO"], "The coefficient C7 of group AtLO is read at NLO")),
    # A matching term at the order NONE is stored under a key no read reaches.
    ("wilson/wi-custom-set-matching-order-none",
     "from pytolvarin import wilson\n"
     "wilson.wilson_interface.CustomWilsonCoefficientConfig(common._CppWCoefId('C7')).set_matching(\n"
     "    common.QCDOrder.NONE, set(), lambda src: 1.0)",
     ("error", "ValueError", ["which is no perturbative order", "LO, NLO or NNLO"],
      "set_matching(): the matching term of C7 is given at the order NONE")),
    # A custom group defined again replaces the first (a script run again);
    # one named like a WGroup member is another group than the member's.
    ("wilson/wi-custom-same-group-twice",
     GROUP + "wi.add_custom_group(group('Twice', 1.0))\nwi.add_custom_group(group('Twice', 2.0))\n"
     "assert wi.get_M(common._CppWGroupId('Twice'), common._CppWCoefId('C7'), common.QCDOrder.LO,"
     " common.ContributionType.SM).real() == 2.0",
     ("warn", ["The custom Wilson group 'Twice' is added again: its new definition replaces the earlier one."])),
    ("wilson/wi-custom-builtin-name", GROUP + "wi.add_custom_group(group('B', 0.5))",
     ("warn", ["The custom Wilson group 'B' is named like WGroup.B, whose group is BCoefficients"])),
    # The rate ends at 0.999 m_b^2, well below 30 GeV^2.
    ("bins/bin-Xs-straddles-max",
     "b = common.BinnedObservableId(common.ObservableMapper.id_of('BR_B__Xs_mu_mu'), (14.4, 30.0))\n"
     "oi.add_observable(b, common.QCDOrder.NNLO)\n"
     "oi.compute_observable(b)",
     ("warn", ["BXsll bin", "14.4", "30", "reaches outside the physical range", "end of the spectrum"])),
]


@pytest.mark.parametrize("call, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_wrong_call_is_refused_or_said(run_python, call, expected):
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core, observable
        core.TolvarinMaster().init({str(SM_CARD)!r})
        oi = observable.ObservableInterface()
        try:
    """) + textwrap.indent(call, "    ") + textwrap.dedent("""
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e)]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    # The library writes to stdout past Python's buffer: the lines are
    # searched, not taken in order.
    after = proc.stdout
    result = json.loads(after.strip().splitlines()[-1])
    if expected[0] == "error":
        _, kind, texts, start = expected
        assert result is not None, "accepted without a word: " + after[-2000:]
        assert result[0] == kind and result[1].startswith(start), result
        assert all(text in result[1] for text in texts), result
    else:
        assert result is None, result
        warnings = [line for line in after.splitlines() if "[WARN]" in line]
        assert any(all(text in line for text in expected[1]) for line in warnings), warnings


# A value typed into a user file for an entry the card gives too loses to the
# card (read last); the warning names the entry, the file and the card.
def test_a_user_value_the_card_replaces_is_named_with_the_file_and_the_card(run_python):
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core
        with open("my_sm.yaml", "w") as f:
            f.write("SMINPUTS:\\n  6:\\n    central_value: 175.0\\n    stat_error: 0.5\\n"
                    "  3:\\n    central_value: 0.118\\n")
        core.TolvarinMaster().pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: "my_sm.yaml"}})
        core.TolvarinMaster().init({str(SM_CARD)!r})
        sm = core.ParameterProvider(common.ParameterType.SM)
        print(json.dumps([sm("SMINPUTS", common.LhaID(6)).real(),
                          sm("SMINPUTS", common.LhaID(6), common.DataType.STD_STAT).real()]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    after = proc.stdout
    # The card's m_t, 172.57 GeV, stands with the file's uncertainty; alpha_s
    # is the card's 0.118 in both and is not named.
    assert json.loads(after.strip().splitlines()[-1]) == [172.57, 0.5]
    warnings = [line for line in after.splitlines() if "gives entries of the user file" in line]
    assert len(warnings) == 1, after[-3000:]
    assert "SMINPUTS 6 (175 in the file, 172.57 in the card)" in warnings[0]
    assert "SMINPUTS 3" not in warnings[0]
    assert str(SM_CARD) in warnings[0] and "my_sm.yaml" in warnings[0]


# A constant typed into the file of another kind loses to the file of its
# own kind read after it (the shipped flavour file here); the warning names
# the entry and both files. An entry the later file repeats is not named.
def test_a_user_value_a_later_user_file_replaces_is_named_with_both_files(run_python):
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core
        with open("my_sm.yaml", "w") as f:
            f.write("FCONST:\\n  531_1:\\n    central_value: 0.2326\\n    stat_error: 0.0013\\n"
                    "  511_1:\\n    central_value: 0.1905\\n")
        core.TolvarinMaster().pre_init_set_paths({{core.APIPath.USER_SM_PARAMS: "my_sm.yaml"}})
        core.TolvarinMaster().init({str(SM_CARD)!r})
        flavor = core.ParameterProvider(common.ParameterType.FLAVOR)
        print(json.dumps(flavor("FCONST", common.LhaID("531_1")).real()))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    after = proc.stdout
    stands = json.loads(after.strip().splitlines()[-1])
    # The shipped flavour file's f_Bs (FLAG 2021, 0.2303 GeV) stands.
    assert stands == 0.2303
    warnings = [line for line in after.splitlines() if "is read after the user file" in line]
    assert len(warnings) == 1, after[-3000:]
    assert "FCONST 531_1 (0.2326 in it, 0.2303 in the later file)" in warnings[0]
    assert "511_1" not in warnings[0]
    assert "my_sm.yaml" in warnings[0] and "input_files/parameters/flavor.yaml" in warnings[0]


# A reversed bin stands for the ordered one in every semileptonic rare decay.
def test_a_reversed_bin_gives_the_values_of_the_ordered_one(run_python):
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core, observable
        core.TolvarinMaster().init({str(SM_CARD)!r})
        out = {{}}
        for name, edges in (("BR_B__Xs_mu_mu", (1.0, 6.0)), ("A_FB_B__Xs_mu_mu", (1.0, 6.0)),
                            ("DBR_DQ2_LAMBDA_B__LAMBDA_MU_MU", (15.0, 20.0)),
                            ("F_L_LAMBDA_B__LAMBDA_MU_MU", (15.0, 20.0))):
            got = []
            for bin in (edges, edges[::-1]):
                oi = observable.ObservableInterface()
                ident = common.ObservableMapper.to_id(getattr(common.Observables, name))
                b = common.BinnedObservableId(ident, bin)
                oi.add_observable(b, common.QCDOrder.NNLO)
                got.append(oi.compute_observable(b).value)
            out[name] = got
        print(json.dumps(out))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    out = json.loads(proc.stdout.strip().splitlines()[-1])
    for name, (ordered, reversed_) in out.items():
        assert isinstance(ordered, float) and ordered == ordered, (name, ordered)  # a number, not NaN
        assert reversed_ == pytest.approx(ordered, rel=1e-12), name


# The first messages a newcomer meets say which call comes first: a facade
# made before init, and a second init on another card, which keeps the first.
def test_a_facade_before_init_and_a_second_init_say_which_call_to_make(run_python):
    other = REPO / "assets" / "input_files" / "np_c9_c10.flha"
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import core, observable
        try:
            observable.ObservableInterface()
            error = None
        except Exception as e:
            error = [type(e).__name__, str(e)]
        core.TolvarinMaster().init({str(SM_CARD)!r})
        core.TolvarinMaster().init({str(other)!r})
        print(json.dumps(error))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    error = json.loads(proc.stdout.strip().splitlines()[-1])
    assert error == ["RuntimeError", "Please init the memory manager before using it. Call TolvarinMaster().init(card) "
                                     "before making an ObservableInterface."]
    warnings = [line for line in proc.stdout.splitlines() if "[WARN] MemoryManager has already been initialized." in line]
    assert len(warnings) == 1 and "keeps the card " + str(SM_CARD) in warnings[0], warnings
    assert "switch_lha" in warnings[0] and str(other) in warnings[0]


# HAS_WILSON_INPUT takes the coefficients from the card's FWCOEF block: a card
# without one is named as the reason when a facade needs them.
def test_wilson_input_without_its_block_says_what_the_flag_reads(run_python):
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core, observable
        config = core.TolvarinConfig()
        flags = config.flags
        flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
        config.flags = flags
        core.TolvarinMaster().init({str(SM_CARD)!r}, config)
        try:
            facade = observable.ObservableInterface()
            facade.add_observable(common.Observables.BR_BS_MUMU_UNTAG, common.QCDOrder.NNLO)
            facade.compute_all()
            print(json.dumps(None))
        except Exception as e:
            print(json.dumps([type(e).__name__, str(e)]))
    """))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    kind, message = json.loads(proc.stdout.strip().splitlines()[-1])
    assert kind == "ValueError" and message.startswith("Block not found FWCOEF: "), message
    assert "HAS_WILSON_INPUT" in message and "the card has none" in message
