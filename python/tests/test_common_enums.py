"""The enumerations of pytolvarin.common: members, values, order and exports."""
import pytest

from pytolvarin import common


def _observable_names():
    """Every built-in observable name in value order, spelled out from the
    naming rules of the catalogue (prefix, "_", block)."""
    names = ["TEST", "BR_BS_MUMU", "BR_BS_MUMU_UNTAG", "BR_BD_MUMU", "BR_BS_EE",
             "BR_BS_EE_UNTAG", "BR_BD_EE", "R_TAU_NU", "BR_BU_TAU_NU",
             "IA_B0__KSTAR0_GAMMA", "BR_B0__KSTAR0_GAMMA", "IA_B__KSTAR_GAMMA",
             "BR_B__KSTAR_GAMMA", "BR_B_XS_GAMMA", "BR_B__D0_TAU_NU",
             "A_FB_B__D0_TAU_NU", "P_TAU_B__D0_TAU_NU", "R_D0", "BR_B0__D_TAU_NU",
             "A_FB_B0__D_TAU_NU", "P_TAU_B0__D_TAU_NU", "R_D", "BR_B__DSTAR0_TAU_NU",
             "A_FB_B__DSTAR0_TAU_NU", "P_TAU_B__DSTAR0_TAU_NU", "P_D_B__DSTAR0_TAU_NU",
             "R_DSTAR0", "BR_B0__DSTAR_TAU_NU", "A_FB_B0__DSTAR_TAU_NU",
             "P_TAU_B0__DSTAR_TAU_NU", "P_D_B0__DSTAR_TAU_NU", "R_DSTAR",
             "BR_B__Xs_e_e", "BR_B__Xs_mu_mu", "BR_B__Xs_tau_tau", "A_FB_B__Xs_e_e",
             "A_FB_B__Xs_mu_mu", "A_FB_B__Xs_tau_tau"]
    kstar = ("DGAMMA_DQ2 DBR_DQ2 A_FB A_FB_CPV Q0_A_FB A_CP F_L F_T A_T_1 A_T_2 A_T_3 "
             "A_T_4 A_T_5 A_T_RE A_T_RE_CPV A_IM ALPHA_K H_T_1 H_T_2 H_T_3 P_1 P_2 P_3 "
             "P_4 P_5 P_6 P_8 P_PRIME_4 P_PRIME_5 P_PRIME_6 P_PRIME_8 S_1C S_2C S_2S S_3 "
             "S_4 S_5 S_6C S_7 S_8 S_9 A_1C A_FL A_2S A_3 A_4 A_5 A_6S A_6C A_7 A_8 A_9 "
             "P_1_CPV P_2_CPV P_3_CPV P_PRIME_4_CPV P_PRIME_5_CPV P_PRIME_6_CPV "
             "P_PRIME_8_CPV").split()
    assert len(kstar) == 59
    for block in ["B__KSTAR_E_E", "B__KSTAR_MU_MU", "B__KSTAR_TAU_TAU",
                  "B0__KSTAR0_E_E", "B0__KSTAR0_MU_MU", "B0__KSTAR0_TAU_TAU"]:
        names += [p + "_" + block for p in kstar]
    names += ["R_1_B__KSTAR_L_L", "R_1_B0__KSTAR0_L_L"]
    phi = ("F_L A_T_2 A_T_RE_CPV A_T_IM_CPV P_PRIME_4 P_PRIME_6 S_2S S_3 S_4 S_7 A_5 "
           "A_6C A_8 A_9 P_2_CPV P_3_CPV P_PRIME_5_CPV P_PRIME_8_CPV Q_8M Q_8P Q_9").split()
    leptons = ["E_E", "MU_MU", "TAU_TAU"]
    for pair in leptons:
        names += [p + "_BS__PHI_" + pair for p in ["DGAMMA_DQ2", "DBR_DQ2", "A_FB_CPV"]]
        names += [p + "_BS_PHI_" + pair for p in phi]
    names.append("R_1_BS__PHI_L_L")
    for pair in leptons:
        for block in ["B0__K0", "B__K"]:
            names += [p + "_" + block + "_" + pair for p in ["DGAMMA_DQ2", "DBR_DQ2", "A_FB", "F_H"]]
    names += ["R_1_B__K_L_L", "R_1_B0__K0_L_L"]
    for pair in leptons:
        names += [p + "_LAMBDA_B__LAMBDA_" + pair
                  for p in ["DGAMMA_DQ2", "DBR_DQ2", "A_FB_L", "A_FB_H", "A_FB_LH", "F_L", "F_T"]]
    names += ["PHI_D", "DELTA_M_BD", "PHI_S", "DELTA_M_BS", "A_FS", "DELTA_M_K",
              "ABS_EPSILON_K", "X_D", "BR_KL__MU_MU", "BR_KS__MU_MU",
              "BR_K__MU_NU__BR_PI__MU_NU", "R_MU23", "BR_K__PI_NU_NU",
              "BR_KL__PI0_NU_NU", "BR_D__MU_NU", "BR_DS__MU_NU", "BR_DS__TAU_NU"]
    return names


