"""The ten decays from Python on the shipped Standard-Model defaults: each
observable within a band around its published value, the leptonic rates
equal to their formula evaluated here on the same inputs, and the charged
Higgs of a type-II two-Higgs-doublet model given as FLHA coefficients.

The bands are wide enough for the library's inputs (PDG 2024, FLAG 2021,
lattice bag parameters) and its truncated perturbative series, and narrow
enough to catch a factor or a sign. Each script runs in a fresh interpreter:
the parameter database is one per process."""
import json
import math
import pathlib
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
HBAR = 6.58211889e-25  # GeV s

# observable: (low, high, published value and source)
BANDS = {
    "BRuntag_Bs__mu_mu": (3.2e-9, 4.0e-9, "3.66(14)e-9, Beneke, Bobeth, Szafron 2019"),
    "BR_Bd__mu_mu": (0.85e-10, 1.2e-10, "1.03(5)e-10, Beneke, Bobeth, Szafron 2019"),
    "Delta_M_Bs": (16.5, 19.5, "18.4(+0.7 -1.2) ps^-1, Di Luzio, Kirk, Lenz, Rauh 2019"),
    "Delta_M_Bd": (0.45, 0.62, "0.533(+22 -36) ps^-1, Di Luzio, Kirk, Lenz, Rauh 2019"),
    "phi_s": (-0.042, -0.032, "-2 beta_s = -0.037, CKM fits"),
    "phi_d": (0.74, 0.83, "2 beta = 0.79, CKM fits"),
    "|epsilon_K|": (1.7e-3, 2.9e-3, "2.16(18)e-3, Brod, Gorbahn, Stamou 2020"),
    "BR_K__pi_nu_nu": (6.8e-11, 9.5e-11, "8.60(42)e-11, Buras, Venturini 2021"),
    "BR_KL__pi0_nu_nu": (2.4e-11, 3.6e-11, "2.94(15)e-11, Buras, Venturini 2021"),
    "BR_K_S__mu_mu": (4.0e-12, 6.5e-12, "5.2(1.5)e-12, Isidori, Unterdorfer 2004"),
    # Three standard deviations of the measurement; the long-distance
    # constants K_ll 3, 4 were derived to reproduce it.
    "BR_K_L__mu_mu": (6.51e-9, 7.17e-9, "measured 6.84(11)e-9, PDG 2024"),
    "BR_Bu__tau_nu": (0.75e-4, 1.0e-4, "measured 1.09(24)e-4, PDG 2024"),
    "R_D": (0.28, 0.32, "0.298(4), HFLAV 2023"),
    "R_D*": (0.23, 0.27, "0.254(5), HFLAV 2023"),
    "P_tau_B0__D_tau_nu": (0.30, 0.36, "0.325(9), Tanaka, Watanabe 2013"),
    "P_tau_B0__D*_tau_nu": (-0.55, -0.45, "-0.497(13), Tanaka, Watanabe 2013"),
}

PRELUDE = f"""
import json
from pytolvarin import common, core, observable
O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
SM_CARD = {str(SM_CARD)!r}

def read(type_, block, *code):
    value = core.ParameterProvider(type_)(block, common.LhaID(*code))
    return [value.real(), value.imag()]

def computed(facade, observables, order):
    for o in observables:
        facade.add_observable(o, order)
    return {{str(k): v[0].value for k, v in facade.compute_all().items()}}
"""


def run_json(run_python, body):
    proc = run_python(PRELUDE + textwrap.dedent(body))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="module")
