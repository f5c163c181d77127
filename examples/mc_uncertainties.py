"""Standard-Model predictions with their theory uncertainties, propagated by
Monte Carlo.

The statistics layer collects the parameters every selected observable
depends on (masses, CKM inputs, decay constants, bag parameters, form-factor
coefficients, the power corrections of the rare decays, the scale
variations), keeps those with an uncertainty in the database (the
nuisances), draws them from their distributions
(assets/default/nuisances.json and your nuisances.yaml) with their
correlations, and recomputes every observable for each draw on worker
threads. The progress bar shows the draws as they finish.

    PYTHONPATH=build/python .deps/venv/bin/python examples/mc_uncertainties.py [draws]

The default is 1000 draws on two worker threads; the relative uncertainty of
a Monte Carlo standard deviation is about 1/sqrt(2 draws), 2 % at 1000.
"""
import pathlib
import sys

from pytolvarin import common, core, observable, statistic

REPO = pathlib.Path(__file__).resolve().parent.parent
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

O = common.Observables
NNLO, LO = common.QCDOrder.NNLO, common.QCDOrder.LO

# (label, observable, bin or None, the QCD order its decay computes at)
SELECTION = [
    ("BR(Bs -> mu mu), untagged", O.BR_BS_MUMU_UNTAG, None, NNLO),
    ("BR(B -> Xs gamma)", O.BR_B_XS_GAMMA, None, NNLO),
    ("BR(B -> Xs mu mu) [1, 6]", O.BR_B__Xs_mu_mu, (1.0, 6.0), NNLO),
    ("P'_5(B0->K*0 mu mu) [4, 6]", O.P_PRIME_5_B0__KSTAR0_MU_MU, (4.0, 6.0), NNLO),
    ("BR(B+ -> tau nu)", O.BR_BU_TAU_NU, None, LO),
    ("Delta M_s [ps^-1]", O.DELTA_M_BS, None, LO),
    ("Delta M_d [ps^-1]", O.DELTA_M_BD, None, LO),
    ("R(D)", O.R_D, None, LO),
    ("R(D*)", O.R_DSTAR, None, LO),
]


def main(draws: int) -> None:
    core.TolvarinMaster().init(str(SM_CARD))

    facade = observable.ObservableInterface()
    central, values = {}, {}
    for label, obs, q2, order in SELECTION:
        ident = common.ObservableMapper.to_id(obs)
        binned = common.BinnedObservableId(ident, q2) if q2 else common.BinnedObservableId(ident)
        # add_dependencies=True records the parameters the observable reads:
        # they are the nuisance candidates.
        facade.add_observable(binned if q2 else ident, order, True)
        key = binned.flha().to_string()
        central[key] = label
        # The prediction at the central inputs: one value for a binned
        # identifier, a list of one for an unbinned observable.
        values[key] = facade.compute_observable(binned).value if q2 else facade.compute_observable(obs)[0].value

    config = statistic.StatisticConfig()
    config.MC_draws = draws
    config.MC_threads = 2
    config.MC_seed = 20261219  # the same draws at every run
    config.print_mc_progress = True
    stats = statistic.StatisticInterface(config, facade)
    summaries = stats.compute_uncertainties()

    print(f"\nStandard-Model predictions, {draws} Monte Carlo draws:")
    print(f"  {'observable':<28} {'central':>11} {'+- MC sigma':>11} {'rel.':>6} {'MC mean':>11}")
    for binned, summary in sorted(summaries.items(), key=lambda item: list(central).index(item[0].flha().to_string())):
        key = binned.flha().to_string()
        print(f"  {central[key]:<28} {values[key]:>11.4g} {summary.sigma:>11.3g} "
              f"{summary.sigma / abs(values[key]):>6.1%} {summary.mu:>11.4g}")
    print("\nThe prediction is 'central', the value at the central inputs, +- 'MC sigma', the standard deviation\n"
          "of the draws. 'MC mean', the mean of the draws, is not the prediction: it lies off the central value\n"
          "where an observable is not linear over the spread of its inputs, above all through the scales, drawn\n"
          "between mu and 2 mu while the central value is computed at mu.")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 1000)
