"""A decay and its observables defined in Python.

The decay "Bu__tau_nu_py" holds two observables, each a Python callable the
library calls when the observable is computed:

- "BR_Bu__tau_nu_py": the tree-level branching ratio of B+ -> tau nu,
      BR = tau_B G_F^2 f_B^2 m_tau^2 m_B (1 - m_tau^2/m_B^2)^2 |V_ub|^2 / (8 pi),
  from the parameters of the database, set beside the built-in BR_Bu__tau_nu
  (which multiplies the same expression by the ratio to the Standard Model
  of the charged-current coefficients, 1 on the SM card);
- "C10_at_mb_py": the real part of the Wilson coefficient C10 at the
  hadronic scale, summed over the orders up to NNLO, read through the
  decay's Wilson port (the decay asks for the built-in group B).

The dependencies declared on the first observable are the parameters it
reads: the statistics layer finds its nuisances through them.

    PYTHONPATH=build/python .deps/venv/bin/python examples/python_observable.py
"""
import math
import pathlib

from pytolvarin import common, core, observable

REPO = pathlib.Path(__file__).resolve().parent.parent
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

PT, QO, CT, WG, WC = (common.ParameterType, common.QCDOrder, common.ContributionType, common.WGroup,
                      common.WCoef)
HBAR_GEV_S = 6.58211889e-25  # hbar in GeV s, the value the library turns lifetimes into GeV^-1 with


def pid(kind, block, *code):
    return common.ParamId(kind, common.BlockName(block), common.LhaID(*code))


G_F = pid(PT.SM, "SMINPUTS", 2)
M_TAU = pid(PT.SM, "MASS", 15)
V_UB = pid(PT.SM, "VCKM", 0, 2)  # rows u, c, t and columns d, s, b, counted from 0
M_B = pid(PT.FLAVOR, "FMASS", 521)
F_B = pid(PT.FLAVOR, "FCONST", 521, 1)
TAU_B = pid(PT.FLAVOR, "FLIFE", 521)


def br_tau_nu(ctx, _observable_id):
    """B+ -> tau nu at tree level; ctx is the decay (a LambdaDecay)."""
    g_f = ctx.get_sm_param(G_F).real()
    m_tau = ctx.get_sm_param(M_TAU).real()
    v_ub = ctx.get_sm_param(V_UB)  # a complex scalar_t
    v_ub = math.hypot(v_ub.real(), v_ub.imag())
    m_b = ctx.get_flavor_param(M_B).real()
    f_b = ctx.get_flavor_param(F_B).real()
    tau_b = ctx.get_flavor_param(TAU_B).real() / HBAR_GEV_S
    return tau_b * g_f ** 2 * f_b ** 2 * m_tau ** 2 * m_b * (1 - m_tau ** 2 / m_b ** 2) ** 2 * v_ub ** 2 / (8 * math.pi)


def c10_at_mb(ctx, _observable_id):
    group = common.GroupMapper.to_id(WG.B)
    coefficient = common.WCoefMapper.to_id(WC.C10)
    return ctx.get_FR(group, coefficient, QO.NNLO, CT.TOTAL).real


def main() -> None:
    core.TolvarinMaster().init(str(SM_CARD))

    br = observable.LambdaObservableConfig.scalar("BR_Bu__tau_nu_py", br_tau_nu)
    br.dependencies = {G_F, M_TAU, V_UB, M_B, F_B, TAU_B}
    c10 = observable.LambdaObservableConfig.scalar("C10_at_mb_py", c10_at_mb)

    decay = observable.LambdaDecayConfig()
    decay.canonical = "Bu__tau_nu_py"
    decay.wilson_groups = {common.GroupMapper.to_id(WG.B)}
    decay.max_order = QO.NNLO
    decay.observables = [br, c10]

    facade = observable.ObservableInterface()
    # The decay is registered with its observables at its `order` (LO, the
    # default: a decay starts at LO and warns when configured above it);
    # adding C10_at_mb_py again at NNLO makes the decay's Wilson build NNLO.
    facade.add_lambda_decay(decay)
    facade.add_observable(common.ObservableMapper.id_of("C10_at_mb_py"), QO.NNLO)
    facade.add_observable(common.Observables.BR_BU_TAU_NU, QO.LO)
    values = {str(ident): results[0].value for ident, results in facade.compute_all().items()}

    print("\nObservables defined in Python beside the built-in one:")
    for name in ("BR_Bu__tau_nu_py", "BR_Bu__tau_nu", "C10_at_mb_py"):
        print(f"  {name:<20} {values[name]:.6g}")
    print(f"  ratio Python / built-in BR(B+ -> tau nu) = {values['BR_Bu__tau_nu_py'] / values['BR_Bu__tau_nu']:.9f}")


if __name__ == "__main__":
    main()
