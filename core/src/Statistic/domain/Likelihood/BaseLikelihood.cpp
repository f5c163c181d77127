/*
 * Turns a parameter vector into a negative log-density: θ is cut at p_dim into p and eta, the
 * model predicts from both, x_exp is subtracted, and the log-densities of the residuals and of the
 * nuisances are summed and negated. Inside nll, failures become a large finite value and are
 * counted in a mutex-guarded record, while predict, residuals and the curvature methods let
 * exceptions reach the caller. RunStopped passes through nll as well, so a stop request is not
 * mistaken for a bad point. The optional trace keeps separate state, which no lock guards.
 */
#include "Statistic/domain/Likelihood/BaseLikelihood.h"

#include "Common/RunStop.h"
#include "Statistic/domain/DiagnosticLog.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace {

// Finite on purpose of the arithmetic around it: a difference of two failed points is 0 and a
// comparison still orders them, where NaN would do neither.
constexpr double kBaseFailure = 1e100;

// max_i |a_i - b_i|; NaN when the lengths differ.
double max_distance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::max keeps its first argument when the comparison is false, so a NaN difference
        // leaves d as it was.
        d = std::max(d, std::fabs(a[i] - b[i]));
    }
    return d;
}

// "[v0, v1, v2, v3, ...]": at most four values.
void print_values(std::ostream& out, const std::vector<double>& v) {
    out << "[";
    for (std::size_t i = 0; i < v.size() && i < 4; ++i) {
        out << (i > 0 ? ", " : "") << v[i];
    }
    if (v.size() > 4) {
        out << ", ...";
    }
    out << "]";
}

}  // namespace

// n_p, not the size of context->p_defs, decides where θ is split, so the two have to agree for
// get_param_defs() to line up with θ.
BaseLikelihood::BaseLikelihood(const PredictionFunction& model_fn, std::shared_ptr<LikelihoodContext> context,
                               std::size_t n_p)
    : context(std::move(context)), model_fn(model_fn), p_dim(n_p) {}

// With p_dim = 2, θ = {a, b, c} gives p = {a, b} and eta = {c}; θ of length 2 gives an empty eta.
// Each path out counts exactly one evaluation, except a RunStopped, which leaves uncounted.
double BaseLikelihood::nll(const std::vector<double>& theta) const {
    // A θ shorter than n_p cannot be split; it is a failed evaluation.
    if (theta.size() < p_dim) {
        note_evaluation("the parameter vector is shorter than the fit parameters");
        return kBaseFailure;
    }
    try {
        const std::vector<double> p(theta.begin(), theta.begin() + static_cast<std::ptrdiff_t>(p_dim));
        const std::vector<double> eta(theta.begin() + static_cast<std::ptrdiff_t>(p_dim), theta.end());
        const std::vector<double> pred = model_fn(p, eta);
        // Sizes first: a longer prediction must not read past x_exp.
        if (pred.size() != context->x_exp.size()) {
            note_evaluation("the prediction has " + std::to_string(pred.size()) + " values for " +
                            std::to_string(context->x_exp.size()) + " measurements");
            return kBaseFailure;
        }
        std::vector<double> r(pred.size());
        for (std::size_t i = 0; i < pred.size(); ++i) {
            r[i] = pred[i] - context->x_exp[i];
            // The difference is tested as well as the prediction, because a non-finite x_exp[i] or
            // an overflow can spoil r[i] while pred[i] is finite. The recorded reason names the
            // prediction in both cases.
            if (!is_finite_value(pred[i]) || !is_finite_value(r[i])) {
                note_evaluation("prediction " + std::to_string(i) + " is not finite");
                return kBaseFailure;
            }
        }
        // Thrown inside the try, so the caller sees 1e100 and this text becomes the recorded
        // reason.
        if (!context->obs_dist) {
            throw std::runtime_error("BaseLikelihood::nll: the context has no observable distribution");
        }
        const double ell_obs = context->obs_dist->logpdf(r);
        double ell_nuis = 0.0;
        if (context->eta_dist) {
            ell_nuis = context->eta_dist->logpdf(eta);
        } else if (!eta.empty()) {
            throw std::runtime_error("BaseLikelihood::nll: nuisances given but the context has no nuisance prior");
        }
        // The sum needs its own test: two finite terms such as -1e308 and -1e308 add up to minus
        // infinity.
        if (!is_finite_value(ell_obs) || !is_finite_value(ell_nuis) || !is_finite_value(ell_obs + ell_nuis)) {
            note_evaluation("the log-density of the measurements or of the nuisances is not finite");
            return kBaseFailure;
        }
        const double value = -(ell_obs + ell_nuis);
        maybe_log_debug_eval(theta, p, eta, r, ell_obs, ell_nuis, value);
        note_evaluation("");
        return value;
    } catch (const std::exception& e) {
        if (debug_enabled) {
            std::cerr << "[FIT DEBUG] model/nll exception: " << e.what() << "\n";
        }
        note_evaluation(e.what());
    } catch (const RunStopped&) {
        // Without this handler the catch-all below would swallow the stop and the caller would
        // carry on with 1e100.
        throw;
    } catch (...) {
        if (debug_enabled) {
            std::cerr << "[FIT DEBUG] model/nll unknown exception\n";
        }
        note_evaluation("unknown exception");
    }
    return kBaseFailure;
}

