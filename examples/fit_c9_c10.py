"""A chi-square fit of the new-physics parts of C9 and C10 (b -> s mu mu) to
the measurements the library ships, with its 1 sigma and 2 sigma contours
written as CSV and drawn as a PNG.

The fit parameters are the FWCOEF entries of the shipped new-physics card
(assets/input_files/np_c9_c10.flha, read with HAS_WILSON_INPUT): the fit
starts from the card's benchmark point. The measurements are chosen one by
one (experiment, observable, bin): BR(Bs -> mu mu) (the DEFAULT world
average), dBR/dq2, F_L and P'_5 of B0 -> K*0 mu mu in four LHCb bins and
BR(B -> Xs mu mu) in [1, 6] GeV^2 (BaBar). The theory covariance of the
predictions comes from a Monte Carlo over the nuisances (progress shown),
added to the experimental covariance; chi2 = 2 (-ln L). That Monte Carlo
warns that the shipped correlations of the B -> K* form-factor coefficients
(published to three digits) are not positive semi-definite, and samples the
nearest valid ones (the largest change is below 10^-3).

    PYTHONPATH=build/python .deps/venv/bin/python examples/fit_c9_c10.py [output directory]

Writes into the output directory (default: fit_c9_c10_output in the working
directory, created if missing):
    fit_c9_c10_contours.csv   the contour points: sigma, path, point, C9_NP, C10_NP,
                              after comment lines with the best-fit point
    fit_c9_c10_contours.png   the 1 sigma and 2 sigma regions, the best fit and the SM point
"""
import csv
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt  # noqa: E402

from pytolvarin import common, core, observable, statistic  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parent.parent
NP_CARD = REPO / "assets" / "input_files" / "np_c9_c10.flha"

O, QO, PT = common.Observables, common.QCDOrder, common.ParameterType
C9 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), common.LhaID(3051313, 4133, 0, 1))
C10 = common.ParamId(PT.WILSON, common.BlockName("FWCOEF"), common.LhaID(3051313, 4137, 0, 1))

LHCB_BINS = [(1.1, 2.5), (2.5, 4.0), (4.0, 6.0), (15.0, 19.0)]
MEASUREMENTS = ([("DEFAULT", O.BR_BS_MUMU_UNTAG, None)]
                + [("LHCb", obs, q2) for obs in (O.DBR_DQ2_B0__KSTAR0_MU_MU, O.F_L_B0__KSTAR0_MU_MU,
                                                  O.P_PRIME_5_B0__KSTAR0_MU_MU) for q2 in LHCB_BINS]
                + [("BaBar", O.BR_B__Xs_mu_mu, (1.0, 6.0))])
SIGMAS = (1.0, 2.0)


def fit(draws: int = 400):
    config = core.TolvarinConfig()
    flags = config.flags
    flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
    config.flags = flags
    core.TolvarinMaster().init(str(NP_CARD), config)

    facade = observable.ObservableInterface()
    selection = []
    for experiment, obs, q2 in MEASUREMENTS:
        ident = common.ObservableMapper.to_id(obs)
        binned = common.BinnedObservableId(ident, q2) if q2 else common.BinnedObservableId(ident)
        facade.add_observable(binned if q2 else ident, QO.NNLO, True)
        selection.append(common.ExperimentObs(experiment, binned))

    settings = statistic.StatisticConfig()
    settings.MC_draws, settings.MC_threads, settings.MC_seed = draws, 2, 20261219
    settings.print_mc_progress = True
    settings.print_fit_summary = False
    stats = statistic.StatisticInterface(settings, facade)
    stats.select_experiment_observables(selection)
    start = {p: stats.get_p_specs([C9, C10])[p] for p in (C9, C10)}
    result = stats.compute_MLE([C9, C10])
    if not result.fit_ok:
        raise RuntimeError("the fit of C9 and C10 did not converge")
    p9, p10 = result.p_hat[C9], result.p_hat[C10]
    s9, s10 = result.p_hat_std[C9], result.p_hat_std[C10]
    # The box the contours are traced in: five standard deviations each way.
    box = [p9 - 5 * s9, p9 + 5 * s9, p10 - 5 * s10, p10 + 5 * s10]
    contours = {z: stats.compute_confidence_contour(C9, C10, z, box) for z in SIGMAS}
    return start, result, contours, len(selection)


def write_csv(path: pathlib.Path, result, contours) -> None:
    with open(path, "w", newline="", encoding="utf-8") as out:
        out.write(f"# best fit C9_NP = {result.p_hat[C9]!r}, C10_NP = {result.p_hat[C10]!r}\n")
        out.write(f"# chi2_min = {2 * result.ell_hat!r}\n")
        writer = csv.writer(out)
        writer.writerow(["sigma", "delta_nll", "path", "point", "C9_NP", "C10_NP"])
        for z, contour in contours.items():
            for n, path_points in enumerate(contour.paths):
                for k, (x, y) in enumerate(path_points):
                    writer.writerow([z, contour.level, n, k, x, y])


def draw(path: pathlib.Path, start, result, contours) -> None:
    figure, axes = plt.subplots(figsize=(5.5, 5))
    for z, colour in ((2.0, "#9ecae1"), (1.0, "#3182bd")):
        for n, points in enumerate(contours[z].paths):
            xs, ys = zip(*points)
            axes.fill(xs, ys, color=colour, label=None if n else f"{z:g} sigma")
    axes.plot(result.p_hat[C9], result.p_hat[C10], "k+", markersize=12, label="best fit")
    axes.plot(0.0, 0.0, "r*", markersize=10, label="Standard Model")
    axes.plot(start[C9], start[C10], "o", color="0.4", label="start (np_c9_c10.flha)")
    axes.axhline(0.0, color="0.8", linewidth=0.8)
    axes.axvline(0.0, color="0.8", linewidth=0.8)
    axes.set_xlabel("C9_NP (b -> s mu mu)")
    axes.set_ylabel("C10_NP (b -> s mu mu)")
    axes.set_title("pytolvarin: fit of C9 and C10 to the shipped measurements", fontsize=9)
    axes.legend(fontsize=8, loc="lower right")
    figure.tight_layout()
    figure.savefig(path, dpi=120)
    plt.close(figure)


def main(out_dir: pathlib.Path) -> None:
    start, result, contours, n_measurements = fit()
    out_dir.mkdir(parents=True, exist_ok=True)
    csv_path = out_dir / "fit_c9_c10_contours.csv"
    png_path = out_dir / "fit_c9_c10_contours.png"
    write_csv(csv_path, result, contours)
    draw(png_path, start, result, contours)

    rho = result.p_correlations[C9][C10]
    print(f"\nFit of C9_NP and C10_NP to {n_measurements} shipped measurements:")
    print(f"  C9_NP  = {result.p_hat[C9]:+.3f} +- {result.p_hat_std[C9]:.3f}")
    print(f"  C10_NP = {result.p_hat[C10]:+.3f} +- {result.p_hat_std[C10]:.3f}   correlation {rho:+.2f}")
    print(f"  chi2 at the minimum = {2 * result.ell_hat:.2f} for {n_measurements - 2} degrees of freedom")
    for z, contour in contours.items():
        count = sum(len(points) for points in contour.paths)
        print(f"  {z:g} sigma contour: delta(-ln L) = {contour.level:.4f}, {count} points, "
              f"{'traced' if contour.success else 'NOT traced'}")
    print(f"\nContour points: {csv_path}\nPicture:        {png_path}")


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path("fit_c9_c10_output"))
