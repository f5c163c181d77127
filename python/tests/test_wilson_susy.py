"""A SUSY point from Python: the shipped SPS1a spectrum (SLHA example file,
Skands et al. 2004; tan beta = 10, M_H+ = 408 GeV) read as a spectrum with
model SUSY, the groups B, BPrime and BScalar matched, and the values checked
against closed forms and published limits:
- with UMIX = VMIX = 0 every chargino coupling vanishes and C7 at LO is the
  charged-Higgs term plus the tan(beta)-enhanced epsilon terms and the
  neutral-Higgs term, written out below from the published matching
  (charged Higgs: Ciuchini, Degrassi, Gambino, Giudice 1998; epsilon
  resummation: Degrassi, Gambino, Giudice 2000);
- R_tau_nu = (1 - tan^2(beta) m_B^2/M_H+^2)^2: Hou 1993;
- BR(Bs -> mu mu) near its Standard-Model value at tan(beta) = 10 (SM
  3.66(14)e-9: Beneke, Bobeth, Szafron 2019);
- BR(B -> Xs gamma) within 0.6-1.4 times its Standard-Model value (SM
  3.40(17)e-4: Misiak, Rehman, Steinhauser 2020), the chargino loop
  interfering destructively for mu > 0;
- the matched values do not depend on the sign SLHA leaves free in the
  stop mixing (the t~2 row).
Each point runs in a fresh interpreter (one database per process)."""
import json
import math
import pathlib
import textwrap

import pytest
from conftest import python_runner
from test_wilson_thdm import f7_1, f7_2

REPO = pathlib.Path(__file__).resolve().parents[2]
SPS1A = REPO / "assets" / "input_files" / "sps1a.slha"
M_B_PLUS = 5.27934  # GeV, PDG 2024

PRELUDE = """
import json, math, os, sys
os.environ["TOLVARIN_CACHE_ROOT"] = {cache!r}
import pytolvarin
from pytolvarin import common, core, observable
from pytolvarin.math import scalar_t as S
W = pytolvarin.wilson.wilson_interface
O, QO, CT, WG, WC, PT = (common.Observables, common.QCDOrder, common.ContributionType, common.WGroup,
                         common.WCoef, common.ParameterType)
config = core.TolvarinConfig()
config.model = common.Model.{model}
config.flags = {{core.IS_LHA_SPECTRUM: {spectrum}, core.HAS_WILSON_INPUT: False,
                core.HAS_TH_OBSERVABLE_INPUT: False, core.TOL_AS_SM_MARTY: False}}
master = core.TolvarinMaster()
master.pre_init_add_block("USQMIX", 3, 2)
{softsusy}
master.init({card!r}, config)

def val(type_, block, *code):
    return core.ParameterProvider(type_)(block, common.LhaID(*code)).real()

def request(groups, order):
    c = common.WilsonBuildConfig()
    c.groups = {{common.GroupMapper.to_id(g) for g in groups}}
    c.matching_scale, c.hadronic_scale, c.order = val(PT.SM, "MASS", 24), 4.8, order
    return c

def build_susy_groups(wi):
    wi.build(request([WG.B], QO.NNLO))
    wi.add_wilson_group(request([WG.BPrime], QO.NLO))
    wi.add_wilson_group(request([WG.BScalar], QO.NLO))

def matched(wi):
    out = {{}}
    for group in (WG.B, WG.BPrime, WG.BScalar):
        for order in (QO.LO, QO.NLO, QO.NNLO):
            for ct in (CT.SM, CT.BSM, CT.TOTAL):
                try:
                    values = wi.get_all_matching_coefficient(group, order, ct)
                except Exception:
                    continue
                for coef, v in values.items():
                    out[f"{{group.name}}/{{coef.name}}/{{order.name}}/{{ct.name}}"] = [v.real(), v.imag()]
    return out

def observables(names, order=QO.NNLO):
    facade = observable.ObservableInterface()
    for o in names:
        facade.add_observable(o, order)
    return {{str(k): v[0].value for k, v in facade.compute_all().items()}}
"""