def defaults(tmp_path_factory, build_dir):
    """Every observable of the table, selected at NNLO (each decay caps it at
    its highest order) and computed in one pass, K_L and K_S -> mu mu side by
    side, and the inputs of the leptonic formulas."""
    import os
    import subprocess
    import sys

    def run(code):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build_dir / "python"), env.get("PYTHONPATH")]))
        return subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path_factory.mktemp("defaults"),
                              capture_output=True, text=True, timeout=300)

    return run_json(run, """
        core.TolvarinMaster().init(SM_CARD)
        values = computed(observable.ObservableInterface(), [
            O.DELTA_M_BS, O.DELTA_M_BD, O.PHI_S, O.PHI_D, O.ABS_EPSILON_K, O.X_D, O.BR_K__PI_NU_NU,
            O.BR_KL__PI0_NU_NU, O.BR_KL__MU_MU, O.BR_KS__MU_MU, O.BR_BU_TAU_NU, O.R_TAU_NU, O.R_D, O.R_DSTAR,
            O.P_TAU_B0__D_TAU_NU, O.P_TAU_B0__DSTAR_TAU_NU, O.BR_D__MU_NU, O.BR_DS__MU_NU, O.BR_DS__TAU_NU, O.BR_K__MU_NU__BR_PI__MU_NU,
            O.R_MU23], QO.NNLO)
        # B -> l l on a facade of its own: its groups are built at its order.
        values.update(computed(observable.ObservableInterface(), [O.BR_BS_MUMU_UNTAG, O.BR_BD_MUMU], QO.NNLO))
        # The same with decays of other groups on one facade: computing them
        # in turn freezes and releases the B group's blocks in both bases.
        mixed = computed(observable.ObservableInterface(), [O.BR_BS_MUMU_UNTAG, O.DELTA_M_BS, O.R_DSTAR], QO.NNLO)
        values.update({"mixed " + k: v for k, v in mixed.items()})
        inputs = {}
        for block, codes in {"SMINPUTS": [(2,)], "MASS": [(13,), (15,)], "VCKM": [(0, 0), (0, 1), (0, 2), (1, 0), (1, 1)]}.items():
            for code in codes:
                inputs[block + str(code)] = read(PT.SM, block, *code)
        for block in ("FMASS", "FLIFE"):
            for pdg in (211, 321, 411, 431, 521):
                inputs[block + str((pdg,))] = read(PT.FLAVOR, block, pdg)
        for pdg in (211, 321, 411, 431, 521):
            inputs["FCONST" + str((pdg, 1))] = read(PT.FLAVOR, "FCONST", pdg, 1)
        inputs["FCONSTRATIO"] = read(PT.FLAVOR, "FCONSTRATIO", 321, 211, 1, 1)
        inputs["K_lnu"] = read(PT.DECAY, "K_lnu", 1)
        print(json.dumps({"values": values, "inputs": inputs}))
    """)


@pytest.mark.parametrize("name", list(BANDS))
def test_within_the_band_of_its_published_value(defaults, name):
    low, high, published = BANDS[name]
    value = defaults["values"][name]
    assert low <= value <= high, f"{name} = {value:.4g}, published {published}"


def test_decays_sharing_a_facade_compute_what_they_compute_alone(defaults):
    values = defaults["values"]
    for name in ("BRuntag_Bs__mu_mu", "Delta_M_Bs", "R_D*"):
        assert values["mixed " + name] == pytest.approx(values[name], rel=1e-12), name


def leptonic_rate(inputs, meson, lepton, ckm):
    """tau G_F^2 f^2 m_l^2 m_P (1 - m_l^2/m_P^2)^2 |V|^2 / (8 pi), helicity
    suppressed, from the database's inputs."""
    G_F = inputs["SMINPUTS(2,)"][0]
    f = inputs[f"FCONST({meson}, 1)"][0]
    m_P = inputs[f"FMASS({meson},)"][0]
    tau = inputs[f"FLIFE({meson},)"][0] / HBAR
    m_l = inputs[f"MASS({lepton},)"][0]
    V = complex(*inputs[f"VCKM{ckm}"])
    return tau * G_F ** 2 / (8 * math.pi) * f ** 2 * m_l ** 2 * m_P * (1 - m_l ** 2 / m_P ** 2) ** 2 * abs(V) ** 2


def test_leptonic_rates_are_their_formula_on_the_same_inputs(defaults):
    values, inputs = defaults["values"], defaults["inputs"]
    cases = [("BR_Bu__tau_nu", 521, 15, (0, 2)), ("BR_D__mu_nu", 411, 13, (1, 0)),
             ("BR_Ds__mu_nu", 431, 13, (1, 1)), ("BR_Ds__tau_nu", 431, 15, (1, 1))]
    for name, meson, lepton, ckm in cases:
        assert values[name] == pytest.approx(leptonic_rate(inputs, meson, lepton, ckm), rel=1e-10), name
    # K/pi: the decay constants enter only as their ratio, with the radiative
    # correction (1 - delta).
    ratio = (leptonic_rate(inputs, 321, 13, (0, 1)) / leptonic_rate(inputs, 211, 13, (0, 0))
             * (inputs["FCONSTRATIO"][0] * inputs["FCONST(211, 1)"][0] / inputs["FCONST(321, 1)"][0]) ** 2
             * (1 - inputs["K_lnu"][0]))
    assert values["BR_K__mu_nu / BR_pi__mu_nu"] == pytest.approx(ratio, rel=1e-10)
    assert values["R_tau_nu"] == 1.0
    assert values["R_mu23"] == 1.0
    assert values["x_D"] == 0.0


