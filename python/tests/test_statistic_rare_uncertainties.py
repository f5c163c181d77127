"""The theory uncertainty of P'_5 of B0 -> K*0 mu mu that the Monte Carlo
propagates: the non-factorisable power corrections of the shipped defaults
are among its nuisances, and the variance they add is the one a first-order
expansion in them gives, computed here a second way with the observable
facade alone; the variance of the other nuisances is the first-order one of
the uncertainties and correlations the shipped files state. One fresh
interpreter (one database per process)."""
import json
import math
import pathlib
import re
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
SHIPPED_NUISANCES = REPO / "assets" / "default" / "nuisances.json"

# The low-q^2 power corrections of B -> K*: magnitudes a (18_1_i), b (18_2_i)
# and their phases (18_4_i, 18_5_i) for the six transversity amplitudes; the
# high-q^2 ones (18_3_i, 18_6_i) for the eight amplitudes.
LOW = [(m, p, i) for i in range(1, 7) for m, p in ((1, 4), (2, 5))]
HIGH = [(3, 6, i) for i in range(1, 9)]
# The helicity shifts of B -> K*: entries 22, 23, 24, real and imaginary
# part, three helicities, B0 and B+.
SHIFTS = ["%d_%d_%d_%d" % (e, p, l, c) for e in (22, 23, 24) for p in (1, 2) for l in (1, 2, 3) for c in (1, 2)]
DRAWS = 600


def flat_ranges():
    """(min_val, max_val) of each shipped flat B_Ks entry, by code."""
    entries = json.loads(SHIPPED_NUISANCES.read_text())["nuisances"]
    return {e["code"]: (e["min_val"], e["max_val"]) for e in entries
            if e["block"] == "B_Ks" and e["distribution"] == "flat"}


