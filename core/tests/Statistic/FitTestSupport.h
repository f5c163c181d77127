#pragma once

// Small likelihoods with known closed forms for the fit and contour tests.

#include "Statistic/domain/DiagnosticLog.h"
#include "Statistic/domain/Fit/MLFitter.h"
#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/Likelihood/BaseLikelihood.h"
#include "Statistic/domain/Likelihood/ChiSquaredLikelihood.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fit_test {

// What the fitter, the profiler and the extractors write to the log file,
// kept for the test while this lives.
class Diagnostics {
public:
    std::string text() const { return lines.str(); }

private:
    std::ostringstream lines;
    DiagnosticLog::Capture capture{lines};
};

// n independent unit normals (identity copula): -log p = ½|x|² + n/2 log 2π.
inline std::unique_ptr<JointDistribution> unit_normals(std::size_t n) {
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    for (std::size_t i = 0; i < n; ++i) marginals.push_back(std::make_unique<GaussianMarginal>(0.0, 1.0, 1u + i));
    return std::make_unique<JointDistribution>(std::move(marginals), std::make_unique<GaussianCopula>(7u, eye(n)));
}

inline fit_app::ParameterDefinition def(const std::string& name, double value, double error) {
    fit_app::ParameterDefinition d;
    d.name = name;
    d.value = value;
    d.error = error;
    return d;
}

// NLL = ½|A p + B η - x|² + ½|η|² + const: a Gaussian in θ = (p, η) with
// precision Q = [[AᵀA, AᵀB], [BᵀA, BᵀB + I]], as a BaseLikelihood with two
// fit parameters and two nuisances over two observables.
struct LinearNuisanceModel {
    std::vector<std::vector<double>> A{{1.0, 0.3}, {-0.2, 0.8}};
    std::vector<std::vector<double>> B{{0.5, -0.4}, {0.7, 0.6}};
    std::vector<double> x{0.4, -0.3};

    std::shared_ptr<LikelihoodContext> context() const {
        auto ctx = std::make_shared<LikelihoodContext>();
        ctx->obs_dist = unit_normals(2);
        ctx->eta_dist = unit_normals(2);
        ctx->x_exp = x;
        ctx->p_defs = {def("p0", 0.0, 1.0), def("p1", 0.0, 1.0)};
        ctx->eta_defs = {def("eta0", 0.0, 1.0), def("eta1", 0.0, 1.0)};
        return ctx;
    }
    PredictionFunction model() const {
        const auto a = A, b = B;
        return [a, b](const std::vector<double>& p, const std::vector<double>& eta) {
            std::vector<double> y(2, 0.0);
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) y[i] += a[i][j] * p[j] + b[i][j] * eta[j];
            }
            return y;
        };
    }
    std::shared_ptr<BaseLikelihood> likelihood() const {
        return std::make_shared<BaseLikelihood>(model(), context(), 2);
    }
    // Q, the precision over θ, built from A and B by hand.
    RealMatrix precision() const {
        RealMatrix Q(4, 4);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                double s = 0.0;
                for (int i = 0; i < 2; ++i) {
                    const double left = r < 2 ? A[i][r] : B[i][r - 2];
                    const double right = c < 2 ? A[i][c] : B[i][c - 2];
                    s += left * right;
                }
                Q.at(r, c) = s + (r == c && r >= 2 ? 1.0 : 0.0);
            }
        }
        return Q;
    }
};

// χ² = (p - μ)ᵀ Σ⁻¹ (p - μ): predictions p against data μ, NLL = ½ χ².
inline std::shared_ptr<ChiSquaredLikelihood> gaussian_2d(double mx, double my, double sx, double sy, double rho) {
    auto ctx = std::make_shared<LikelihoodContext>();
    ctx->x_exp = {mx, my};
    ctx->p_defs = {def("x", mx + 0.3 * sx, sx), def("y", my - 0.2 * sy, sy)};
    const double det = sx * sx * sy * sy * (1 - rho * rho);
    RealMatrix inv({{sy * sy / det, -rho * sx * sy / det}, {-rho * sx * sy / det, sx * sx / det}});
    return std::make_shared<ChiSquaredLikelihood>(
        [](const std::vector<double>& p, const std::vector<double>&) { return p; }, ctx, 2, inv);
}

