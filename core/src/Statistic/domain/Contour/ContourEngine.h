#pragma once

#include "Statistic/domain/Contour/ContourConfig.h"
#include "Statistic/domain/Contour/IContourExtractor.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/Likelihood/ProfiledLikelihood2D.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// One confidence contour of two parameters after a converged fit: profiles
// the likelihood on demand, turns n_sigma into a Δ(-log L) level and hands
// the cached, clamped rise above the best fit to an extractor.
class ContourEngine {
public:
    // Throws std::invalid_argument when x_index equals y_index or an
    // algorithm is unknown, and the prior's errors for
    // PRIOR_CONSTRAINED_PROJECTION.
    ContourEngine(std::shared_ptr<ILikelihood> likelihood, const ContourConfig& config);

    Contour compute_contour(double n_sigma, std::array<double, 4> bounds, std::size_t resolution);
    std::shared_ptr<IContourExtractor> build_contour_extractor(ContourAlgorithm algorithm) const;
    // The Gaussian prior over the fit parameters other than the two scanned;
    // null when there are none (no constraint).
    std::shared_ptr<JointDistribution> build_constraints_distribution() const;
    // The rise of the profiled NLL above nll_min, clamped to ±1e50 (1e50 for
    // a non-finite profile), each (x, y) profiled once per function.
    std::function<double(double, double)> make_evaluation_function(double nll_min);
    // What the extractor is asked: the level of n_sigma, the box as the
    // scanned parameters' limits, their best-fit values and errors (at least
    // 0.001) as start and step.
    ContourRequest make_request(double n_sigma, std::array<double, 4> bounds, std::size_t resolution) const;

private:
    ContourConfig config;
    std::vector<std::string> parameter_names;  // for messages
    std::unique_ptr<ProfiledLikelihood2D> profiled_likelihood;
    std::shared_ptr<IContourExtractor> extractor;
};

// Δ(-log L) of a two-parameter region of n_sigma Gaussian standard
// deviations: ½ χ²₂ quantile of erf(n_sigma/√2).
double contour_level(double n_sigma);
