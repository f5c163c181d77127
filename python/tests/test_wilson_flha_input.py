"""Complex Wilson coefficients given on an FLHA card (FWCOEF for the real
parts, IMFWCOEF for the imaginary parts) or set from a script, checked
against closed forms and symmetries that do not come from the library's own
formulas: BR(Bs -> mu mu) in |C10|^2, CP asymmetries odd in Im C9, and
meson mixing whose dispersive part moves only in its imaginary part."""
import json
import math
import pathlib
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

PRELUDE = f"""
import json, pathlib
from pytolvarin import common, core, observable, wilson
O, QO, PT, CT = common.Observables, common.QCDOrder, common.ParameterType, common.ContributionType
WG, WC, WB = common.WGroup, common.WCoef, common.WilsonBasis

def init(extra):
    card = pathlib.Path("card.flha")
    card.write_text(pathlib.Path({str(SM_CARD)!r}).read_text() + extra)
    config = core.TolvarinConfig()
    flags = config.flags
    flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
    config.flags = flags
    core.TolvarinMaster().init(str(card), config)

def code(coefficient, order, part):
    return [int(p) for p in common.WCoefMapper.flha_full(coefficient, order, part).get_parts()]

def row(coefficient, order, part, value):
    c = code(coefficient, order, part)
    return f" {{c[0]:08d}} {{c[1]:04d}} {{c[2]:02d}} {{c[3]}} {{value!r}}\\n"

def value(facade, name, bin=None):
    obs = common.ObservableMapper.id_of(name)
    if bin is not None:
        obs = common.BinnedObservableId(obs, tuple(bin))
    facade.add_observable(obs, QO.NNLO)
    result = facade.compute_observable(obs)
    return result[0].value if bin is None else result.value
"""


def run_json(run_python, body):
    proc = run_python(PRELUDE + textwrap.dedent(body))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


def test_an_imaginary_c10_raises_bs_to_mu_mu_by_the_modulus_squared(run_python):
    # With the scalar coefficients and C10' at zero, BR(Bs -> mu mu) at t = 0
    # is proportional to |C10|^2, C10 = C10_SM + i x: the ratio to x = 0 is
    # |C10_SM + i x|^2 / |C10_SM|^2 with C10_SM read from the Wilson
    # interface at the decay's scales and order. The card's IMFWCOEF row and
    # a complex value set from the script give the same.
    values = run_json(run_python, """
        zeroed = "".join(row(c, o, CT.SM, 0.0) for c in (WC.CQ1_MU, WC.CQ2_MU, WC.CPQ1_MU, WC.CPQ2_MU, WC.CP10)
                         for o in (QO.LO, QO.NLO, QO.NNLO))
        c10 = code(WC.C10, QO.LO, CT.BSM)
        init("BLOCK FWCOEF Q= 80.3692\\n" + zeroed + row(WC.C10, QO.LO, CT.BSM, 0.0)
             + "BLOCK IMFWCOEF Q= 80.3692\\n" + row(WC.C10, QO.LO, CT.BSM, 1.0))
        facade = observable.ObservableInterface()
        out = {"card": value(facade, "BR_Bs__mu_mu")}
        for x in (0.0, 0.5, 2.0):
            # The IMFWCOEF row adds i to what is set here.
            facade.set_param("FWCOEF", common.LhaID(*c10), complex(0.0, x - 1.0), PT.WILSON)
            out[str(x)] = value(facade, "BR_Bs__mu_mu")
        scale = lambda block: facade.get_param(block, common.LhaID(1), PT.WILSON)
        request = common.WilsonBuildConfig()
        request.groups = {common.GroupMapper.to_id(WG.B)}
        request.matching_scale, request.hadronic_scale, request.order = scale("EW_SCALE"), scale("B_SCALE"), QO.NNLO
        reader = wilson.wilson_interface.WilsonInterface()
        reader.build(request)
        sm = reader.get_FR(WG.B, WC.C10, QO.NNLO, CT.SM, WB.STANDARD)
        out["C10_SM"] = [sm.real(), sm.imag()]
        print(json.dumps(out))
    """)
    c10_sm = complex(*values["C10_SM"])
    assert -4.5 < c10_sm.real < -3.8 and c10_sm.imag == 0.0
    for x in (0.5, 1.0, 2.0):
        expected = abs(c10_sm + 1j * x) ** 2 / abs(c10_sm) ** 2
        got = (values["card"] if x == 1.0 else values[str(x)]) / values["0.0"]
        assert got == pytest.approx(expected, rel=1e-9), x