SCRIPT = """
import json, math
from pytolvarin import common, core, observable, statistic as st
PT = common.ParameterType
core.TolvarinMaster().init({card!r})
oi = observable.ObservableInterface()
ident = common.ObservableMapper.to_id(common.Observables.P_PRIME_5_B0__KSTAR0_MU_MU)
p5 = common.BinnedObservableId(ident, (4.0, 6.0))
oi.add_observable(p5, common.QCDOrder.NNLO, True)
low, frozen, helicity = {low!r}, {frozen!r}, {helicity!r}

def freeze(name, codes):
    with open(name, "w") as out:
        out.write("nuisances:\\n" + "".join(
            "  - {{block: B_Ks, code: '%s', min_val: 0.0, max_val: 1.0e-12, distribution: flat}}\\n" % code
            for code in codes))
    return name

def draws(user_file, show):
    c = st.StatisticConfig()
    c.print_mc_progress = False
    c.print_mc_config = show
    c.MC_draws, c.MC_threads, c.MC_seed = {draws}, 3, 20261228
    s = st.StatisticInterface(c, oi)
    s.set_nuisance_user_file(user_file)
    r = s.compute_uncertainties_and_sampling()
    scale = [value for d in r.mc_real.sampled_params for key, value in d.items()
             if "SCALE_NUIS" in repr(key) and key.code == common.LhaID(2)]
    return r.summary[0].sigma, [list(d.values())[0] for d in r.mc_real.sampled_obss], scale

# The helicity shifts held within 1e-12 of 0 in both runs: P'_5 is not
# linear enough in them over their spread for the first-order budget below
# (their draws are checked on their own).
full, full_draws, full_scale = draws(freeze("helicity.yaml", helicity), True)
# The same draws of every other nuisance (same seed, same nuisance set), the
# power corrections held within 1e-12 of 0 as well.
rest, rest_draws, rest_scale = draws(freeze("frozen.yaml", frozen + helicity), False)

def set_pc(code, value):
    oi.set_param("B_Ks", common.LhaID(*(int(x) for x in code.split("_"))), value, PT.DECAY)

# dP5/d(Re r) and dP5/d(Im r) of each correction r = a exp(i phi) at r = 0,
# at the hadronic scale mu_b 2^x for x = 0, 1/2, 1: the non-factorisable
# amplitudes the corrections multiply grow with the scale.
eps = 1e-3
gradients = []
for x in (0.0, 0.5, 1.0):
    oi.set_param("SCALE_NUIS", common.LhaID(2), x, PT.WILSON)
    central = oi.compute_observable(p5).value
    at_x = []
    for m, p, i in low:
        row = []
        for phase in (0.0, math.pi / 2):
            set_pc("18_%d_%d" % (m, i), eps)
            set_pc("18_%d_%d" % (p, i), phase)
            row.append((oi.compute_observable(p5).value - central) / eps)
            set_pc("18_%d_%d" % (m, i), 0.0)
            set_pc("18_%d_%d" % (p, i), 0.0)
        at_x.append(row)
    gradients.append(at_x)
oi.set_param("SCALE_NUIS", common.LhaID(2), 0.0, PT.WILSON)

# The variance the other nuisances give to first order, from the shipped
# files alone: the uncertainty of each Gaussian entry (stat and syst in
# quadrature), their published correlations (the form-factor coefficients
# above all), and over each flat scale exponent x in [0, 1] the variance of
# P'_5(x) by Simpson's rule on five points.
def table(name):
    with open({defaults!r} + "/" + name) as f:
        return json.load(f)
sigma, rho = {{}}, {{}}
for name in ("parameters.json", "parameters_generated.json"):
    for block, entries in table(name).items():
        for code, e in entries.items():
            sigma[(block, code)] = math.hypot(e.get("stat_error", 0.0), e.get("syst_error", 0.0))
for name in ("parameters_corr.json", "parameters_corr_generated.json"):
    for e in table(name)["correlations"]:
        a, b = (e["block_1"], e["id_1"]), (e["block_2"], e["id_2"])
        rho[(a, b)] = rho[(b, a)] = e["stat_correlation"]
flat = {{(e["block"], e["code"]) for e in table("nuisances.json")["nuisances"] if e["distribution"] == "flat"}}
central = oi.compute_observable(p5).value
shifts, scale_variance = {{}}, 0.0
for pid, value in st.StatisticInterface(st.StatisticConfig(), oi).get_active_observable_dependencies().items():
    key = (pid.block.to_string(), pid.code.to_string())
    if key in flat or (key[0] == "B_Ks" and key[1] in helicity):
        continue
    h = 0.5 * sigma[key]
    oi.set_param(key[0], pid.code, value + h, pid.type)
    up = oi.compute_observable(p5).value
    oi.set_param(key[0], pid.code, value - h, pid.type)
    down = oi.compute_observable(p5).value
    oi.set_param(key[0], pid.code, value, pid.type)
    shifts[key] = (up - down) / (2.0 * h) * sigma[key]
for code in (1, 2):
    at = []
    for x in (0.0, 0.25, 0.5, 0.75, 1.0):
        oi.set_param("SCALE_NUIS", common.LhaID(code), x, PT.WILSON)
        at.append(oi.compute_observable(p5).value)
    oi.set_param("SCALE_NUIS", common.LhaID(code), 0.0, PT.WILSON)
    weights = (1.0 / 12, 4.0 / 12, 2.0 / 12, 4.0 / 12, 1.0 / 12)
    mean = sum(w * v for w, v in zip(weights, at))
    scale_variance += sum(w * (v - mean) ** 2 for w, v in zip(weights, at))
keys = list(shifts)
correlated = sum(shifts[a] * shifts[b] * (1.0 if a == b else rho.get((a, b), 0.0)) for a in keys for b in keys)
budget = dict(correlated=correlated, uncorrelated=sum(v * v for v in shifts.values()), scales=scale_variance,
              sigmas={{"%s:%s" % key: sigma[key] for key in keys}}, back=oi.compute_observable(p5).value - central)
print(json.dumps(dict(full=full, rest=rest, gradients=gradients, full_draws=full_draws, budget=budget,
                      rest_draws=rest_draws, same_scales=full_scale == rest_scale and len(full_scale) > 0)))
"""


