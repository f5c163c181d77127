"""What pytolvarin computes, in one run: the headline flavour observables in
the Standard Model beside the measurements the library ships, then the same
observables with new physics in C9 and C10.

1. The library is initialised on the Standard-Model card
   (assets/input_files/sm.slha) and computes BR(Bs -> mu mu), dBR/dq2, F_L
   and P'_5 of B0 -> K*0 mu mu in the usual q2 bins, R_K and R_K* in
   [1.1, 6] GeV^2, the radiative decays, BR(B -> Xs mu mu) in [1, 6] GeV^2,
   Delta M_s, |epsilon_K|, R(D) and R(D*). Each value stands beside every
   shipped measurement of the same observable in the same bin (the FOBS_*
   blocks the database read from assets/default/observables*.json).
2. The database then switches to the new-physics card
   (assets/input_files/np_c9_c10.flha: the same Standard-Model inputs and an
   FWCOEF block shifting C9 and C10 of b -> s mu mu), and the same
   observables are computed again beside their Standard-Model values.

    ./scripts/run.sh             # builds if needed, then runs this script
"""
import pathlib

from pytolvarin import common, core, observable

REPO = pathlib.Path(__file__).resolve().parent.parent
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"
NP_CARD = REPO / "assets" / "input_files" / "np_c9_c10.flha"

O = common.Observables
NNLO, LO = common.QCDOrder.NNLO, common.QCDOrder.LO
PT = common.ParameterType

# The bins in which LHCb publishes the B0 -> K*0 mu mu angular analysis.
KSTAR_BINS = [(0.1, 0.98), (1.1, 2.5), (2.5, 4.0), (4.0, 6.0), (15.0, 19.0)]

# (label, observable, bins or None, QCD order, kind, offset). Each decay is
# asked for at the highest order it computes at (mixing and B -> D(*) tau nu
# at LO; a decay asked for more warns). kind "rate" compares a new-physics
# value by its ratio to the Standard Model, "shape" by its difference.
# R_K and R_K* are the library's R - 1 observables shown plus one.
HEADLINE = [
    ("BR(Bs -> mu mu), untagged", O.BR_BS_MUMU_UNTAG, None, NNLO, "rate", 0.0),
    ("dBR/dq2(B0 -> K*0 mu mu) [GeV^-2]", O.DBR_DQ2_B0__KSTAR0_MU_MU, KSTAR_BINS, NNLO, "rate", 0.0),
    ("F_L(B0 -> K*0 mu mu)", O.F_L_B0__KSTAR0_MU_MU, KSTAR_BINS, NNLO, "shape", 0.0),
    ("P'_5(B0 -> K*0 mu mu)", O.P_PRIME_5_B0__KSTAR0_MU_MU, KSTAR_BINS, NNLO, "shape", 0.0),
    ("R_K (B+ -> K+ mu mu / e e)", O.R_1_B__K_L_L, [(1.1, 6.0)], NNLO, "shape", 1.0),
    ("R_K* (B0 -> K*0 mu mu / e e)", O.R_1_B0__KSTAR0_L_L, [(1.1, 6.0)], NNLO, "shape", 1.0),
    ("BR(B -> Xs gamma)", O.BR_B_XS_GAMMA, None, NNLO, "rate", 0.0),
    ("BR(B0 -> K*0 gamma)", O.BR_B0__KSTAR0_GAMMA, None, NNLO, "rate", 0.0),
    ("BR(B+ -> K*+ gamma)", O.BR_B__KSTAR_GAMMA, None, NNLO, "rate", 0.0),
    ("BR(B -> Xs mu mu)", O.BR_B__Xs_mu_mu, [(1.0, 6.0)], NNLO, "rate", 0.0),
    ("Delta M_s [ps^-1]", O.DELTA_M_BS, None, LO, "rate", 0.0),
    ("|epsilon_K|", O.ABS_EPSILON_K, None, LO, "rate", 0.0),
    ("R(D)", O.R_D, None, LO, "rate", 0.0),
    ("R(D*)", O.R_DSTAR, None, LO, "rate", 0.0),
]


def rows():
    """(label, binned identifier, bin, order, kind, offset) for every table
    row; the identifier of an unbinned observable carries no bin."""
    for label, obs, bins, order, kind, offset in HEADLINE:
        ident = common.ObservableMapper.to_id(obs)
        for q2 in bins or [None]:
            binned = common.BinnedObservableId(ident, q2) if q2 else common.BinnedObservableId(ident)
            yield label, binned, q2, order, kind, offset


