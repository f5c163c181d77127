/*
 * Turns a fitted likelihood into a two-parameter contour in two stages. The constructor settles
 * what stays fixed: the profiling strategy, the optional Gaussian prior on the other parameters,
 * and the extractor. compute_contour then profiles at the best fit to get a reference, wraps
 * further profiles in a cached function of (x, y), and hands that function and a request to the
 * extractor. Progress goes to the optional callback, and a standard exception from the extraction
 * is reported there before it travels on to the caller.
 */
#include "Statistic/domain/Contour/ContourEngine.h"

#include "Statistic/domain/Contour/AMSContourExtractor.h"
#include "Statistic/domain/Contour/MnContourExtractor.h"
#include "Statistic/domain/Contour/WithFallback.h"
#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/Likelihood/ProjectionProfilingStrategy.h"
#include "Statistic/domain/Likelihood/SliceProfilingStrategy.h"
#include "Statistic/domain/Likelihood/WithGaussianConstraints.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_sf_erf.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The steady clock keeps elapsed times unaffected by changes to the wall clock.
double seconds_since(SteadyClock::time_point start) {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start).count()) /
           1e9;
}

}  // namespace

double contour_level(double n_sigma) {
    // For n_sigma = 1, erf gives the probability 0.6827; the χ² quantile with two degrees of
    // freedom is 2.30, so the level is 1.15, not the 0.5 of a single parameter.
    return 0.5 * gsl_cdf_chisq_Pinv(gsl_sf_erf(n_sigma / 1.4142135623730951), 2.0);
}

ContourEngine::ContourEngine(std::shared_ptr<ILikelihood> likelihood, const ContourConfig& config_)
    : config(config_) {
    // build_constraints_distribution removes one matrix row per index, so equal indices would also
    // drop an unrelated parameter.
    if (config.x_index == config.y_index) {
        throw std::invalid_argument("ContourEngine: x_index and y_index are both " + std::to_string(config.x_index));
    }
    // Filled before the prior is built, because its error message quotes these names.
    for (const auto& d : likelihood->get_param_defs()) parameter_names.push_back(d.name);
    const std::shared_ptr<fit_app::IFitBackend> backend = fit_app::make_minuit_backend();
    const auto profiler = std::make_shared<Profiler>(backend, config.profiler_mode);
    std::shared_ptr<IProfilingStrategy> strategy;
    // Both projection methods share one strategy; they differ in the prior added to the likelihood
    // below.
    if (config.profiling_method == ProfilingMethod::SLICE) {
        strategy = std::make_shared<SliceProfilingStrategy>(config.x_index, config.y_index, config.fit);
    } else {
        strategy = std::make_shared<ProjectionProfilingStrategy>(config.x_index, config.y_index, config.fit);
    }
    std::shared_ptr<ILikelihood> profiled = likelihood;
    if (config.profiling_method == ProfilingMethod::PRIOR_CONSTRAINED_PROJECTION) {
        // Ascending positions without the scanned pair, in the same order as the marginals of the
        // prior. With four parameters and x = 0, y = 2 this is {1, 3}.
        std::vector<std::size_t> constrained;
        for (std::size_t k = 0; k < config.fit.p_hat.size(); ++k) {
            if (k != config.x_index && k != config.y_index) constrained.push_back(k);
        }
        // With only the two scanned parameters there is nothing to constrain.
        if (const std::shared_ptr<JointDistribution> prior = build_constraints_distribution()) {
            profiled = std::make_shared<WithGaussianConstraints>(likelihood, prior, constrained);
        }
    }
    profiled_likelihood = std::make_unique<ProfiledLikelihood2D>(profiled, profiler, strategy);
    // Both extractors are built here, so an unknown algorithm fails at construction and not
    // halfway through a contour.
    if (config.fallback_contour_method) {
        const auto fallback = build_contour_extractor(*config.fallback_contour_method);
        const auto primary = build_contour_extractor(config.primary_contour_method);
        extractor = std::make_shared<WithFallback>(primary, fallback);
    } else {
        extractor = build_contour_extractor(config.primary_contour_method);
    }
}

// AMS receives the event callback and MINUIT does not, so a MINUIT extractor cannot report points
// or paths through it. The throw after the switch catches integers cast to the enum that match no
// enumerator.
std::shared_ptr<IContourExtractor> ContourEngine::build_contour_extractor(ContourAlgorithm algorithm) const {
    switch (algorithm) {
        case ContourAlgorithm::AMS:
            return std::make_shared<AMSContourExtractor>(config.event_callback);
        case ContourAlgorithm::MINUIT:
            return std::make_shared<MnContourExtractor>();
    }
    throw std::invalid_argument("Unknown contouring algorithm.");
}

