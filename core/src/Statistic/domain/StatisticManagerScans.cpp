/*
 * Evaluates the prepared likelihood on a two-parameter grid around a reference point, writes such
 * a grid to CSV, and asks the fitter for confidence contours. Preparation fills the shared cache,
 * likelihood, fitter and parameter lists, and stores a starting reference point that a manual
 * point can replace. A scan needs a likelihood and a matching reference point, while a contour
 * needs a successful fit. Both hold a central-state guard while the model is being evaluated.
 * Parameter vectors follow the order of the stored id lists, so a point is used only when its own
 * lists match them.
 */
#include "Statistic/domain/StatisticManager.h"

#include "Common/Logger.h"

#include "Common/RunStop.h"
#include "Common/AtomicFileWriter.h"
#include "Statistic/domain/CentralStateWithTables.h"
#include "Statistic/domain/CountedEvaluations.h"
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

// Likelihood scans around a reference point and confidence contours of the
// last fit.

void StatisticManager::prepare_likelihood_for_scan(const std::vector<ParamId>& p_specs) {
    // This runs first because everything below reads the cache it fills: the fit parameters, the
    // nuisances left after those are removed, and the measurements.
    update_cache(p_specs);
    // The test is on the resolved cache, not on the argument, so the cache has already been
    // replaced when this throws; the likelihood and fitter are still the earlier ones.
    if (cache.p_specs.empty()) {
        throw std::invalid_argument("prepare_likelihood_for_scan called with an empty fit parameter list.");
    }
    // Each unzip gives keys and values at matching positions, and these orders fix the layout of
    // every parameter vector used later.
    const auto p = unzip(cache.p_specs);
    const auto eta = unzip(cache.eta_specs_real);
    const auto obs = unzip(cache.exp_obs);
    const std::vector<double> p0 = fit_start_point(p.keys, p.values, config);
    likelihood_context = profiled_context(p.keys, p0, eta.keys, eta.values, obs.values);
    const PredictionFunction fn = profiled_model_function(obs.keys, p.keys, eta.keys);
    // The likelihood and the fitter below share one context and one prediction function, so a scan
    // and a contour describe the same problem.
    likelihood = std::make_shared<BaseLikelihood>(fn, likelihood_context, p.keys.size());
    adopt_parameter_lists(p.keys, eta.keys);
    fitter = std::make_shared<MLFitter>(likelihood_context, fn, MLFitOptions{});
    // The point is labelled with the member id lists, hence its place after adopt_parameter_lists.
    // It holds the fit's start values and the nuisances' central values; nothing has been
    // minimised.
    reference_point = ReferencePoint{p0, eta.values, fit_param_ids, nuisance_ids};
    // An earlier manual point loses its priority here. A stored fit of the same parameters still
    // comes before the point just set, see scan_reference_point.
    manual_point_set = false;
    if (config.print_scan_summary || config.print_debug) {
        std::cout << "[SCAN] Likelihood prepared without MLE.\n"
                  << "[SCAN] n_fit_params = " << fit_param_ids.size() << ", n_nuisances = " << nuisance_ids.size()
                  << "\n";
    }
}

namespace {

// The parameter a manual point lacks, and the keys it gives that the
// prepared likelihood does not have (a misspelt or untyped ParamId).
std::string missing_point_value(const char* argument, const ParamId& missing, const std::map<ParamId, double>& given,
                                const std::vector<ParamId>& expected) {
    // The leading space joins this text to the sentence the caller has already begun. Only the
    // first missing parameter is named here; the full list of needed ones closes the message.
    std::string text = " " + std::string(argument) + " gives no value to " + param_name(missing);
    std::string foreign;
    for (const auto& [id, value] : given) {
        if (std::find(expected.begin(), expected.end(), id) == expected.end()) {
            foreign += (foreign.empty() ? "" : ", ") + param_name(id);
        }
    }
    if (!foreign.empty()) {
        text += "; it gives " + foreign + ", which the prepared likelihood does not have (a ParamId matches with its "
                "parameter type)";
    }
    std::string all;
    for (const ParamId& id : expected) all += (all.empty() ? "" : ", ") + param_name(id);
    return text + ". The point needs a value for each of " + all + ".";
}

}  // namespace