// A reason is kept once and only while there is room, but the failure count goes on rising.
// Reasons are compared as whole texts, so "prediction 0 is not finite" and "prediction 1 is not
// finite" take two of the three places.
void BaseLikelihood::note_evaluation(const std::string& failure) const {
    const std::lock_guard<std::mutex> lock(record_mutex);
    ++record.evaluations;
    if (!failure.empty()) {
        ++record.failures;
        if (record.reasons.size() < EvaluationRecord::kept_reasons &&
            std::find(record.reasons.begin(), record.reasons.end(), failure) == record.reasons.end()) {
            record.reasons.push_back(failure);
        }
    }
}

// The copy is made under the lock, so counts and reasons belong to the same moment.
BaseLikelihood::EvaluationRecord BaseLikelihood::evaluation_record() const {
    const std::lock_guard<std::mutex> lock(record_mutex);
    return record;
}

void BaseLikelihood::reset_evaluation_record() {
    const std::lock_guard<std::mutex> lock(record_mutex);
    record = EvaluationRecord{};
}

// Reached only by successful evaluations. With max_evals = 3 the lines eval=0, 1 and 2 are
// printed, and with 0 none.
void BaseLikelihood::maybe_log_debug_eval(const std::vector<double>& theta, const std::vector<double>& p,
                                          const std::vector<double>& eta, const std::vector<double>& r,
                                          double ell_obs, double ell_nuis, double nll) const {
    if (!debug_enabled || eval_count >= max_evals) {
        return;
    }
    // The first traced evaluation becomes the reference for the later ones, so its own line shows
    // both distances as 0.
    if (!has_theta0) {
        theta0 = theta;
        has_theta0 = true;
    }
    if (!has_res0) {
        res0 = r;
        has_res0 = true;
    }
    std::cout << "[FITDBG] eval=" << eval_count << " nll=" << nll << " ell_obs=" << ell_obs
              << " ell_nuis=" << ell_nuis << " max|theta-theta0|=" << max_distance(theta, theta0)
              << " max|res-res0|=" << max_distance(r, res0);
    if (!p.empty()) {
        std::cout << " p=";
        print_values(std::cout, p);
    }
    if (!eta.empty()) {
        std::cout << " eta=";
        print_values(std::cout, eta);
    }
    std::cout << "\n" << std::flush;
    ++eval_count;
}

// Fit parameters come first because θ is laid out that way; the Laplace profiler finds nuisance i
// at position p_dimension() + i of this list.
std::vector<fit_app::ParameterDefinition> BaseLikelihood::get_param_defs() const {
    std::vector<fit_app::ParameterDefinition> defs = context->p_defs;
    defs.insert(defs.end(), context->eta_defs.begin(), context->eta_defs.end());
    return defs;
}