std::shared_ptr<JointDistribution> ContourEngine::build_constraints_distribution() const {
    const std::size_t n = config.fit.p_hat.size();
    std::random_device device("default");
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    for (std::size_t k = 0; k < n; ++k) {
        // Skipped before the width check, so the errors of the scanned parameters are not tested
        // here.
        if (k == config.x_index || k == config.y_index) continue;
        const double sigma = config.fit.p_hat_std.at(k);
        // A zero, negative or non-finite error cannot serve as a Gaussian width.
        if (!is_finite_value(sigma) || !(sigma > 0.0)) {
            std::ostringstream message;
            message << "ContourEngine: fit parameter '" << (k < parameter_names.size() ? parameter_names[k] : "")
                    << "' has standard error " << sigma
                    << ", not a usable prior width";
            throw std::invalid_argument(message.str());
        }
        marginals.push_back(std::make_unique<GaussianMarginal>(config.fit.p_hat.at(k), sigma, device()));
    }
    if (marginals.empty()) {
        return nullptr;
    }
    RealMatrix correlations = config.fit.p_hat_correlations;
    // The larger index goes first so that the smaller one still points at its own row. With
    // indices 1 and 3, removing row 1 first would move old row 3 to position 2. The rows left keep
    // the order of the marginals, and the work is done on a copy, so the fit keeps its full
    // matrix.
    correlations.remove_row_and_column(std::max(config.x_index, config.y_index));
    correlations.remove_row_and_column(std::min(config.x_index, config.y_index));
    auto copula = std::make_unique<GaussianCopula>(device(), std::move(correlations));
    return std::make_shared<JointDistribution>(std::move(marginals), std::move(copula));
}

// The returned function holds a plain pointer to the engine's profiled likelihood, so it must not
// outlive the engine. Copies of it share one cache, while a new call to this method starts an
// empty one.
std::function<double(double, double)> ContourEngine::make_evaluation_function(double nll_min) {
    // Every value is a full profile fit: each (x, y) is computed once.
    const auto cache = std::make_shared<std::map<std::pair<double, double>, double>>();
    ProfiledLikelihood2D* const profiled = profiled_likelihood.get();
    return [profiled, nll_min, cache](double x, double y) {
        const auto key = std::make_pair(x, y);
        if (const auto hit = cache->find(key); hit != cache->end()) {
            return hit->second;
        }
        const double v = profiled->profiled_nll(x, y);
        // A non-finite profile counts as far outside the region. Negative rises are kept: a
        // profile of 99.5 against a reference of 100 gives -0.5.
        const double d = is_finite_value(v) ? std::clamp(v - nll_min, -1e50, 1e50) : 1e50;
        cache->emplace(key, d);
        return d;
    };
}

ContourRequest ContourEngine::make_request(double n_sigma, std::array<double, 4> bounds,
                                           std::size_t resolution) const {
    ContourRequest request;
    request.level = contour_level(n_sigma);
    request.bounds = bounds;
    // The profiled likelihood lists the scanned pair as x, then y, whatever their positions in the
    // full fit; value, error and limits are overwritten below.
    const auto defs = profiled_likelihood->get_param_defs();
    request.x_param = defs[0];
    request.y_param = defs[1];
    // Keeps the step from collapsing to zero: an error of 0 becomes 0.001, while 0.2 stays 0.2.
    const auto scanned_step = [](double sigma) { return sigma < 0.001 ? 0.001 : sigma; };
    request.x_param.value = config.fit.p_hat.at(config.x_index);
    request.y_param.value = config.fit.p_hat.at(config.y_index);
    request.x_param.error = scanned_step(config.fit.p_hat_std.at(config.x_index));
    request.y_param.error = scanned_step(config.fit.p_hat_std.at(config.y_index));
    request.x_param.limits = std::make_pair(bounds[0], bounds[1]);
    request.y_param.limits = std::make_pair(bounds[2], bounds[3]);
    request.resolution = resolution;

    return request;
}

Contour ContourEngine::compute_contour(double n_sigma, std::array<double, 4> bounds, std::size_t resolution) {
    const SteadyClock::time_point start = SteadyClock::now();
    const double x_hat = config.fit.p_hat.at(config.x_index), y_hat = config.fit.p_hat.at(config.y_index);
    // The reference comes from the same profiled likelihood as the later points, so constant
    // offsets and any prior term enter both sides of the difference. This runs before the try
    // block: an exception here reaches the caller without any event.
    const double nll_min = profiled_likelihood->profiled_nll(x_hat, y_hat);

    const std::function<double(double, double)> f = make_evaluation_function(nll_min);

    const ContourRequest request = make_request(n_sigma, bounds, resolution);

    const ContourEventCallback& callback = config.event_callback;
    if (callback) {
        ContourEvent started;
        started.kind = ContourEventKind::STARTED;
        started.level = request.level;
        started.message = "Contour computation started";
        callback(started);
    }
    try {
        Contour contour = extractor->extract(f, request);
        // An extractor may return normally with success unset; that still counts as FINISHED, and
        // the message tells the two apart.
        if (callback) {
            ContourEvent finished;
            finished.kind = ContourEventKind::FINISHED;
            finished.level = contour.level;
            finished.path_count = contour.paths.size();
            for (const auto& path : contour.paths) finished.point_count += path.size();
            finished.elapsed_seconds = seconds_since(start);
            finished.message = contour.success ? "Contour computation finished"
                                               : "Contour computation finished but contour is marked unsuccessful";
            callback(finished);
        }
        return contour;
    } catch (const std::exception& e) {
        if (callback) {
            ContourEvent failed;
            failed.kind = ContourEventKind::FAILED;
            failed.level = request.level;
            failed.elapsed_seconds = seconds_since(start);
            failed.message = e.what();
            callback(failed);
        }
        // A bare throw passes on the original exception with its own type.
        throw;
    }
}