def _wcoef_values():
    """(name, value) of every coefficient in binding order."""
    values = {f"C{i}": i - 1 for i in range(1, 11)}
    for i, n in enumerate(["CQ1_E", "CQ1_MU", "CQ1_TA", "CQ2_E", "CQ2_MU", "CQ2_TA"]):
        values[n] = 10 + i
    values.update({f"CP{i}": 15 + i for i in range(1, 11)})
    for i, n in enumerate(["CPQ1_E", "CPQ1_MU", "CPQ1_TA", "CPQ2_E", "CPQ2_MU", "CPQ2_TA"]):
        values[n] = 26 + i
    values.update({"CQ1": 32, "CQ2": 33, "CPQ1": 34, "CPQ2": 35})
    v = 36
    for pair in ["bc", "bu", "cs", "cd", "su", "du"]:
        for kind in ["V1", "V2", "S1", "S2", "T"]:
            values[f"C_{kind}_{pair}"] = v
            v += 1
    for pair in ["BD", "BS", "SD", "CU"]:
        for kind in ["C_{}_1", "CT_{}_1", "C_{}_2", "CT_{}_2", "C_{}_3", "CT_{}_3", "C_{}_4", "C_{}_5"]:
            values[kind.format(pair)] = v
            v += 1
    for n in ["CK9", "CPK9", "CK10", "CPK10", "CKQ1", "CKQ2", "CPKQ1", "CPKQ2", "CK_L"]:
        values[n] = v
        v += 1
    order = sorted(values, key=values.get)
    for moved, after in [(["CQ1", "CQ2"], "CQ2_TA"), (["CPQ1", "CPQ2"], "CPQ2_TA")]:
        for n in moved:
            order.remove(n)
        i = order.index(after) + 1
        order[i:i] = moved
    return [(n, values[n]) for n in order]


SMALL_ENUMS = [
    ("Model", [("SM", 0), ("SUSY", 1), ("THDM", 2), ("MARTY", 3)]),
    ("ParameterType", [("SM", 0), ("BSM", 1), ("FLAVOR", 2), ("WILSON", 3), ("DECAY", 4),
                       ("PASSTHROUGH", 5), ("OBSERVABLE", 6)]),
    ("Decays", list(zip("B__D_l_nu B__Dstar_l_nu B__Kstar_gamma B__l_l B__l_nu B__Xs_gamma "
                        "B__Xs_l_l B__K_l_l B__Kstar_l_l Bs__phi_l_l Lambda_b__Lambda_l_l M0_Mix "
                        "K__l_l K__pi_nu_nu K__l_nu D__l_nu Ds__l_nu".split(), range(17)))),
    ("QCDOrder", [("NONE", 0), ("LO", 1), ("NLO", 2), ("NNLO", 3)]),
    ("WGroup", list(zip("B BPrime BScalar CC_bc CC_bu CC_cs CC_cd CC_su CC_du MESON_MIXING K".split(),
                        range(11)))),
    ("WilsonBasis", [("STANDARD", 0), ("TRADITIONAL", 1)]),
    ("ContributionType", [("SM", 0), ("BSM", 1), ("TOTAL", 2)]),
    ("MassType", [("POLE", 0), ("MSBAR", 1)]),
    ("ScaleType", [("MATCHING", 0), ("HADRONIC", 1)]),
    ("DataType", [("VALUE", 0), ("STD_STAT", 1), ("STD_SYST", 2), ("STD_COMBINED", 3)]),
    ("UncertaintyType", [("STAT", 0), ("SYST", 1), ("COMBINED", 2)]),
    ("Observables", list(zip(_observable_names(), range(531)))),
    ("WCoef", _wcoef_values()),
]