// Values are looked up by id and stored in the order of the id lists, not of the maps: with
// fit_param_ids {B, A} and p_hat {A: 1, B: 2}, p becomes {2, 1}. Surplus keys are ignored when
// every needed one is present; they are reported only beside a missing one.
void StatisticManager::set_manual_scan_point(const std::map<ParamId, double>& p_hat,
                                             const std::map<ParamId, double>& eta_hat) {
    if (!likelihood) {
        throw std::runtime_error(
            "Please call prepare_likelihood_for_scan(...) or compute_MLE(...) before set_manual_scan_point(...).");
    }
    // Every key is checked before anything is written: a refused point
    // leaves the stored one whole.
    ReferencePoint point{{}, {}, fit_param_ids, nuisance_ids};
    for (const ParamId& id : fit_param_ids) {
        const auto found = p_hat.find(id);
        if (found == p_hat.end()) {
            throw std::invalid_argument("Missing manual fit-parameter value for one scanned parameter." +
                                        missing_point_value("p_hat", id, p_hat, fit_param_ids));
        }
        point.p.push_back(found->second);
    }
    for (const ParamId& id : nuisance_ids) {
        const auto found = eta_hat.find(id);
        if (found == eta_hat.end()) {
            throw std::invalid_argument("Missing manual nuisance value for one nuisance parameter." +
                                        missing_point_value("eta_hat", id, eta_hat, nuisance_ids));
        }
        point.eta.push_back(found->second);
    }
    reference_point = std::move(point);
    // With this flag set, scans use the manual point even when a matching fit exists.
    manual_point_set = true;
    if (config.print_scan_summary || config.print_debug) {
        std::cout << "[SCAN] Manual scan point loaded.\n";
    }
}

// Picks the scan centre in the order manual point, last fit, prepared start point. The result
// refers to a member, so a later change of that member shows through it.
const StatisticManager::ReferencePoint& StatisticManager::scan_reference_point() const {
    const char* foreign =
        "The reference point belongs to other fit or nuisance parameters than the prepared likelihood. Use "
        "compute_MLE(...), set_manual_scan_point(...), or prepare_likelihood_for_scan(...).";
    // A manual point that no longer matches is an error rather than a reason to fall back, so a
    // scan cannot silently move to another centre.
    if (manual_point_set) {
        if (!reference_point.matches(fit_param_ids, nuisance_ids)) {
            throw std::runtime_error(foreign);
        }
        return reference_point;
    }
    // An empty nuisance vector is accepted only if the likelihood has no nuisances; otherwise the
    // fit point would be incomplete.
    if (!fit_point.p.empty() && (!fit_point.eta.empty() || nuisance_ids.empty()) &&
        fit_point.matches(fit_param_ids, nuisance_ids)) {
        return fit_point;
    }
    if (!reference_point.p.empty() && reference_point.matches(fit_param_ids, nuisance_ids)) {
        return reference_point;
    }
    // Some point exists but belongs to other parameters, which gets a different message from
    // having none at all.
    if (!fit_point.p.empty() || !reference_point.p.empty()) {
        throw std::runtime_error(foreign);
    }
    throw std::runtime_error(
        "No reference point available. Use compute_MLE(...), set_manual_scan_point(...), or "
        "prepare_likelihood_for_scan(...).");
}

