"""The SUSY benchmark point SPS1a: its contributions to the Wilson
coefficients C7, C8, C9 and C10 of b -> s transitions and what they do to
the rare decays.

The shipped spectrum assets/input_files/sps1a.slha (m0 = 100 GeV,
m1/2 = 250 GeV, A0 = -100 GeV, tan beta = 10, mu > 0) is read as a spectrum
with the model SUSY; its squark mixing block USQMIX is declared before
`init`. The B group of coefficients is matched at the database's matching
scale (EW_SCALE) and run to its hadronic scale (B_SCALE), so that the
coefficients printed are the ones the observables use. The observables are
then computed on SPS1a and, after `switch_lha` to the same card read with
the model SM, in the Standard Model with the card's own Standard-Model
inputs.

    PYTHONPATH=build/python .deps/venv/bin/python examples/sps1a_susy.py
"""
import pathlib

import pytolvarin
from pytolvarin import common, core, observable

REPO = pathlib.Path(__file__).resolve().parent.parent
SPS1A = REPO / "assets" / "input_files" / "sps1a.slha"

O, QO, CT, WG, WC, PT = (common.Observables, common.QCDOrder, common.ContributionType, common.WGroup,
                         common.WCoef, common.ParameterType)

# (label, observable, bin or None); the branching ratios are compared by
# their ratio to the Standard Model, P'_5 by its difference.
OBSERVABLES = [
    ("BR(B -> Xs gamma)", O.BR_B_XS_GAMMA, None),
    ("BR(B0 -> K*0 gamma)", O.BR_B0__KSTAR0_GAMMA, None),
    ("BR(Bs -> mu mu), untagged", O.BR_BS_MUMU_UNTAG, None),
    ("BR(B -> Xs mu mu) [1, 6]", O.BR_B__Xs_mu_mu, (1.0, 6.0)),
    ("P'_5(B0 -> K*0 mu mu) [4, 6]", O.P_PRIME_5_B0__KSTAR0_MU_MU, (4.0, 6.0)),
]


def wilson_scale(block: str) -> float:
    return core.ParameterProvider(PT.WILSON)(block, common.LhaID(1)).real()


def coefficients():
    """{coefficient: {(order, contribution): value at the matching scale}}
    and the totals at the hadronic scale, summed over the orders up to NNLO."""
    request = common.WilsonBuildConfig()
    request.groups = {common.GroupMapper.to_id(WG.B)}
    request.matching_scale, request.hadronic_scale = wilson_scale("EW_SCALE"), wilson_scale("B_SCALE")
    request.order = QO.NNLO
    wilson = pytolvarin.wilson.wilson_interface.WilsonInterface()
    wilson.build(request)
    table = {}
    for coef in (WC.C7, WC.C8, WC.C9, WC.C10):
        row = {(order, ct): wilson.get_M(WG.B, coef, order, ct).real()
               for order in (QO.LO, QO.NLO) for ct in (CT.SM, CT.BSM)}
        row["total at mu_b"] = wilson.get_FR(WG.B, coef, QO.NNLO, CT.TOTAL).real()
        table[coef.name] = row
    return request, table


def predict(facade=None):
    facade = facade or observable.ObservableInterface()
    for _, obs, q2 in OBSERVABLES:
        ident = common.ObservableMapper.to_id(obs)
        facade.add_observable(common.BinnedObservableId(ident, q2) if q2 else ident, QO.NNLO)
    values = {}
    for label, obs, q2 in OBSERVABLES:
        results = facade.compute_observable(obs)
        values[label] = next(r.value for r in results if r.bin is None or tuple(r.bin) == q2)
    return values


def main() -> None:
    master = core.TolvarinMaster()
    master.pre_init_add_block("USQMIX", 3, 2)
    config = core.TolvarinConfig()
    config.model = common.Model.SUSY
    flags = config.flags
    flags[core.ExternalFlag.IS_LHA_SPECTRUM] = True
    config.flags = flags
    master.init(str(SPS1A), config)

    # The observable facade creates the scale blocks it reads (EW_SCALE,
    # B_SCALE); the coefficients are read at the same scales.
    susy_facade = observable.ObservableInterface()
    request, table = coefficients()
    print(f"\nSPS1a: b -> s coefficients matched at mu_W = {request.matching_scale:.4g} GeV "
          f"(tan beta = {core.ParameterProvider(PT.BSM)('HMIX', common.LhaID(2)).real():.3g}, "
          f"M_H+ = {core.ParameterProvider(PT.BSM)('MASS', common.LhaID(37)).real():.4g} GeV)")
    print(f"  {'':<4} {'SM, LO':>9} {'SUSY, LO':>9} {'SM, NLO':>9} {'SUSY, NLO':>10}   "
          f"total at mu_b = {request.hadronic_scale:.3g} GeV")
    for name, row in table.items():
        print(f"  {name:<4} {row[(QO.LO, CT.SM)]:>9.4f} {row[(QO.LO, CT.BSM)]:>9.4f} "
              f"{row[(QO.NLO, CT.SM)]:>9.4f} {row[(QO.NLO, CT.BSM)]:>10.4f}   {row['total at mu_b']:>9.4f}")
    print("  (SUSY: the new-physics part, ContributionType.BSM, of the matching on this spectrum;\n"
          "   the NLO columns multiply alpha_s(mu_W)/(4 pi) in the sum over the orders)")
    susy = predict(susy_facade)

    config.model = common.Model.SM
    master.switch_lha(str(SPS1A), config)
    sm = predict()
    print("\nObservables on SPS1a and in the Standard Model (the card's Standard-Model inputs):")
    print(f"  {'':<30} {'SPS1a':>11} {'SM':>11}   change")
    for label, _, _ in OBSERVABLES:
        change = (f"x {susy[label] / sm[label]:.3f}" if label.startswith("BR")
                  else f"{susy[label] - sm[label]:+.3f}")
        print(f"  {label:<30} {susy[label]:>11.4g} {sm[label]:>11.4g}   {change}")


if __name__ == "__main__":
    main()