def test_epsilon_k_follows_the_kaon_bag_parameter(run_python):
    # |epsilon_K| = kappa_eps |Im M_12| / (sqrt 2 Delta M_K) over the measured
    # Delta M_K, and Im M_12 is B_K times a factor free of it: |epsilon_K| is
    # the classic constraint on B_K and scales with it, while the
    # short-distance Delta M_K scales too. On the defaults it lies between the
    # exclusive-|V_cb| predictions and the inclusive 2.16(18)e-3 (Brod,
    # Gorbahn, Stamou 2020; measured 2.228(11)e-3, PDG 2024).
    values = run_json(run_python, """
        core.TolvarinMaster().init(SM_CARD)
        facade = observable.ObservableInterface()
        out = {"shipped": computed(facade, [O.ABS_EPSILON_K], QO.LO)}
        for b_k in (0.524, 0.6, 0.8):
            facade.set_param("FBAG", common.LhaID(311, 1), b_k, PT.FLAVOR)
            out[str(b_k)] = computed(facade, [O.ABS_EPSILON_K, O.DELTA_M_K], QO.LO)
        out["measured"] = read(PT.DECAY, "M0_Mix", 13)[0]
        print(json.dumps(out))
    """)
    assert values["measured"] == pytest.approx(3.484e-15, rel=1e-12)  # PDG 2024
    low = values["0.524"]
    for b_k in (0.6, 0.8):
        scaled = values[str(b_k)]
        assert scaled["|epsilon_K|"] / low["|epsilon_K|"] == pytest.approx(b_k / 0.524, rel=1e-12), b_k
        assert scaled["Delta_M_K"] / low["Delta_M_K"] == pytest.approx(b_k / 0.524, rel=1e-12), b_k
    assert 1.8e-3 <= values["shipped"]["|epsilon_K|"] <= 2.3e-3


FLHA_CARD_SCRIPT = """
config = core.TolvarinConfig()
f = config.flags
f[core.ExternalFlag.IS_LHA_SPECTRUM] = True
f[core.ExternalFlag.HAS_WILSON_INPUT] = True
config.flags = f
core.TolvarinMaster().init(CARD, config)
facade = observable.ObservableInterface()
print(json.dumps(computed(facade, [O.R_TAU_NU, O.BR_BU_TAU_NU], QO.LO)))
"""


# The FWCOEF block is read whatever the card's name: ".slha" as ".flha".
@pytest.mark.parametrize("suffix", [".flha", ".slha"])
@pytest.mark.parametrize("tan_beta, m_h, effect", [(30.0, 500.0, "suppressed"), (60.0, 200.0, "enhanced")])
def test_a_type_two_charged_higgs_from_an_flha_card(run_python, tmp_path, tan_beta, m_h, effect, suffix):
    # The masses the calculator uses: m_u (MASS 2), m_b(m_b) (SMINPUTS 5),
    # m_tau (MASS 15) and m_B+ (FMASS 521), from the same database.
    masses = run_json(run_python, """
        core.TolvarinMaster().init(SM_CARD)
        observable.ObservableInterface()
        a = lambda mu: core.QCDProvider().compute_alphas(common.AlphasConfig(mu, common.MassType.POLE,
                                                                             common.MassType.POLE))
        print(json.dumps([read(PT.SM, "MASS", 2)[0], read(PT.SM, "SMINPUTS", 5)[0], read(PT.SM, "MASS", 15)[0],
                          read(PT.FLAVOR, "FMASS", 521)[0], a(80.0) / a(read(PT.WILSON, "B_SCALE", 1)[0])]))
    """)
    m_u, m_b, m_tau, m_B, eta = masses
    # C_S1 - C_S2 = -tan^2(beta) (m_u + m_b) m_tau / M_H+^2 with C_V1 = 1: a
    # type-II charged Higgs has C_S1 = -m_b m_tau tan^2(beta) / M_H+^2
    # (Tanaka, Watanabe 2013), here with m_u + m_b so that the ratio is exact.
    C_S1 = -tan_beta ** 2 * (m_u + m_b) * m_tau / m_h ** 2
    # That is its value at mu_b; the card's, at Q = 80 GeV, runs there as a
    # quark mass, times (a_s(mu_b)/a_s(80 GeV))^(12/23) at LO.
    C_S1 = C_S1 * eta ** (12 / 23)
    card = tmp_path / ("thdm_cc" + suffix)
    card.write_text(SM_CARD.read_text() + textwrap.dedent(f"""\
        BLOCK FWCOEF Q= 80.0
           04051516   0001   00   2   1.0      # C_V1_bu, SM plus new physics
           04051516   0003   00   2   {C_S1!r}   # C_S1_bu
        """))
    values = run_json(run_python, f"CARD = {str(card)!r}\n" + FLHA_CARD_SCRIPT)
    expected = (1 - tan_beta ** 2 * m_B ** 2 / m_h ** 2) ** 2
    assert values["R_tau_nu"] == pytest.approx(expected, rel=1e-10)
    assert (values["R_tau_nu"] < 1) == (effect == "suppressed")