// A backend that answers from a script of results, counting the calls.
class ScriptedBackend : public fit_app::IFitBackend {
public:
    std::vector<fit_app::BackendFitResult> script;
    mutable std::size_t calls = 0;
    mutable std::vector<fit_app::FitOptions> seen_options;
    mutable std::vector<std::vector<fit_app::ParameterDefinition>> seen_definitions;

    fit_app::BackendFitResult minimise(const fit_app::IObjectiveFunction& o,
                                       const std::vector<fit_app::ParameterDefinition>& p,
                                       const fit_app::FitOptions& opt) const override {
        return minimise(o, p, opt, {}, {});
    }
    fit_app::BackendFitResult minimise(const fit_app::IObjectiveFunction&,
                                       const std::vector<fit_app::ParameterDefinition>& params,
                                       const fit_app::FitOptions& options, const std::vector<std::size_t>&,
                                       const std::vector<double>&) const override {
        seen_options.push_back(options);
        seen_definitions.push_back(params);
        fit_app::BackendFitResult r = script.at(std::min(calls, script.size() - 1));
        ++calls;
        r.values.resize(params.size(), 0.0);
        return r;
    }
    fit_app::BackendContourResult contour(const fit_app::IObjectiveFunction&, const fit_app::BackendFitResult&,
                                          unsigned int, unsigned int,
                                          const fit_app::ContourSettings&) const override {
        return {};
    }
};

// A result that passes or fails the profiler's acceptance by its fields.
inline fit_app::BackendFitResult scripted(double fmin, bool ok, double edm = 0.01) {
    fit_app::BackendFitResult r;
    r.fmin = fmin;
    r.edm = edm;
    r.nfcn = 10;
    r.ok = ok;
    r.has_valid_parameters = true;
    return r;
}

// Delegates to Minuit and lets a test change what the main fit (no held
// parameters) or the profile fits report.
class AlteringBackend : public fit_app::IFitBackend {
public:
    std::function<void(fit_app::BackendFitResult&)> alter_fit;
    std::function<void(fit_app::BackendFitResult&, const std::vector<double>&)> alter_profile;
    mutable std::vector<std::vector<double>> profile_points;

    fit_app::BackendFitResult minimise(const fit_app::IObjectiveFunction& o,
                                       const std::vector<fit_app::ParameterDefinition>& p,
                                       const fit_app::FitOptions& opt) const override {
        return minimise(o, p, opt, {}, {});
    }
    fit_app::BackendFitResult minimise(const fit_app::IObjectiveFunction& o,
                                       const std::vector<fit_app::ParameterDefinition>& p,
                                       const fit_app::FitOptions& opt, const std::vector<std::size_t>& fi,
                                       const std::vector<double>& fv) const override {
        fit_app::BackendFitResult r = minuit->minimise(o, p, opt, fi, fv);
        if (fi.empty() && alter_fit) alter_fit(r);
        if (!fi.empty()) {
            profile_points.push_back(fv);
            if (alter_profile) alter_profile(r, fv);
        }
        return r;
    }
    fit_app::BackendContourResult contour(const fit_app::IObjectiveFunction& o, const fit_app::BackendFitResult& f,
                                          unsigned ix, unsigned iy,
                                          const fit_app::ContourSettings& s) const override {
        return minuit->contour(o, f, ix, iy, s);
    }

private:
    std::unique_ptr<fit_app::IFitBackend> minuit = fit_app::make_minuit_backend();
};

// A fitter of `likelihood` on Minuit whose main fit `alter` changes before
// the fitter reads it: the way into the fitter's fallbacks.
struct AlteredFitter {
    AlteredFitter(std::shared_ptr<BaseLikelihood> likelihood, std::function<void(fit_app::BackendFitResult&)> alter,
                  MLFitOptions options = MLFitOptions{})
        : fitter(std::move(likelihood), std::move(options)) {
        backend->alter_fit = std::move(alter);
        fitter.set_backend(backend);
    }
    std::shared_ptr<AlteringBackend> backend = std::make_shared<AlteringBackend>();
    MLFitter fitter;
};

}  // namespace fit_test
