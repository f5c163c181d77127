"""Values the Wilson side keeps between predictions (run blocks, evolution
matrices, couplings at the scales) are recomputed exactly when an input they
read moves: a sequence of single input changes, each followed by the
selection's predictions and by the input put back, gives bit for bit what a
fresh process computes with that input from the start. Each scenario runs in
a fresh interpreter (one database per process)."""
import json
import pathlib
import textwrap

import pytest

from conftest import python_runner

SM_CARD = pathlib.Path(__file__).resolve().parents[2] / "assets" / "input_files" / "sm.slha"

SCRIPT = """
import json, pathlib, sys
from pytolvarin import common, core, observable
PT, O, QO = common.ParameterType, common.Observables, common.QCDOrder
sm = pathlib.Path({card!r}).read_text()
pathlib.Path("card.flha").write_text(sm + "BLOCK FWCOEF Q= 160.0\\n   03051313   4137   00   1   0.0\\n")
config = core.TolvarinConfig()
flags = config.flags
flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
config.flags = flags
core.TolvarinMaster().init("card.flha", config)
oi = observable.ObservableInterface()
SELECTION = [O.BR_BS_MUMU_UNTAG, O.DELTA_M_BS, O.DELTA_M_BD, O.PHI_S, O.ABS_EPSILON_K, O.BR_KL__PI0_NU_NU, O.R_D]
for obs in SELECTION:
    oi.add_observable(obs, QO.NNLO)
def predictions():
    oi.compute_all()
    return [float(oi.compute_observable(obs)[0].value).hex() for obs in SELECTION]
def move(change, back=False):
    block, code, kind, value = change
    lha = common.LhaID(*code)
    kind = getattr(PT, kind)
    if not back:
        originals[(block, tuple(code))] = oi.get_param(block, lha, kind)
    oi.set_param(block, lha, originals[(block, tuple(code))] if back else value, kind)
originals = {{}}
steps = []
{body}
print(json.dumps(steps))
"""

# Single input changes: the top mass (every matching and the couplings'
# thresholds), alpha_s(M_Z) (every evolution matrix), the new-physics C10 of
# the card's FWCOEF block, and the hadronic scales the mixing decay runs the
# kaon's and the B mesons' coefficients to.
CHANGES = [("SMINPUTS", [6], "SM", 174.1), ("SMINPUTS", [3], "SM", 0.1205),
           ("FWCOEF", [3051313, 4137, 0, 1], "WILSON", 0.4), ("M0_Mix", [9], "DECAY", 2.4),
           ("M0_Mix", [8], "DECAY", 4.4)]


def run_steps(run_python, card, body):
    proc = run_python(SCRIPT.format(card=str(card), body=textwrap.dedent(body)))
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return json.loads(proc.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="module")
def kept(build_dir, tmp_path_factory):
    run = python_runner(build_dir, tmp_path_factory.mktemp("kept"))
    return run_steps(run, SM_CARD, f"""
        steps.append(predictions())
        steps.append(predictions())
        for change in {CHANGES!r}:
            move(change)
            steps.append(predictions())
            move(change, back=True)
            steps.append(predictions())
    """)


@pytest.fixture
def fresh(run_python):
    run = run_python

    def compute(change):
        body = "steps.append(predictions())" if change is None else f"move({change!r})\nsteps.append(predictions())"
        return run_steps(run, SM_CARD, body)[0]

    return compute


def test_nothing_changed_gives_the_same_numbers(kept, fresh):
    assert kept[0] == kept[1] == fresh(None)


@pytest.mark.parametrize("index", [pytest.param(i, id=f"{c[0]}{c[1]}") for i, c in enumerate(CHANGES)])
def test_each_change_and_its_undoing_match_a_fresh_process(kept, fresh, index):
    change = CHANGES[index]
    moved, restored = kept[2 + 2 * index], kept[3 + 2 * index]
    assert moved != kept[0], "the change reaches the predictions"
    assert moved == fresh(change), "kept values follow the change bit for bit"
    assert restored == kept[0], "putting the input back gives the first numbers again"