def run_point(run_python, tmp_path, body, card_text=None, model="SUSY", spectrum=True, softsusy=None):
    card = tmp_path / "point.slha"
    card.write_text(SPS1A.read_text() if card_text is None else card_text)
    set_path = f"master.pre_init_set_softsusy_path({str(softsusy)!r})" if softsusy else ""
    script = PRELUDE.format(cache=str(tmp_path / "cache"), model=model, spectrum=spectrum, softsusy=set_path,
                            card=str(card)) + textwrap.dedent(body)
    proc = run_python(script)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


def replace_block(card, name, text):
    """The card with block `name` (header and data) replaced by `text`."""
    out, skipping = [], False
    for line in card.splitlines(keepends=True):
        if line.upper().startswith("BLOCK "):
            skipping = line.split()[1].upper() == name
            if skipping:
                out.append(text)
        if not skipping:
            out.append(line)
    return "".join(out)


def with_entries(card, name, lines):
    head = card.index(f"BLOCK {name}")
    end = card.index("\n", head) + 1
    return card[:end] + lines + card[end:]


def nmssm_card():
    """SPS1a edited into a singlet-extended spectrum. Synthetic numbers that
    claim no physics value: orthonormal mixing rows, arbitrary couplings."""
    card = with_entries(SPS1A.read_text(), "MASS", "        45     5.00000000E+02\n        46     6.00000000E+02\n")
    card = with_entries(card, "AU", "  1  1    -6.00000000E+02\n")
    card += ("BLOCK NMHMIX\n"
             "  1  1  1.10000000E-01\n  1  2  9.90000000E-01\n  1  3  8.80000000E-02\n"
             "  2  1  9.93000000E-01\n  2  2 -1.08000000E-01\n  2  3 -3.80000000E-02\n"
             "  3  1 -2.80000000E-02\n  3  2 -9.20000000E-02\n  3  3  9.95000000E-01\n"
             "BLOCK NMAMIX\n"
             "  1  1  5.00000000E-02\n  1  2  1.00000000E-02\n  1  3  9.98700000E-01\n"
             "  2  1  9.94000000E-01\n  2  2  1.02000000E-01\n  2  3 -5.10000000E-02\n"
             "BLOCK NMSSMRUN\n  1  3.00000000E-01\n  2  2.00000000E-01\n  3  2.00000000E+02\n"
             "  5  1.50000000E+02\n")
    return card


BUILD_BODY = """
wi = W.WilsonInterface()
build_susy_groups(wi)
print(json.dumps({"matched": matched(wi), "tan_beta": val(PT.BSM, "HMIX", 2), "m_h": val(PT.BSM, "MASS", 37)}))
"""


@pytest.fixture(scope="module")
def sps1a(tmp_path_factory, build_dir):
    """B at NNLO, BPrime and BScalar asked for at NLO, on SPS1a read as a spectrum."""
    tmp = tmp_path_factory.mktemp("sps1a")
    return run_point(python_runner(build_dir, tmp), tmp, BUILD_BODY)


def test_the_three_groups_build_on_sps1a_with_finite_values(sps1a):
    matched = sps1a["matched"]
    bsm = {k: v for k, v in matched.items() if k.endswith("/BSM")}
    # B at its three orders; BPrime and BScalar are built at the highest
    # order of their running (LO, NLO), and a read above it is refused.
    assert len(bsm) == 3 * 10 + 1 * 16 + 2 * 6
    assert "BPrime/CP7/NLO/BSM" not in bsm and "BScalar/CQ1_MU/NNLO/BSM" not in bsm
    for key, (re, im) in matched.items():
        assert math.isfinite(re) and math.isfinite(im), key
    for key, (re, _) in bsm.items():
        group, coef, order, _ = key.split("/")
        total = matched[f"{group}/{coef}/{order}/TOTAL"][0]
        assert total == pytest.approx(matched[f"{group}/{coef}/{order}/SM"][0] + re, rel=1e-12, abs=1e-300), key
    # Orders with a SUSY formula give a value; the others the base's zero.
    for key in ("B/C1/NNLO", "B/C3/NNLO", "B/C4/NLO", "B/C4/NNLO", "B/C7/LO", "B/C7/NLO", "B/C7/NNLO",
                "B/C8/LO", "B/C9/LO", "B/C9/NLO", "B/C10/LO", "B/C10/NLO", "BPrime/CP7/LO", "BPrime/CP9/LO",
                "BPrime/CPQ1_TA/LO", "BPrime/CPQ2_MU/LO", "BScalar/CQ1_MU/LO", "BScalar/CQ2_TA/LO"):
        assert bsm[key + "/BSM"][0] != 0.0, key
    for key in ("B/C1/LO", "B/C1/NLO", "B/C4/LO", "B/C9/NNLO", "B/C10/NNLO", "B/C2/NNLO"):
        assert bsm[key + "/BSM"] == [0.0, 0.0], key
    # The SLHA input's tan(beta) and charged-Higgs mass.
    assert sps1a["tan_beta"] == pytest.approx(9.749, abs=5e-4)
    assert sps1a["m_h"] == pytest.approx(408.13, abs=5e-3)