def test_a_cp_asymmetry_of_b_to_kstar_mu_mu_is_odd_and_linear_in_im_c9(run_python):
    # Without the CKM phase (eta-bar = 0) the only weak phase is Im C9: the
    # CP asymmetries vanish at real coefficients, change sign with Im C9 and
    # grow linearly at small Im C9. A_8 needs no strong phase, A_CP does.
    values = run_json(run_python, """
        c9 = common.LhaID(*code(WC.C9, QO.LO, CT.BSM))
        init("BLOCK VCKMIN\\n 4 0.0\\nBLOCK FWCOEF Q= 80.3692\\n" + row(WC.C9, QO.LO, CT.BSM, 0.0))
        facade = observable.ObservableInterface()
        out = {}
        for y in (0.0, 0.05, -0.05, 0.1, -0.1):
            facade.set_param("FWCOEF", c9, complex(0.0, y), PT.WILSON)
            out[str(y)] = {name: value(facade, name, (4.0, 6.0))
                           for name in ("A_8_B0__K*0_mu_mu", "A_CP_B0__K*0_mu_mu", "P'_5_B0__K*0_mu_mu")}
        print(json.dumps(out))
    """)
    for name in ("A_8_B0__K*0_mu_mu", "A_CP_B0__K*0_mu_mu"):
        at = lambda y: values[str(y)][name]
        odd = lambda y: (at(y) - at(-y)) / 2
        assert abs(at(0.0)) < 1e-12, name
        assert abs(odd(0.05)) > 1e-5, name
        assert abs(at(0.05) + at(-0.05)) < 1e-9 * abs(odd(0.05)) + 1e-15, name
        assert odd(0.1) / odd(0.05) == pytest.approx(2.0, rel=0.02), name
    # A CP-even observable is even in Im C9.
    p5 = lambda y: values[str(y)]["P'_5_B0__K*0_mu_mu"]
    assert p5(0.1) == pytest.approx(p5(-0.1), rel=1e-9)


def test_imaginary_mixing_coefficients_move_the_phase_and_epsilon_k_only(run_python):
    # A purely imaginary new-physics coefficient of the (V-A)x(V-A) operator
    # adds to the imaginary part of M_12 alone (real bag parameters, real
    # running): Delta M cos(phi) = 2 Re M_12 stays, while Im M_12, and with
    # it phi_s and |epsilon_K|, moves linearly and oddly with it. The card's
    # IMFWCOEF rows reach the mixing group, and set_param moves them.
    values = run_json(run_python, """
        bs = common.LhaID(*code(WC.C_BS_1, QO.LO, CT.BSM))
        k = common.LhaID(*code(WC.C_SD_1, QO.LO, CT.BSM))
        init("BLOCK FWCOEF Q= 80.3692\\n" + row(WC.C_BS_1, QO.LO, CT.BSM, 0.0) + row(WC.C_SD_1, QO.LO, CT.BSM, 0.0)
             + "BLOCK IMFWCOEF Q= 80.3692\\n" + row(WC.C_BS_1, QO.LO, CT.BSM, 1e-12)
             + row(WC.C_SD_1, QO.LO, CT.BSM, 1e-16))
        facade = observable.ObservableInterface()
        names = ("Delta_M_Bs", "phi_s", "Delta_M_K", "|epsilon_K|")
        out = {"1": {n: value(facade, n) for n in names}}
        for f in (0.0, 2.0, -1.0):
            facade.set_param("IMFWCOEF", bs, f * 1e-12, PT.WILSON)
            facade.set_param("IMFWCOEF", k, f * 1e-16, PT.WILSON)
            out[str(int(f))] = {n: value(facade, n) for n in names}
        print(json.dumps(out))
    """)
    at = lambda f, n: values[str(f)][n]
    re_m12 = lambda f: at(f, "Delta_M_Bs") * math.cos(at(f, "phi_s"))
    im_m12 = lambda f: at(f, "Delta_M_Bs") * math.sin(at(f, "phi_s"))
    assert at(1, "phi_s") > at(0, "phi_s") + 0.01, "the card's row moves phi_s"
    for f in (1, 2, -1):
        assert re_m12(f) == pytest.approx(re_m12(0), rel=1e-12), f
        assert im_m12(f) - im_m12(0) == pytest.approx(f * (im_m12(1) - im_m12(0)), rel=1e-9), f
        assert at(f, "Delta_M_K") == at(0, "Delta_M_K"), f
    # |epsilon_K| is |Im M_12^K| over the measured Delta M_K: Im M_12^K moves
    # linearly, here without a change of sign.
    eps = lambda f: at(f, "|epsilon_K|")
    assert eps(1) != pytest.approx(eps(0), rel=1e-3)
    assert eps(2) - eps(0) == pytest.approx(2 * (eps(1) - eps(0)), rel=1e-9)
    assert eps(-1) - eps(0) == pytest.approx(-(eps(1) - eps(0)), rel=1e-9)