@pytest.mark.long
def test_the_power_corrections_join_the_p5_uncertainty_in_quadrature(run_python):
    ranges = flat_ranges()
    codes = ["18_%d_%d" % (m, i) for m, _, i in LOW] + ["18_%d_%d" % (p, i) for _, p, i in LOW]
    codes += ["18_%d_%d" % (k, i) for m, p, i in HIGH for k in (m, p)]
    # Every power correction of the decay is shipped as a flat nuisance.
    assert sorted(ranges) == sorted(codes)
    frozen = ["18_%d_%d" % (k, i) for m, p, i in LOW + HIGH for k in (m, p)]
    proc = run_python(textwrap.dedent(SCRIPT.format(card=str(SM_CARD), low=LOW, frozen=frozen, helicity=SHIFTS,
                                                    draws=DRAWS, defaults=str(SHIPPED_NUISANCES.parent))))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    out = json.loads(proc.stdout.strip().splitlines()[-1])

    # The Monte Carlo varies each of them, flat over its shipped range.
    for code in codes:
        lo, hi = ranges[code]
        assert f"retained B_Ks:{code} | value=0 |" in proc.stdout and \
            f"B_Ks:{code} | value=0 | sigma={(hi - lo) / math.sqrt(12):.6g}"[:30] in proc.stdout, code
    listing = [line for line in proc.stdout.splitlines() if "marginal=Flat" in line and "B_Ks:18_" in line]
    assert len(listing) == len(codes)

    # To first order a correction r = a exp(i phi), a flat in [0, R] and phi
    # flat in [-pi, pi], moves P'_5 by g_re Re r + g_im Im r, with
    # Var(Re r) = Var(Im r) = <a^2> / 2 = R^2 / 6 and no covariance; the
    # corrections are independent of each other and of the other nuisances.
    # The squared gradients are averaged over the flat hadronic-scale
    # exponent by Simpson's rule on x = 0, 1/2, 1.
    for code in ("18_%d_%d" % (m, i) for m, _, i in LOW):
        assert ranges[code][0] == 0.0
    for code in ("18_%d_%d" % (p, i) for _, p, i in LOW):
        assert ranges[code] == (-math.pi, math.pi)
    at_scale = [sum((g_re ** 2 + g_im ** 2) * ranges["18_%d_%d" % (m, i)][1] ** 2 / 6.0
                    for (m, _, i), (g_re, g_im) in zip(LOW, at_x)) for at_x in out["gradients"]]
    variance = (at_scale[0] + 4.0 * at_scale[1] + at_scale[2]) / 6.0
    assert variance > 0.0 and out["rest"] > 0.0
    assert out["same_scales"] and len(out["full_draws"]) == len(out["rest_draws"]) == DRAWS
    # Draw by draw, the two runs differ only by the power corrections: the
    # variance of the difference is theirs, to its sampling error sqrt(2/N)
    # and the second-order terms of corrections of at most 0.1.
    shifts = [a - b for a, b in zip(out["full_draws"], out["rest_draws"])]
    mean = sum(shifts) / DRAWS
    added = sum((d - mean) ** 2 for d in shifts) / (DRAWS - 1)
    assert abs(added - variance) < (4.0 * math.sqrt(2.0 / DRAWS) + 0.15) * variance, (added, variance)
    # And the spreads add in quadrature: the power corrections are drawn
    # independently of the rest, so the cross term is only sampling noise.
    cross = 2.0 * out["rest"] * math.sqrt(variance) / math.sqrt(DRAWS)
    assert abs(out["full"] ** 2 - out["rest"] ** 2 - added) < 4.0 * cross, (out["full"], out["rest"], added)

    # Without them the spread is that of the other shipped sources. The
    # Gaussian nuisances the Monte Carlo draws are exactly those of the
    # first-order budget, with the uncertainties of the shipped files.
    budget = out["budget"]
    drawn = {m.group(1): float(m.group(2)) for m in re.finditer(
        r"retained (\S+) \| value=\S+ \| sigma=(\S+) \| marginal=Gaussian", proc.stdout)}
    assert sorted(drawn) == sorted(budget["sigmas"]) and len(drawn) > 100
    for key, sigma in drawn.items():
        assert sigma == pytest.approx(budget["sigmas"][key], rel=1e-5), key
    # Their variance to first order, with the published correlations, is the
    # Monte Carlo's, to the sampling error of a variance 4 sqrt(2/N) and 5 %
    # for the second-order terms. The correlations matter: the form-factor
    # coefficients drawn independently would give several times the spread.
    assert budget["back"] == 0.0
    expected = budget["correlated"] + budget["scales"]
    assert abs(out["rest"] ** 2 - expected) < (4.0 * math.sqrt(2.0 / DRAWS) + 0.05) * expected, \
        (out["rest"], math.sqrt(expected))
    assert budget["uncorrelated"] > 4.0 * expected


PHI_SCRIPT = """
from pytolvarin import common, core, observable, statistic as st
core.TolvarinMaster().init({card!r})
oi = observable.ObservableInterface()
ident = common.ObservableMapper.to_id(common.Observables.F_L_BS_PHI_MU_MU)
oi.add_observable(common.BinnedObservableId(ident, (1.1, 6.0)), common.QCDOrder.NNLO, True)
c = st.StatisticConfig()
c.print_mc_progress, c.print_mc_config = False, True
c.MC_draws, c.MC_threads, c.MC_seed = 20, 2, 1
st.StatisticInterface(c, oi).compute_uncertainties()
"""


def test_the_bs_to_phi_power_corrections_are_drawn_over_their_real_range(run_python):
    # Bs -> phi has no phase entries: its corrections a (18_1_i), b (18_2_i)
    # and c (18_3_i) are real factors, drawn flat on both signs.
    codes = ["18_1_%d" % i for i in range(1, 7)] + ["18_2_%d" % i for i in range(1, 7)]
    codes += ["18_3_%d" % i for i in range(1, 9)]
    proc = run_python(textwrap.dedent(PHI_SCRIPT.format(card=str(SM_CARD))))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    marginals = {line.split("retained ")[1].split(" |")[0]: line.split("marginal=")[1]
                 for line in proc.stdout.splitlines() if "retained B_phi:18_" in line and "marginal=" in line}
    assert marginals == {"B_phi:" + code: "Flat (a=-0.1, b=0.1)" for code in codes}