NO_CHARGINO_BODY = """
wi = W.WilsonInterface()
build_susy_groups(wi)
eps = {k: val(PT.WILSON, "EPSILON_SUSY", *k) for k in ((0, 1), (0, 2), (1,), (2,), (3,), (4,))}
inputs = {"tb": val(PT.BSM, "MINPAR", 3), "alpha": val(PT.BSM, "ALPHA"), "p7": val(PT.WILSON, "WPARAM_SI_BSM", 7),
          "p8": val(PT.WILSON, "WPARAM_SI_BSM", 8), "x": val(PT.WILSON, "WPARAM_MATCH_BSM", 1),
          "u21": val(PT.WILSON, "WPARAM_MATCH_SM", 2, 1), "u51": val(PT.WILSON, "WPARAM_MATCH_SM", 5, 1),
          "mh1": val(PT.BSM, "MASS", 25), "mh2": val(PT.BSM, "MASS", 35), "ma1": val(PT.BSM, "MASS", 36),
          "eps": {"_".join(map(str, k)): v for k, v in eps.items()},
          "couplings": [abs(val(PT.WILSON, "MATRIX_BSM", m, a, b, q)) for m in (3, 4) for a in (0, 1)
                        for b in range(6) for q in (1, 2)]}
print(json.dumps({"matched": matched(wi), "inputs": inputs}))
"""


def test_without_chargino_mixing_c7_is_the_higgs_and_epsilon_terms(run_python, tmp_path):
    zero = "".join(f"  {r}  {c}   0.00000000E+00\n" for r in (1, 2) for c in (1, 2))
    card = replace_block(SPS1A.read_text(), "UMIX", "BLOCK UMIX\n" + zero)
    card = replace_block(card, "VMIX", "BLOCK VMIX\n" + zero)
    out = run_point(run_python, tmp_path, NO_CHARGINO_BODY, card_text=card)
    i, e = out["inputs"], out["inputs"]["eps"]
    assert set(i["couplings"]) == {0.0}
    tb, x = i["tb"], i["x"]
    D = 1 + tb * e["3"]
    K1 = tb * (e["3"] - e["4"]) / D * f7_2(i["u21"])
    K2 = tb * (-e["0_2"] - e["3"]) / D * f7_2(x)
    K3 = -e["2"] * e["1"] * tb ** 2 / (D * (1 + e["0_1"] * tb))
    phi = e["2"] * (1 + tb ** 2) / (D ** 2 * (1 + e["0_1"] * tb) * 72)
    sa, ca = math.sin(i["alpha"]), math.cos(i["alpha"])
    beta = math.atan(tb)
    sb, cb = math.sin(beta), math.cos(beta)
    T = ((tb * sa + ca) * (e["3"] * ca - sa) * (i["u51"] / i["mh1"]) ** 2
         + (e["3"] * sa + ca) * (sa - tb * ca) * (i["u51"] / i["mh2"]) ** 2
         + (-cb - tb * sb) * (sb - e["3"] * cb) * (i["u51"] / i["ma1"]) ** 2)
    N = T * phi + K3 * f7_2(x)
    CH = i["p7"] ** 2 / 3 * f7_1(x) - i["p7"] * i["p8"] * f7_2(x)
    c7 = out["matched"]["B/C7/LO/BSM"]
    assert c7[0] == pytest.approx(K1 + K2 + N + CH, rel=1e-12)
    assert c7[1] == 0.0
    # The scalar coefficients stay finite at both orders without chargino mixing.
    for key, (re, im) in out["matched"].items():
        if key.startswith("BScalar/") and key.endswith("/BSM"):
            assert math.isfinite(re) and math.isfinite(im), key