def test_an_imaginary_charged_current_coefficient_adds_in_quadrature(run_python):
    # BR(B -> tau nu) is proportional to |C_V1|^2 with C_V1 = 1 in the
    # Standard Model: an imaginary new-physics part i y gives 1 + y^2.
    values = run_json(run_python, """
        init("BLOCK FWCOEF Q= 80.3692\\n 04051516 0001 00 1 0.0\\n"
             "BLOCK IMFWCOEF Q= 80.3692\\n 04051516 0001 00 1 0.3\\n")
        facade = observable.ObservableInterface()
        out = [value(facade, "R_tau_nu")]
        facade.set_param("FWCOEF", common.LhaID(4051516, 1, 0, 1), 0.2 + 0.1j, PT.WILSON)
        out.append(value(facade, "R_tau_nu"))
        try:
            facade.set_param("FWCOEF", common.LhaID(4051516, 1, 0, 1), "0.5j", PT.WILSON)
        except TypeError as e:
            out.append(str(e))
        print(json.dumps(out))
    """)
    assert values[0] == pytest.approx(1.09, rel=1e-12)
    assert values[1] == pytest.approx(abs(1.2 + 0.4j) ** 2, rel=1e-12)
    assert values[2].startswith("set_param(): argument 'value' takes a float or a complex (the new central value)")


ALPHA_S = """
def alpha_s(mu):
    return core.QCDProvider().compute_alphas(common.AlphasConfig(mu, common.MassType.POLE, common.MassType.POLE))

def scales():
    wilson_params = core.ParameterProvider(PT.WILSON)
    return wilson_params("EW_SCALE", common.LhaID(1)).real(), wilson_params("B_SCALE", common.LhaID(1)).real()
"""