// Only p1 and p2 vary: the other fit parameters and the nuisances in theta keep their reference
// values at every grid point, without a new minimisation.
LikelihoodScanGrid StatisticManager::scan_likelihood_around_current_point(ParamId p1, ParamId p2,
                                                                          double x_half_width, double y_half_width,
                                                                          std::size_t nx, std::size_t ny) const {
    if (!likelihood) {
        throw std::runtime_error(
            "Please call prepare_likelihood_for_scan(...) or compute_MLE(...) before requesting a likelihood scan.");
    }
    if (fit_param_index.count(p1) == 0 || fit_param_index.count(p2) == 0) {
        throw std::invalid_argument(
            "Likelihood scan requested for parameters that are not in the current prepared parameter set.");
    }
    if (p1 == p2) {
        throw std::invalid_argument("Likelihood scan requires two distinct parameters.");
    }
    // No points, every point at the centre, or a mirrored grid: never what was meant.
    for (const auto& [name, count] : {std::pair<const char*, std::size_t>{"nx", nx}, {"ny", ny}}) {
        if (count == 0) {
            throw std::invalid_argument(std::string("scan_likelihood_around_current_point: ") + name +
                                        " takes a number of grid points >= 1, not 0");
        }
    }
    for (const auto& [name, width] :
         {std::pair<const char*, double>{"x_half_width", x_half_width}, {"y_half_width", y_half_width}}) {
        if (!(std::isfinite(width) && width > 0.0)) {
            std::ostringstream message;
            message << "scan_likelihood_around_current_point: " << name << " takes a finite half-width > 0, not "
                    << width;
            throw std::invalid_argument(message.str());
        }
    }
    // These positions hold in ref.p and in theta alike, because theta starts with the fit
    // parameters and the nuisances follow.
    const std::size_t ix = fit_param_index.at(p1);
    const std::size_t iy = fit_param_index.at(p2);
    const ReferencePoint& ref = scan_reference_point();
    if (std::max(ix, iy) >= ref.p.size()) {
        throw std::runtime_error("Internal error: parameter index out of range.");
    }
    std::vector<double> theta_ref = ref.p;
    theta_ref.insert(theta_ref.end(), ref.eta.begin(), ref.eta.end());
    // Built before the first evaluation and alive until the function returns or throws, so it
    // spans every nll call below.
    CentralStateWithTables restore(model, cache.p_specs, cache.eta_specs_real, kCentralStateRestoreWarning);
    // Used only in the printed summary; delta_nll is measured from the lowest grid value instead.
    const double nll_ref = likelihood->nll(theta_ref);

    LikelihoodScanGrid grid;
    grid.x_param = p1;
    grid.y_param = p2;
    const double cx = ref.p[ix], cy = ref.p[iy];
    grid.x_center = cx;
    grid.y_center = cy;
    grid.nx = nx;
    grid.ny = ny;
    // A grid past memory fails here, before any point is evaluated.
    try {
        // Dividing avoids computing nx * ny before it is known to fit: with a limit of 100 and nx
        // = 7, ny = 15 is refused since 15 > 14. nx is at least 1 by the check above.
        if (ny > grid.points.max_size() / nx) throw std::length_error("vector::reserve");
        grid.points.reserve(nx * ny);
    } catch (const std::exception& e) {
        std::ostringstream message;
        message << "scan_likelihood_around_current_point: the grid of nx = " << nx << " by ny = " << ny
                << " points does not fit in memory (" << e.what()
                << "); each point is one likelihood evaluation, so give fewer points.";
        throw std::invalid_argument(message.str());
    }
    // For cx = 1, a half-width of 0.5 and nx = 5, x_lo is 0.5 and the span 1, giving 0.5, 0.75, 1,
    // 1.25 and 1.5. An even count has no point at the centre.
    const double x_lo = cx - x_half_width, span_x = (cx + x_half_width) - x_lo;
    const double y_lo = cy - y_half_width, y_hi = cy + y_half_width;
    double minimum = std::numeric_limits<double>::infinity();
    // A single row or column sits at the centre (the spacing formula is 0/0 there).
    auto coordinate = [](std::size_t i, std::size_t n, double lo, double span, double centre) {
        return n == 1 ? centre : (static_cast<double>(i) * span) / static_cast<double>(n - 1) + lo;
    };
    EvaluationProgress progress(shows_evaluation_progress(config), "Likelihood scan", "grid points", nx * ny, std::cout,
                                config.progress_monitor, "likelihood_scan", EvaluationProgress::kRedrawInterval,
                                progress_text::stdout_is_terminal());
    // x is the outer loop, so point (i, j) lands at index i * ny + j.
    for (std::size_t i = 0; i < nx; ++i) {
        const double x = coordinate(i, nx, x_lo, span_x, cx);
        for (std::size_t j = 0; j < ny; ++j) {
            const double y = coordinate(j, ny, y_lo, y_hi - y_lo, cy);
            std::vector<double> theta = theta_ref;
            theta[ix] = x;
            theta[iy] = y;
            run_stop::poll();
            const double nll = likelihood->nll(theta);
            // A NaN fails this comparison, so it never becomes the minimum.
            if (nll < minimum) minimum = nll;
            // The last field is a placeholder, since the minimum is known only after the whole
            // grid.
            grid.points.push_back(LikelihoodScanPoint{x, y, nll, 0.0});
            progress.evaluated();
        }
    }
    progress.finish();
    // Values 12.5, 12 and 13 become 0.5, 0 and 1.
    for (LikelihoodScanPoint& point : grid.points) {
        point.delta_nll = point.nll - minimum;
    }
    if (config.print_scan_summary || config.print_debug) {
        std::ostringstream out;
        out << "[SCAN] Built likelihood scan around current point\n"
            << "[SCAN] center x = " << cx << "\n"
            << "[SCAN] center y = " << cy << "\n"
            << "[SCAN] nll at reference point = " << nll_ref << "\n"
            << "[SCAN] min nll on grid        = " << minimum << "\n";
        std::cout << out.str();
    }
    return grid;
}