# The B group's run values, read through a Wilson build of their own at a
# hadronic scale below the b threshold (so that the b mass reaches them),
# summed over the orders:
# SM, BSM and TOTAL of four members in both bases. Each contribution is run
# on its own and kept while its own matched values and the running hold.
RUNS = """
from pytolvarin import wilson
WG, WC, CT, WB = common.WGroup, common.WCoef, common.ContributionType, common.WilsonBasis
wi = wilson.wilson_interface.WilsonInterface()
request = common.WilsonBuildConfig()
request.groups = {common.GroupMapper.to_id(WG.B)}
request.matching_scale, request.hadronic_scale, request.order = 80.3692, 4.2, QO.NNLO
wi.build(request)
def runs():
    out = {}
    for basis, order in ((WB.STANDARD, QO.NNLO), (WB.TRADITIONAL, QO.NLO)):
        for coef in (WC.C2, WC.C7, WC.C9, WC.C10):
            for part in (CT.SM, CT.BSM, CT.TOTAL):
                v = wi.get_FR(WG.B, coef, order, part, basis)
                out.setdefault(part.name, []).append([v.real().hex(), v.imag().hex()])
    return out
# The facade writes its decays' own hadronic scales with every input it
# sets: the build's scale is written again after each.
scale = [4.2]
def move_input(change, back=False):
    move(change, back)
    wi.set_hadronic_scale(scale[0])
def move_scale(value):
    scale[0] = value
    wi.set_hadronic_scale(value)
"""

# The SM matching (top mass), the BSM matching (C10 of FWCOEF), alpha_s(M_Z)
# and the b threshold (the evolution matrices), and the hadronic scale.
RUN_CHANGES = [("SMINPUTS", [6], "SM", 174.1), ("FWCOEF", [3051313, 4137, 0, 1], "WILSON", 0.4),
               ("SMINPUTS", [3], "SM", 0.1205), ("SMINPUTS", [5], "SM", 4.10), "scale"]


def run_change_body(change, back=False):
    if change == "scale":
        return f"move_scale({4.2 if back else 3.9})"
    return f"move_input({change!r}, back={back})"


@pytest.fixture(scope="module")
def kept_runs(build_dir, tmp_path_factory):
    run = python_runner(build_dir, tmp_path_factory.mktemp("kept_runs"))
    body = "steps.append(runs())\nsteps.append(runs())\n"
    for change in RUN_CHANGES:
        body += f"{run_change_body(change)}\nsteps.append(runs())\n{run_change_body(change, True)}\nsteps.append(runs())\n"
    return run_steps(run, SM_CARD, RUNS + body)


@pytest.mark.parametrize("index", [pytest.param(i, id=str(c if c == "scale" else f"{c[0]}{c[1]}"))
                                   for i, c in enumerate(RUN_CHANGES)])
def test_each_run_value_follows_its_inputs_bit_for_bit(kept_runs, run_python, index):
    change = RUN_CHANGES[index]
    before, moved, restored = kept_runs[0], kept_runs[2 + 2 * index], kept_runs[3 + 2 * index]
    fresh = run_steps(run_python, SM_CARD, RUNS + f"{run_change_body(change)}\nsteps.append(runs())")[0]
    assert kept_runs[1] == before
    assert moved == fresh, "kept run values follow the change bit for bit"
    assert restored == before, "putting the input back gives the first numbers again"
    # A new-physics input has no part in the SM values, nor the top mass in
    # the BSM values read from the card. The card's BSM part is C10 alone,
    # which does not run: the couplings and the scale move the SM part only.
    assert moved["SM"] != before["SM"] or change == RUN_CHANGES[1]
    assert (moved["BSM"] != before["BSM"]) == (change == RUN_CHANGES[1])
    assert moved["TOTAL"] != before["TOTAL"]