SINGLET_BODY = """
wi = W.WilsonInterface()
wi.build(request([WG.BScalar], QO.NLO))

def scalars():
    return {c.name: [v.real(), v.imag()] for c, v in wi.get_all_matching_coefficient(WG.BScalar, QO.LO, CT.BSM).items()
            if c.name.startswith(("CQ1", "CQ2"))}

before = scalars()
core.ParameterSetter().mutate(common.ParamId(PT.BSM, common.BlockName("NMSSMRUN"), common.LhaID(1)), S(0.35))
after = scalars()
core.ParameterSetter().mutate(common.ParamId(PT.BSM, common.BlockName("NMSSMRUN"), common.LhaID(1)), S(0.3))
print(json.dumps({"before": before, "after": after, "back": scalars()}))
"""


def test_a_singlet_coupling_change_reaches_the_scalar_coefficients(run_python, tmp_path):
    out = run_point(run_python, tmp_path, SINGLET_BODY, card_text=nmssm_card())
    assert set(out["before"]) == {"CQ1_E", "CQ1_MU", "CQ1_TA", "CQ2_E", "CQ2_MU", "CQ2_TA"}
    for coef, value in out["before"].items():
        assert all(math.isfinite(v) for v in value), coef
        assert out["after"][coef][0] != value[0], coef
        assert out["back"][coef] == value, coef


def softpoint_stand_in(path, spectrum):
    """A stand-in for SOFTSUSY's softpoint.x: it insists on the argument
    "leshouches", reads the card from standard input and writes `spectrum`."""
    path.write_text("#!/bin/sh\n"
                    "if [ \"$#\" -ne 1 ] || [ \"$1\" != leshouches ]; then\n"
                    "  echo \"softpoint.x: usage: softpoint.x leshouches\" >&2\n"
                    "  exit 64\n"
                    "fi\n"
                    "cat > /dev/null\n"
                    f"cat '{spectrum}'\n")
    path.chmod(0o755)
    return path


def test_the_softsusy_runner_gives_the_values_of_the_spectrum(run_python, tmp_path, sps1a):
    stand_in = softpoint_stand_in(tmp_path / "softpoint.x", SPS1A)
    # The input card holds the model and SUSY-breaking inputs only (SPS1a's
    # blocks before MASS); the spectrum comes from the runner.
    inputs = SPS1A.read_text().split("BLOCK MASS")[0]
    out = run_point(run_python, tmp_path, BUILD_BODY, card_text=inputs, spectrum=False, softsusy=stand_in)
    assert out["matched"].keys() == sps1a["matched"].keys()
    for key, value in out["matched"].items():
        assert value == pytest.approx(sps1a["matched"][key], rel=1e-12, abs=1e-300), key


BANDS_BODY = """
print(json.dumps({"values": observables([O.R_TAU_NU, O.BR_BS_MUMU_UNTAG]), "tan_beta": val(PT.BSM, "HMIX", 2),
                  "m_h": val(PT.BSM, "MASS", 37)}))
"""


def test_b_to_tau_nu_is_the_charged_higgs_tree(run_python, tmp_path):
    out = run_point(run_python, tmp_path, BANDS_BODY)
    published = (1 - out["tan_beta"] ** 2 * M_B_PLUS ** 2 / out["m_h"] ** 2) ** 2
    assert published == pytest.approx(0.968, abs=1e-3)
    assert 0.95 <= out["values"]["R_tau_nu"] <= 0.98


RARE_BODY = """
print(json.dumps({"values": observables([O.BR_BS_MUMU_UNTAG, O.BR_B_XS_GAMMA])}))
"""


@pytest.fixture(scope="module")
def rare_decays(tmp_path_factory, build_dir):
    """BR(Bs -> mu mu) and BR(B -> Xs gamma) on SPS1a and, from the same
    build, in the Standard Model."""
    out = {}
    for model in ("SUSY", "SM"):
        tmp = tmp_path_factory.mktemp(f"rare_{model}")
        out[model] = run_point(python_runner(build_dir, tmp), tmp, RARE_BODY, model=model)["values"]
    return out


def test_bs_to_mu_mu_stays_near_the_standard_model_at_tan_beta_10(rare_decays):
    sm = rare_decays["SM"]["BRuntag_Bs__mu_mu"]
    assert sm == pytest.approx(3.66e-9, rel=0.1)
    assert rare_decays["SUSY"]["BRuntag_Bs__mu_mu"] == pytest.approx(sm, rel=0.1)