@pytest.mark.parametrize("enum_name, members", SMALL_ENUMS, ids=[e for e, _ in SMALL_ENUMS])
def test_members_names_values_and_binding_order(enum_name, members):
    enum = getattr(common, enum_name)
    assert [(n, int(m)) for n, m in enum.__members__.items()] == members
    for name, value in members:
        assert enum(value) == enum.__members__[name]
        assert enum.__members__[name].value == value


@pytest.mark.parametrize("attr, expected", [
    ("SM", common.ContributionType.SM),       # Model, ParameterType and ContributionType all have SM
    ("BSM", common.ContributionType.BSM),
    ("MARTY", common.Model.MARTY),
    ("NONE", common.QCDOrder.NONE),
    ("K", common.WGroup.K),
    ("C9", common.WCoef.C9),
    ("BR_DS__TAU_NU", common.Observables.BR_DS__TAU_NU),
    ("COMBINED", common.UncertaintyType.COMBINED),
])
def test_members_exported_into_module_last_export_wins(attr, expected):
    assert getattr(common, attr) is expected


def test_enumerations_are_plain():
    assert common.Model.SM != common.ParameterType.SM
    with pytest.raises(TypeError):
        common.Model.SM < common.Model.SUSY  # noqa: B015
    assert not hasattr(common.Observables, "F_L_BS__PHI_E_E")
    assert common.Observables(466) == common.Observables.R_1_BS__PHI_L_L


# A value that no member has reaches the library as a name no table holds
# ("IndexError: map::at" at its first look-up): refused where it is made.
@pytest.mark.parametrize("enum_name, value", [
    ("WGroup", 99), ("WGroup", -1), ("Decays", 17), ("Observables", 531), ("WCoef", -5),
])
def test_a_value_no_member_has_is_refused(enum_name, value):
    with pytest.raises(ValueError, match=f"^{value} is not a valid {enum_name}$"):
        getattr(common, enum_name)(value)


def test_no_module_level_function_and_the_classes_say_what_they_are():
    import types
    assert not [n for n, v in vars(common).items()
                if isinstance(v, (types.FunctionType, types.BuiltinFunctionType))]
    # Classes the bindings once left bare now tell a script what they hold.
    for name, word in [("OrderMapper", "QCD orders"), ("DecayMapper", "decays"), ("LhaID", "code"),
                       ("BlockName", "block"), ("ParamId", "entry")]:
        assert word in getattr(common, name).__doc__, name


REPO = __import__("pathlib").Path(__file__).resolve().parents[2]
GENERATOR = REPO / "tools" / "bindings" / "common_enums.py"


def _generate(*args):
    import subprocess
    import sys
    return subprocess.run([sys.executable, str(GENERATOR), *args], capture_output=True, text=True, timeout=120)


def test_the_bindings_of_the_large_enumerations_are_what_their_generator_writes():
    done = _generate("--check")
    assert done.returncode == 0, done.stderr


# A member added to a header but not to the bindings, or bound out of order,
# is found by the check, which names the line; a fresh file equals the
# committed one byte for byte.
@pytest.mark.parametrize("edit, line", [
    (lambda t: t.replace('        .value("R_D0",', '        .value("R_D00",'), '"R_D00"'),
    (lambda t: t.replace('        .value("CQ1",     WCoef::CQ1)\n', ''), '"CQ2"'),
    (lambda t: t.replace('        .value("K",            WGroup::K)\n', ''), '.export_values()'),
], ids=["renamed", "missing WCoef", "missing last WGroup"])
def test_a_stale_binding_file_is_named_with_its_first_differing_line(tmp_path, edit, line):
    stale = tmp_path / "common_enums.cpp"
    stale.write_text(edit((REPO / "python" / "bindings" / "common_enums.cpp").read_text()))
    done = _generate("--check", "--output", str(stale))
    assert done.returncode == 1 and line in done.stderr, done.stderr
    fresh = tmp_path / "fresh" / "common_enums.cpp"
    assert _generate("--output", str(fresh)).returncode == 0
    assert fresh.read_bytes() == (REPO / "python" / "bindings" / "common_enums.cpp").read_bytes()