SHIFTS_SCRIPT = """
import json
from pytolvarin import common, core, observable, statistic as st
core.TolvarinMaster().init({card!r})
oi = observable.ObservableInterface()
for obs in (common.Observables.F_L_B0__KSTAR0_MU_MU, common.Observables.F_L_BS_PHI_MU_MU):
    ident = common.ObservableMapper.to_id(obs)
    oi.add_observable(common.BinnedObservableId(ident, (1.1, 6.0)), common.QCDOrder.NNLO, True)
c = st.StatisticConfig()
c.print_mc_progress, c.print_mc_config = False, False
c.MC_draws, c.MC_threads, c.MC_seed = {draws}, 2, 7
r = st.StatisticInterface(c, oi).compute_uncertainties_and_sampling()
draws = {{}}
for d in r.mc_real.sampled_params:
    for key, value in d.items():
        name = key.block.to_string()
        code = key.code.to_string()
        if name in ("B_Ks", "B_phi") and code.split("_")[0] in ("22", "23", "24"):
            draws.setdefault(name + ":" + code, []).append(value)
print(json.dumps(draws))
"""


def test_the_helicity_shifts_are_drawn_with_their_shipped_spreads_and_correlations(run_python):
    # Entries 22 (a), 23 (b), 24 (Delta C9) of the helicity shifts, real and
    # imaginary part, per helicity; B_Ks for B0 (last index 1) and B+ (2),
    # B_phi for Bs. The shipped files give each a Gaussian of mean 0 and a
    # correlation of 0.99 between the two charges, 0.9 between B -> K* and
    # Bs -> phi.
    draws_n = 250
    parameters = json.loads((SHIPPED_NUISANCES.parent / "parameters.json").read_text())
    rho = {}
    for e in json.loads((SHIPPED_NUISANCES.parent / "parameters_corr.json").read_text())["correlations"]:
        a, b = e["block_1"] + ":" + e["id_1"], e["block_2"] + ":" + e["id_2"]
        rho[(a, b)] = rho[(b, a)] = e["stat_correlation"]
    triples = ["%d_%d_%d" % (e, p, l) for e in (22, 23, 24) for p in (1, 2) for l in (1, 2, 3)]
    proc = run_python(textwrap.dedent(SHIFTS_SCRIPT.format(card=str(SM_CARD), draws=draws_n)))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    draws = json.loads(proc.stdout.strip().splitlines()[-1])
    names = [f"B_Ks:{t}_{c}" for t in triples for c in (1, 2)] + [f"B_phi:{t}" for t in triples]
    assert sorted(draws) == sorted(names)

    def moments(x):
        m = sum(x) / len(x)
        return m, math.sqrt(sum((v - m) ** 2 for v in x) / (len(x) - 1))

    for name in names:
        block, code = name.split(":")
        shipped = parameters[block][code]
        assert shipped["central_value"] == 0.0, name
        mean, sd = moments(draws[name])
        assert len(draws[name]) == draws_n
        assert abs(mean) < 4.0 * shipped["stat_error"] / math.sqrt(draws_n), name
        assert abs(sd / shipped["stat_error"] - 1.0) < 4.0 / math.sqrt(2.0 * draws_n), name
    for t in triples:
        b0, bplus, bs = f"B_Ks:{t}_1", f"B_Ks:{t}_2", f"B_phi:{t}"
        for a, b, want in ((b0, bplus, 0.99), (b0, bs, 0.9), (bplus, bs, 0.9)):
            assert rho[(a, b)] == want
            (ma, sa), (mb, sb) = moments(draws[a]), moments(draws[b])
            r = sum((x - ma) * (y - mb) for x, y in zip(draws[a], draws[b])) / ((draws_n - 1) * sa * sb)
            # The sampling error of a correlation coefficient, (1 - rho^2) / sqrt(N).
            assert abs(r - want) < 4.0 * (1.0 - want ** 2) / math.sqrt(draws_n) + 1e-3, (a, b, r)
    # The real and the imaginary part of one shift are drawn independently.
    a, b = draws["B_Ks:22_1_1_1"], draws["B_Ks:22_2_1_1"]
    (ma, sa), (mb, sb) = moments(a), moments(b)
    r = sum((x - ma) * (y - mb) for x, y in zip(a, b)) / ((draws_n - 1) * sa * sb)
    assert abs(r) < 4.0 / math.sqrt(draws_n)
