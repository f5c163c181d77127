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