def test_b_to_xs_gamma_stays_near_the_standard_model_on_sps1a(rare_decays):
    # For mu > 0 and A_t < 0 the chargino-stop loop cancels much of the
    # charged-Higgs one, so SPS1a sits close to the Standard Model; with the
    # stop mixing read with the wrong sign the two add and the ratio is 1.56.
    sm = rare_decays["SM"]["BR_B__Xs_gamma"]
    assert sm == pytest.approx(3.40e-4, rel=0.15)
    assert 0.6 <= rare_decays["SUSY"]["BR_B__Xs_gamma"] / sm <= 1.4


def with_stop_rows(card, t1_sign, t2_sign):
    """The same spectrum with the rows of the stop mixing multiplied by a
    sign each: SLHA leaves the sign of a row free (a phase of the t~1 or t~2
    field), and generators write the matrix as a reflection (SPS1a) or as a
    rotation. USQMIX, written from STOPMIX, follows."""
    o11, o12 = 0.537975095, 0.842960733
    t1, t2 = (t1_sign * o11, t1_sign * o12), (t2_sign * o12, -t2_sign * o11)
    card = replace_block(card, "STOPMIX", "BLOCK STOPMIX\n" + "".join(
        f"  {r}  {c}    {v: .8E}\n" for r, row in ((1, t1), (2, t2)) for c, v in zip((1, 2), row)))
    rows = {(r, c): 0.0 for r in range(1, 7) for c in range(1, 7)}
    rows.update({(r, r): 1.0 for r in (1, 2, 4, 5)})
    rows.update({(3, 3): t1[0], (3, 6): t1[1], (6, 3): t2[0], (6, 6): t2[1]})
    return replace_block(card, "USQMIX", "BLOCK USQMIX\n" + "".join(
        f"  {r}  {c}    {v: .8E}\n" for (r, c), v in sorted(rows.items())))


@pytest.mark.parametrize("t1_sign, t2_sign", [(1, -1), (-1, 1)], ids=["t2-row-as-rotation", "t1-row-negated"])
def test_the_free_signs_of_the_stop_rows_change_no_matched_value(run_python, tmp_path, sps1a, t1_sign, t2_sign):
    card = SPS1A.read_text()
    assert "  2  2    -5.37975095E-01" in card, "SPS1a writes the stop mixing as a reflection"
    out = run_point(run_python, tmp_path, BUILD_BODY, card_text=with_stop_rows(card, t1_sign, t2_sign))
    assert out["matched"].keys() == sps1a["matched"].keys()
    for key, value in out["matched"].items():
        assert value == pytest.approx(sps1a["matched"][key], rel=1e-9, abs=1e-15), key


def test_the_singlet_extended_scalar_matching_ignores_the_free_signs_of_the_stop_rows(run_python, tmp_path):
    # The singlet-extended scalar matching reads the stop mixing matrix
    # itself, products of different rows among them.
    base = run_point(run_python, tmp_path, BUILD_BODY, card_text=nmssm_card())["matched"]
    flipped = run_point(run_python, tmp_path, BUILD_BODY, card_text=with_stop_rows(nmssm_card(), -1, 1))["matched"]
    assert flipped.keys() == base.keys()
    assert base["BScalar/CQ1_MU/LO/BSM"][0] != 0.0
    for key, value in flipped.items():
        assert value == pytest.approx(base[key], rel=1e-9, abs=1e-15), key


REFUSED_INIT = """
import json, os
os.environ["TOLVARIN_CACHE_ROOT"] = {cache!r}
from pytolvarin import common, core
config = core.TolvarinConfig()
config.model = common.Model.SUSY
config.flags = {{core.IS_LHA_SPECTRUM: True, core.HAS_WILSON_INPUT: False,
                core.HAS_TH_OBSERVABLE_INPUT: False, core.TOL_AS_SM_MARTY: False}}
master = core.TolvarinMaster()
master.pre_init_add_block("USQMIX", 3, 2)
try:
    master.init({card!r}, config)
    print(json.dumps(None))
except ValueError as error:
    print(json.dumps(str(error)))
"""