// The nuisance part comes from the prior, whereas eta_dimension() counts the definitions. The
// Laplace profiler throws when the two disagree.
std::size_t BaseLikelihood::dim() const { return (context->eta_dist ? context->eta_dist->dim() : 0) + p_dim; }

std::size_t BaseLikelihood::eta_dimension() const { return context->eta_defs.size(); }

std::vector<double> BaseLikelihood::central_p() const {
    std::vector<double> p;
    for (const auto& d : context->p_defs) p.push_back(d.value);
    return p;
}

std::vector<double> BaseLikelihood::central_eta() const {
    std::vector<double> eta;
    for (const auto& d : context->eta_defs) eta.push_back(d.value);
    return eta;
}

std::vector<double> BaseLikelihood::predict(const std::vector<double>& p, const std::vector<double>& eta) const {
    return model_fn(p, eta);
}

// Unlike nll, a size mismatch throws here and nothing is counted; the values are not tested for
// finiteness.
std::vector<double> BaseLikelihood::residuals(const std::vector<double>& p, const std::vector<double>& eta) const {
    std::vector<double> r = model_fn(p, eta);
    if (r.size() != context->x_exp.size()) {
        throw std::runtime_error("BaseLikelihood::residuals: prediction/observation size mismatch");
    }
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] -= context->x_exp[i];
    }
    return r;
}

// Calls the virtual nll, so a derived class's override is what runs. The joined vector is split
// again at p_dim, so p has to hold exactly p_dim values or its border with eta moves.
double BaseLikelihood::nll_from_split(const std::vector<double>& p, const std::vector<double>& eta) const {
    std::vector<double> theta;
    theta.reserve(p.size() + eta.size());
    theta.insert(theta.end(), p.begin(), p.end());
    theta.insert(theta.end(), eta.begin(), eta.end());
    return nll(theta);
}

// Non-finite entries are only logged and the matrix is returned unchanged, leaving rejection to
// the caller. The at() calls in the log line throw when r or x_exp is shorter than the matrix.
RealMatrix BaseLikelihood::observable_curvature(const std::vector<double>& r) const {
    if (!context->obs_dist) {
        throw std::runtime_error("BaseLikelihood::observable_curvature: the context has no observable distribution");
    }
    RealMatrix W = context->obs_dist->curvature(r);
    for (std::size_t i = 0; i < W.rows(); ++i) {
        for (std::size_t j = 0; j < W.cols(); ++j) {
            if (!is_finite_value(W.unchecked_at(i, j))) {
                DiagnosticLog("BaseLikelihood") << "[WOBSDBG] non-finite W_obs(" << i << "," << j << ")"
                                                << " r_i=" << r.at(i) << " r_j=" << r.at(j)
                                                << " exp_i=" << context->x_exp.at(i)
                                                << " exp_j=" << context->x_exp.at(j) << "\n";
            }
        }
    }
    return W;
}

// Without a prior an empty eta is consistent and gives a 0 by 0 matrix; any nuisance value would
// have no density to differentiate.
RealMatrix BaseLikelihood::nuisance_curvature(const std::vector<double>& eta) const {
    if (!context->eta_dist) {
        if (eta.empty()) return RealMatrix(0, 0);
        throw std::runtime_error("BaseLikelihood::nuisance_curvature: the context has no nuisance prior");
    }
    return context->eta_dist->curvature(eta);
}

// Dropping the stored references makes a new trace measure its distances from its own first
// evaluation, not from that of an earlier trace.
void BaseLikelihood::enable_debug_trace(std::size_t max_evals_) {
    debug_enabled = true;
    max_evals = max_evals_;
    eval_count = 0;
    has_theta0 = false;
    has_res0 = false;
    theta0.clear();
    res0.clear();
}

void BaseLikelihood::disable_debug_trace() { debug_enabled = false; }
