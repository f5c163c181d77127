/*
 * Evaluates half the quadratic form of the residuals with a fixed inverse covariance, calling the
 * model with an empty nuisance vector. It shares the base class's context and evaluation record,
 * so failures are counted in the same place. Since the matrix does not depend on the point, it
 * also serves directly as the curvature in the residuals.
 */
#include "Statistic/domain/Likelihood/ChiSquaredLikelihood.h"

#include "Common/RunStop.h"
#include "Statistic/domain/DiagnosticLog.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <stdexcept>
#include <string>

namespace {
constexpr double kChiSquareFailure = 1e100;
}

ChiSquaredLikelihood::ChiSquaredLikelihood(const PredictionFunction& model_fn,
                                           std::shared_ptr<LikelihoodContext> context, std::size_t n_p,
                                           RealMatrix cov_inv)
    : BaseLikelihood(model_fn, std::move(context), n_p), cov_inv(std::move(cov_inv)) {}

double ChiSquaredLikelihood::nll(const std::vector<double>& theta) const {
    // Checked before the try, so this exception reaches the caller and is not counted. Surplus
    // values are refused because there is no nuisance part to take them.
    if (theta.size() != p_dim) {
        throw std::invalid_argument("ChiSquaredLikelihood::nll: theta size must equal p_dim");
    }
    try {
        const std::vector<double> pred = model_fn(theta, {});
        const std::size_t n = pred.size();
        if (n != context->x_exp.size()) {
            throw std::runtime_error("ChiSquaredLikelihood::nll: prediction/observation size mismatch");
        }
        // The matrix size can only be compared once the model has shown how many values it
        // predicts; a mismatch ends as a counted 1e100.
        if (cov_inv.rows() != n || cov_inv.cols() != n) {
            throw std::runtime_error("ChiSquaredLikelihood::nll: covariance inverse dimension mismatch");
        }
        std::vector<double> r(n);
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = pred[i] - context->x_exp[i];
            if (!is_finite_value(r[i])) {
                note_evaluation("prediction " + std::to_string(i) + " is not finite");
                return kChiSquareFailure;
            }
        }
        // s is row j of the matrix times r, and q sums s * r[j]. For r = {1, 2} and a diagonal
        // matrix (1, 0.5), s is 1 and then 1, so q = 1 + 2 = 3 and the result is 1.5.
        double q = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                const double c = cov_inv.unchecked_at(j, k);
                if (!is_finite_value(c)) {
                    note_evaluation("the inverse covariance is not finite");
                    return kChiSquareFailure;
                }
                s = c * r[k] + s;
            }
            q = s * r[j] + q;
        }
        const double value = 0.5 * q;
        // Finite factors can still overflow in the sums, so the result is tested again before it
        // is returned.
        note_evaluation(is_finite_value(value) ? "" : "the chi-square is not finite");
        return is_finite_value(value) ? value : kChiSquareFailure;
    } catch (const std::exception& e) {
        DiagnosticLog("ChiSquaredLikelihood") << "[CHI2DBG] nll exception: " << e.what() << "\n";
        note_evaluation(e.what());
    } catch (const RunStopped&) {
        throw;
    } catch (...) {
        DiagnosticLog("ChiSquaredLikelihood") << "[CHI2DBG] nll unknown exception\n";
        note_evaluation("unknown exception");
    }
    return kChiSquareFailure;
}

// The Hessian of ½ rᵀ C⁻¹ r is C⁻¹ itself for a symmetric matrix, whatever r is, so the argument
// is ignored.
RealMatrix ChiSquaredLikelihood::observable_curvature(const std::vector<double>&) const { return cov_inv; }

RealMatrix ChiSquaredLikelihood::nuisance_curvature(const std::vector<double>& eta) const {
    if (!eta.empty()) {
        throw std::invalid_argument("ChiSquaredLikelihood::nuisance_curvature: eta must be empty");
    }
    return RealMatrix(0, 0);
}