def test_charged_current_coefficients_given_at_the_block_scale_run_to_the_decays_scale(run_python):
    # At LO the scalar density runs as 1/m_q (gamma^(0) = -6 C_F) and the
    # tensor current with gamma^(0) = 2 C_F, so from mu_W to mu_b (five
    # flavours, beta0 = 23/3) C_S takes (a_b/a_W)^(12/23), C_T (a_b/a_W)^(-4/23);
    # C_V1, C_V2 do not run. Below mu_b c -> s goes on with four flavours to
    # the charm scale, (a_c/a_b)^(12/25). BR(B -> tau nu) then follows
    # |1 - r (C_S1 - C_S2)(mu_b)|^2, r = m_B^2/((m_u + m_b) m_tau).
    values = run_json(run_python, ALPHA_S + textwrap.dedent("""
        init("BLOCK FWCOEF Q= 80.3692\\n"
             " 04051516 0003 00 1 -0.05\\n"   # C_S1_bu
             " 04051516 4241 00 1 0.1\\n"     # C_V2_bc
             " 04051516 3231 00 1 0.2\\n"     # C_S1_bc
             " 04051516 4343 00 1 0.3\\n"     # C_T_bc
             " 04051516 0033 00 1 0.4\\n")    # C_S1_cs
        facade = observable.ObservableInterface()
        out = {"R_tau_nu": value(facade, "R_tau_nu")}
        mu_w, mu_b = scales()
        wi = wilson.wilson_interface.WilsonInterface()
        request = common.WilsonBuildConfig()
        request.groups = {common.GroupMapper.to_id(g) for g in (WG.CC_bc, WG.CC_cs)}
        request.matching_scale, request.hadronic_scale, request.order = mu_w, mu_b, QO.LO
        wi.build(request)
        for group, name in ((WG.CC_bc, "C_V2_bc"), (WG.CC_bc, "C_S1_bc"), (WG.CC_bc, "C_T_bc"),
                            (WG.CC_cs, "C_S1_cs")):
            c = getattr(WC, name)
            out[name] = [wi.get_M(group, c, QO.LO, CT.BSM).real(), wi.get_R(group, c, QO.LO, CT.BSM).real()]
        mu_c = core.ParameterProvider(PT.WILSON)("D_SCALE", common.LhaID(1)).real()
        sm = lambda block, *code: core.ParameterProvider(PT.SM)(block, common.LhaID(*code)).real()
        out.update(a_w=alpha_s(mu_w), a_b=alpha_s(mu_b), a_c=alpha_s(mu_c), m_u=sm("MASS", 2),
                   m_b=sm("SMINPUTS", 5), m_tau=sm("MASS", 15),
                   m_B=core.ParameterProvider(PT.FLAVOR)("FMASS", common.LhaID(521)).real())
        print(json.dumps(out))
    """))
    to_b = values["a_b"] / values["a_w"]
    scalar, tensor = to_b ** (12 / 23), to_b ** (-4 / 23)
    assert 1.3 < scalar < 1.4 and 0.88 < tensor < 0.92
    for name, factor in (("C_V2_bc", 1.0), ("C_S1_bc", scalar), ("C_T_bc", tensor),
                         ("C_S1_cs", scalar * (values["a_c"] / values["a_b"]) ** (12 / 25))):
        matched, run = values[name]
        assert run == pytest.approx(factor * matched, rel=1e-9), name
    r = values["m_B"] ** 2 / ((values["m_u"] + values["m_b"]) * values["m_tau"])
    assert values["R_tau_nu"] == pytest.approx((1 - 0.05 * r * scalar) ** 2, rel=1e-9)
    # Read as a b-scale value, the card's C_S1_bu would give 0.660.
    assert (1 - 0.05 * r) ** 2 == pytest.approx(0.660, abs=1e-3)
    assert values["R_tau_nu"] == pytest.approx(0.551, abs=0.01)


def test_a_scalar_given_at_a_higher_scale_is_the_one_given_at_m_w_run_up(run_python):
    # The card's scale is where its values hold: C_S1 at Q = 160 GeV gives
    # the rates of C_S1 (a_W/a_160)^(12/23) at Q = M_W (five flavours, the
    # quark-mass running); the vector coefficient is the same at every Q.
    def at(q, s1, v2):
        return run_json(run_python, ALPHA_S + textwrap.dedent(f"""
            init("BLOCK FWCOEF Q= {q!r}\\n 04051516 3231 00 1 {s1!r}\\n 04051516 4241 00 1 {v2!r}\\n")
            facade = observable.ObservableInterface()
            print(json.dumps({{"R_D": value(facade, "R_D"), "R_D*": value(facade, "R_D*"),
                              "a": alpha_s(80.3692) / alpha_s(160.0)}}))
        """))
    high = at(160.0, 0.3, 0.1)
    low = at(80.3692, 0.3 * high["a"] ** (12 / 23), 0.1)
    assert high["a"] > 1.05
    for name in ("R_D", "R_D*"):
        assert high[name] == pytest.approx(low[name], rel=1e-9), name
    assert at(80.3692, 0.3, 0.1)["R_D"] != pytest.approx(high["R_D"], rel=1e-3)