def test_an_input_changed_between_two_computations_of_one_facade_reaches_every_decay(run_python):
    # compute_all enables the decays in turn, each freezing the Wilson groups
    # of the others; the next computation must release them again, or a
    # changed input (here the top mass) never reaches the coefficients.
    selection = "[O.BR_BS_MUMU_UNTAG, O.DELTA_M_BS, O.R_DSTAR]"
    changed_first = run_json(run_python, f"""
        core.TolvarinMaster().init(SM_CARD)
        top = core.ParameterProvider(PT.SM)("SMINPUTS", common.LhaID(6)).real()
        facade = observable.ObservableInterface()
        facade.set_param("SMINPUTS", common.LhaID(6), 1.1 * top, PT.SM)
        print(json.dumps(computed(facade, {selection}, QO.NNLO)))
    """)
    changed_between = run_json(run_python, f"""
        core.TolvarinMaster().init(SM_CARD)
        top = core.ParameterProvider(PT.SM)("SMINPUTS", common.LhaID(6)).real()
        facade = observable.ObservableInterface()
        before = computed(facade, {selection}, QO.NNLO)
        facade.set_param("SMINPUTS", common.LhaID(6), 1.1 * top, PT.SM)
        again = {{str(k): v[0].value for k, v in facade.compute_all().items()}}
        alone = facade.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value
        print(json.dumps({{"before": before, "again": again, "alone": alone}}))
    """)
    name = "BRuntag_Bs__mu_mu"
    assert changed_between["before"][name] != pytest.approx(changed_first[name], rel=1e-3)
    assert changed_between["again"] == pytest.approx(changed_first, rel=1e-12)
    assert changed_between["alone"] == pytest.approx(changed_first[name], rel=1e-12)


def test_a_second_facade_computes_with_inputs_changed_after_the_first_froze_its_groups(run_python):
    # The first facade leaves all but one decay's Wilson groups frozen; a
    # second facade composes the same coefficients anew and must see the
    # changed input. Both facades share the database's coefficient blocks,
    # so the second is kept while the first computes again.
    values = run_json(run_python, """
        core.TolvarinMaster().init(SM_CARD)
        top = core.ParameterProvider(PT.SM)("SMINPUTS", common.LhaID(6)).real()
        selection = [O.BR_BS_MUMU_UNTAG, O.DELTA_M_BS, O.R_DSTAR]
        first = observable.ObservableInterface()
        before = computed(first, selection, QO.NNLO)
        first.set_param("SMINPUTS", common.LhaID(6), 1.1 * top, PT.SM)
        second_facade = observable.ObservableInterface()
        second = computed(second_facade, selection, QO.NNLO)
        again = {str(k): v[0].value for k, v in first.compute_all().items()}
        print(json.dumps({"before": before, "second": second, "again": again}))
    """)
    name = "BRuntag_Bs__mu_mu"
    assert values["second"][name] != pytest.approx(values["before"][name], rel=1e-3)
    assert values["again"] == pytest.approx(values["second"], rel=1e-12)