def predict():
    """Every row's prediction on the card the database holds now, keyed by
    the row's FLHA key (observable and bin)."""
    facade = observable.ObservableInterface()
    for _, obs, bins, order, _, _ in HEADLINE:
        ident = common.ObservableMapper.to_id(obs)
        for q2 in bins or [None]:
            facade.add_observable(common.BinnedObservableId(ident, q2) if q2 else ident, order)
    values = {}
    for results in facade.compute_all().values():
        for result in results:
            binned = (common.BinnedObservableId(result.id, result.bin) if result.bin is not None
                      else common.BinnedObservableId(result.id))
            values[binned.flha().to_string()] = result.value
    return {binned.flha().to_string(): values[binned.flha().to_string()] for _, binned, *_ in rows()}


def measurements(binned):
    """[(experiment, value, combined uncertainty)] of every shipped
    measurement of this observable in this bin."""
    provider = core.ParameterProvider(PT.OBSERVABLE)
    key = binned.flha()
    found = []
    for block in sorted(core.BlockProvider().get_all_blocks(PT.OBSERVABLE)):
        if block.startswith("FOBS_") and provider.exists(block, key):
            found.append((block[len("FOBS_"):], provider(block, key).real(),
                          provider(block, key, common.DataType.STD_COMBINED).real()))
    return found


def bin_text(q2):
    return f"[{q2[0]:g}, {q2[1]:g}]" if q2 else ""


def standard_model_table(sm):
    print("\nStandard Model (assets/input_files/sm.slha) beside the shipped measurements")
    print(f"  {'observable':<36} {'q2 bin':<12} {'prediction':>11}   measured (experiment)")
    for label, binned, q2, _, _, offset in rows():
        found = measurements(binned)
        first = (f"{found[0][1] + offset:.3g} +- {found[0][2]:.2g} ({found[0][0]})" if found else "-")
        print(f"  {label:<36} {bin_text(q2):<12} {sm[binned.flha().to_string()] + offset:>11.4g}   {first}")
        for experiment, value, error in found[1:]:
            print(f"  {'':<36} {'':<12} {'':>11}   {value + offset:.3g} +- {error:.2g} ({experiment})")


def new_physics_table(sm, np):
    print("\nNew physics in C9 and C10 (assets/input_files/np_c9_c10.flha) against the Standard Model")
    print(f"  {'observable':<36} {'q2 bin':<12} {'SM':>11} {'with NP':>11}   change")
    for label, binned, q2, _, kind, offset in rows():
        key = binned.flha().to_string()
        a, b = sm[key] + offset, np[key] + offset
        change = f"x {b / a:.3f}" if kind == "rate" else f"{b - a:+.3f}"
        print(f"  {label:<36} {bin_text(q2):<12} {a:>11.4g} {b:>11.4g}   {change}")


def wilson_input():
    """The FWCOEF entries the new-physics card gave, as the database holds them."""
    wilson = core.BlockProvider().get_block(PT.WILSON, "FWCOEF")
    provider = core.ParameterProvider(PT.WILSON)
    return {str(code.to_string()): provider("FWCOEF", code).real() for code in wilson}


def main() -> None:
    master = core.TolvarinMaster()
    master.init(str(SM_CARD))
    sm = predict()
    standard_model_table(sm)

    # The card's FWCOEF block is read as Wilson-coefficient input only with
    # HAS_WILSON_INPUT set; its BLOCK line gives the matching scale (M_W of
    # the Standard-Model card, so that only the new physics differs).
    config = core.TolvarinConfig()
    flags = config.flags
    flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
    config.flags = flags
    master.switch_lha(str(NP_CARD), config)
    print("\nWilson-coefficient input read from the card (FWCOEF, new-physics parts):")
    names = {"3051313_4133_0_1": "C9_NP ", "3051313_4137_0_1": "C10_NP"}
    for code, value in sorted(wilson_input().items()):
        print(f"  {names.get(code, '')} (FWCOEF {code})  {value:+.3f}")
    np = predict()
    new_physics_table(sm, np)
    print("\nC9 and C10 act on every lepton, so R_K and R_K* stay where the Standard Model\n"
          "puts them; the radiative decays, mixing and b -> c tau nu do not depend on them.")


if __name__ == "__main__":
    main()