def with_mass(card, pdg, text):
    """The card with the MASS entry `pdg` written as `text`."""
    lines = card.splitlines(keepends=True)
    for n, line in enumerate(lines):
        if line.split()[:1] == [str(pdg)]:
            lines[n] = f"   {pdg}     {text}   # edited\n"
            return "".join(lines)
    raise AssertionError(f"no MASS {pdg}")


@pytest.mark.parametrize("pdg, text, particle", [(1000006, "nan", "~t_1"), (1000024, "0.0", "~chi_1+")])
def test_a_spectrum_without_a_usable_sparticle_mass_is_refused_at_init(run_python, tmp_path, pdg, text, particle):
    # Unchecked, either mass turned every branching ratio and 35 matched
    # values into NaN without a word.
    card = tmp_path / "point.slha"
    card.write_text(with_mass(SPS1A.read_text(), pdg, text))
    proc = run_python(REFUSED_INIT.format(cache=str(tmp_path / "cache"), card=str(card)))
    assert proc.returncode == 0, proc.stderr[-3000:]
    message = json.loads(proc.stdout.strip().splitlines()[-1])
    assert message is not None, "init accepted the spectrum"
    assert message.startswith(f"MASS {pdg} ({particle} mass) = ") and str(card) in message, message


def test_a_negative_gluino_mass_is_taken_as_its_modulus_with_the_sign_as_a_phase(run_python, tmp_path, sps1a):
    # SLHA writes the sign of a Majorana mass eigenvalue as a phase. With it
    # the first observable used to fail ("missing sources"): the strong
    # coupling was asked at -607.7 GeV. Only the gluino's chirality flips in
    # epsilon_b turn their sign, so every value that does not read epsilon
    # (C9, C10 and the primed semileptonic coefficients) is that of +607.7.
    card_text = with_mass(SPS1A.read_text(), 1000021, "-6.07713704E+02")
    out = run_point(run_python, tmp_path, """
        wi = W.WilsonInterface()
        build_susy_groups(wi)
        print(json.dumps({"matched": matched(wi), "values": observables([O.BR_BS_MUMU_UNTAG, O.BR_B_XS_GAMMA])}))
        """, card_text=card_text)
    for key, (re, im) in out["matched"].items():
        assert math.isfinite(re) and math.isfinite(im), key
    for key in ("B/C9/LO/BSM", "B/C9/NLO/BSM", "B/C10/LO/BSM", "B/C10/NLO/BSM", "BPrime/CP9/LO/BSM",
                "BPrime/CP10/LO/BSM"):
        assert out["matched"][key] == sps1a["matched"][key], key
    assert out["matched"]["B/C7/LO/BSM"] != sps1a["matched"]["B/C7/LO/BSM"]
    for name, value in out["values"].items():
        assert math.isfinite(value) and value > 0, name


def test_a_stop_far_above_the_weak_scale_leaves_c1_at_nnlo_at_its_decoupled_value(run_python, tmp_path):
    # A squark of mass m enters C1 at NNLO through a term that tends to 52/9 as
    # m/M_W grows, 1e-8 from it already at 1e6 GeV, so that a stop at 1e9 or
    # 1e12 GeV gives the same C1. Its closed form, which cancels 8 A log A
    # terms, gave -0.16 at 1e6, 0.34 at 1e9 and 40 at 1e12 GeV.
    no_mixing = "BLOCK STOPMIX\n  1  1  1.0\n  1  2  0.0\n  2  1  0.0\n  2  2  1.0\n"
    unit = "BLOCK USQMIX\n" + "".join(f"  {r}  {c}  {1.0 if r == c else 0.0:.8E}\n"
                                       for r in range(1, 7) for c in range(1, 7))
    card = replace_block(replace_block(SPS1A.read_text(), "STOPMIX", no_mixing), "USQMIX", unit)
    c1 = {}
    for mass in ("1.0E+06", "1.0E+09", "1.0E+12"):
        point = tmp_path / mass
        point.mkdir()
        out = run_point(run_python, point, BUILD_BODY, card_text=with_mass(card, 1000006, mass))
        c1[mass] = out["matched"]["B/C1/NNLO/BSM"][0]
    assert c1["1.0E+06"] == pytest.approx(c1["1.0E+12"], abs=1e-7)
    assert c1["1.0E+09"] == pytest.approx(c1["1.0E+12"], abs=1e-12)