void StatisticManager::save_likelihood_scan_csv(const std::string& path, const LikelihoodScanGrid& grid) const {
    AtomicFileWriter writer(path);
    if (!writer.is_open()) {
        throw std::runtime_error("Cannot open likelihood scan CSV: " + path);
    }
    std::ostream& out = writer.stream();
    // Seventeen significant digits let a double be read back unchanged; this covers the centres in
    // the header too.
    out << std::setprecision(17);
    out << "# x=" << grid.x_param.block() << ":" << grid.x_param.id() << "\n"
        << "# y=" << grid.y_param.block() << ":" << grid.y_param.id() << "\n"
        << "# x_center=" << grid.x_center << "\n"
        << "# y_center=" << grid.y_center << "\n"
        << "# nx=" << grid.nx << "\n"
        << "# ny=" << grid.ny << "\n"
        << "x,y,nll,delta_nll\n";
    // Rows keep the grid's order, with y running fastest.
    for (const LikelihoodScanPoint& p : grid.points) {
        out << p.x << "," << p.y << "," << p.nll << "," << p.delta_nll << "\n";
    }
    if (!writer.commit()) {
        throw std::runtime_error("Cannot write likelihood scan CSV: " + path);
    }
}

// The bounds are ordered x low, x high, y low, y high. A contour that cannot be found is logged
// and returned with success false, not thrown, so callers must check it.
Contour StatisticManager::confidence_contour(ParamId p1, ParamId p2, double z, std::array<double, 4> bounds,
                                             ContourOptions options) {
    // A fitter alone is not enough, because prepare_likelihood_for_scan creates one without
    // fitting.
    if (!last_fit.fit_ok || !fitter) {
        throw std::runtime_error("Please run compute_MLE before requesting a confidence contour.");
    }
    if (fit_param_index.count(p1) == 0 || fit_param_index.count(p2) == 0) {
        throw std::invalid_argument("Contour requested for parameters that are not in the last fitted parameter set.");
    }
    if (p1 == p2) {
        throw std::invalid_argument("Contour requires two distinct parameters.");
    }
    CentralStateWithTables restore(model, cache.p_specs, cache.eta_specs_real, kCentralStateRestoreWarning);
    // The total is 0 because the number of evaluations is not known beforehand, unlike the nx * ny
    // of a scan.
    EvaluationProgress progress(shows_evaluation_progress(config), "Confidence contour", "likelihood evaluations", 0,
                                std::cout, config.progress_monitor, "contour", EvaluationProgress::kRedrawInterval,
                                progress_text::stdout_is_terminal());
    Contour contour;
    {
        // The inner scope ends the counting before progress.finish() is called.
        const CountedEvaluations counted(evaluation_progress, progress);
        contour = fitter->contour(fit_param_index.at(p1), fit_param_index.at(p2), z, bounds, std::move(options));
    }
    progress.finish();
    if (!contour.success) {
        // A failed contour has no points: say which of its inputs left it so.
        const auto fitted = [&](const ParamId& id) {
            // A fitted 0.2 with a configured offset of 1 gives 1.2, the value tested against the
            // bounds and shown in the message; without an offset the fitted value stands.
            const auto offset = config.fit_parameter_offsets.find(id);
            return last_fit.p_hat.at(id) + (offset == config.fit_parameter_offsets.end() ? 0.0 : offset->second);
        };
        const double x = fitted(p1);
        const double y = fitted(p2);
        std::ostringstream reason;
        reason << "confidence_contour: no contour of z = " << z << " for " << p1.block() << ":" << p1.id() << " and "
               << p2.block() << ":" << p2.id() << " within the bounds [" << bounds[0] << ", " << bounds[1]
               << "] x [" << bounds[2] << ", " << bounds[3] << "]: ";
        // A point exactly on a bound counts as enclosed, and a NaN coordinate lands in this
        // branch.
        if (!(bounds[0] <= x && x <= bounds[1] && bounds[2] <= y && y <= bounds[3])) {
            reason << "they do not hold the best-fit point (" << x << ", " << y << "); the bounds must enclose it";
        } else {
            reason << "the likelihood does not reach the contour's level inside them; widen the bounds or lower z";
        }
        TOLVARIN_LOG(WARN, "", reason.str());
    }
    return contour;
}
