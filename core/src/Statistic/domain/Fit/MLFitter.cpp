#include "Statistic/domain/Fit/MLFitter.h"

#include "Common/Logger.h"
#include "Statistic/domain/Contour/ContourEngine.h"
#include "Statistic/domain/DiagnosticLog.h"
#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/FitBackend/LambdaObjectiveFunction.h"
#include "Statistic/domain/Likelihood/LikelihoodNumerics.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double kMissingError = std::numeric_limits<double>::quiet_NaN();
// What a likelihood returns for an evaluation that failed (the backend
// makes a throwing or non-finite objective 1e300): a minimum at or above it
// is no minimum of the likelihood.
constexpr double kFailedEvaluation = 1e100;

void matrix_diagnostics(std::ostream& out, const std::string& label, const RealMatrix& M) {
    out << "[FIT] Matrix " << label << " shape=" << M.rows() << "x" << M.cols() << "\n";
    try {
        if (M.rows() == 0 || M.cols() == 0) {
            out << "[FIT] Matrix " << label << " is empty\n";
            return;
        }
        if (M.rows() != M.cols()) {
            out << "[FIT] Matrix " << label << " is not square\n";
            return;
        }
        RealMatrix S = M.transpose();
        S += M;
        S *= 0.5;
        const EigenSystem es = S.eig();
        double smallest = std::numeric_limits<double>::infinity(), largest = -smallest;
        std::size_t non_positive = 0, tiny = 0;
        for (std::size_t k = 0; k < S.rows(); ++k) {
            const double e = es.D.unchecked_at(k, k);
            smallest = std::min(smallest, e);
            largest = std::max(largest, e);
            non_positive += !(e > 0.0);
            tiny += std::fabs(e) < 1e-12;
        }
        out << "[FIT] Matrix " << label << " eig_min=" << smallest << ", eig_max=" << largest
            << ", non_positive=" << non_positive << ", tiny(|eig|<1e-12)=" << tiny << "\n";
    } catch (const std::exception& e) {
        out << "[FIT] Matrix " << label << " diagnostics failed: " << e.what() << "\n";
    }
}

RealMatrix invert_with_diagnostics(std::ostream& out, const std::string& label, const RealMatrix& M) {
    matrix_diagnostics(out, label, M);
    try {
        return M.inv();
    } catch (const std::exception& e) {
        throw std::runtime_error("Failed to invert " + label + ": " + e.what());
    }
}

// A variance that is NaN or not positive would pass for an exactly known
// parameter; it fails this covariance path instead, so the next one runs.
void fill_errors_and_correlations(const RealMatrix& C, FitResult& R, std::size_t n,
                                  const std::vector<fit_app::ParameterDefinition>& defs) {
    std::vector<double> s(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double variance = C.at(k, k);
        if (!is_finite_value(variance) || !(variance > 0.0)) {
            std::ostringstream message;
            message << "Covariance of the fit parameters has variance " << variance << " for parameter '"
                    << defs.at(k).name << "'";
            throw std::runtime_error(message.str());
        }
        s[k] = std::sqrt(variance);
    }
    RealMatrix correlations(n, n);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < n; ++k) correlations.unchecked_at(j, k) = C.at(j, k) / (s[j] * s[k]);
    }
    R.p_hat_std = std::move(s);
    R.p_hat_correlations = std::move(correlations);
}

RealMatrix submatrix(const RealMatrix& M, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
    RealMatrix B(r1 - r0, c1 - c0);
    for (std::size_t i = r0; i < r1; ++i) {
        for (std::size_t j = c0; j < c1; ++j) B.unchecked_at(i - r0, j - c0) = M.at(i, j);
    }
    return B;
}

// The fit parameters' covariance from Minuit's: invert, profile the nuisance
// block out of the Hessian, invert back.
RealMatrix minuit_profiled_covariance(std::ostream& out, const RealMatrix& C, std::size_t n_p) {
    const std::size_t n_tot = C.rows();
    const RealMatrix H = invert_with_diagnostics(out, "Minuit covariance", C);
    const RealMatrix H_pp = submatrix(H, 0, n_p, 0, n_p);
    if (n_tot == n_p) {
        return invert_with_diagnostics(out, "H_p_p (no nuisance block)", H_pp);
    }
    const RealMatrix H_pe = submatrix(H, 0, n_p, n_p, n_tot);
    const RealMatrix G = invert_with_diagnostics(out, "H_eta_eta", submatrix(H, n_p, n_tot, n_p, n_tot));
    RealMatrix M = H_pe;
    M *= G;
    M *= H_pe.transpose();
    RealMatrix H_prof = H_pp;
    H_prof -= M;
    matrix_diagnostics(out, "H_prof", H_prof);
    return invert_with_diagnostics(out, "H_prof", H_prof);
}

// Why Minuit's covariance cannot give a converged fit's errors; empty when
// it can. A covariance Minuit had to force positive-definite belongs to a
// point that is not a minimum in every direction (a saddle, a valley, a
// limit), and one it does not call accurate may be far from the truth.
std::string minuit_covariance_problem(const fit_app::BackendFitResult& r) {
    if (!r.has_valid_covar) return "Minuit gave no valid covariance";
    if (r.made_posdef) return "Minuit had to force its covariance positive-definite";
    if (!r.has_posdef_covar) return "Minuit's covariance is not positive-definite";
    if (!r.has_accurate_covar) return "Minuit does not call its covariance accurate";
    return "";
}

// Minuit's covariance describes the likelihood at the minimum; its errors
// stand only where the likelihood agrees one standard deviation away:
// moved by σ_i in fit parameter i, and in every other parameter by the
// shift C_ki / σ_i the covariance says follows, the NLL of a Gaussian rises
// by the error definition. A rise far from it (a flat valley along a
// bounded nuisance, a likelihood far from Gaussian at that distance) means
// the errors must come from the profile itself. Empty when they agree.
std::string gaussian_disagreement(const fit_app::IObjectiveFunction& objective,
                                  const fit_app::BackendFitResult& result,
                                  const std::vector<fit_app::ParameterDefinition>& defs, std::size_t n_p,
                                  double up) {
    const RealMatrix& C = result.covariance;
    const std::size_t n = C.rows();
    for (std::size_t i = 0; i < n_p && i < n; ++i) {
        const double sigma = std::sqrt(C.at(i, i));
        if (!is_finite_value(sigma) || !(sigma > 0.0)) {
            return "no positive variance for " + defs[i].name;
        }
        for (double sign : {1.0, -1.0}) {
            std::vector<double> theta = result.values;
            for (std::size_t k = 0; k < n; ++k) theta[k] += sign * C.at(k, i) / sigma;
            for (std::size_t k = 0; k < n; ++k) {
                if (defs[k].limits && !(theta[k] >= defs[k].limits->first && theta[k] <= defs[k].limits->second)) {
                    return "one standard deviation of " + defs[i].name + " leaves the limits of " + defs[k].name;
                }
            }
            const double rise = objective(theta) - result.fmin;
            if (!(rise >= 0.7 * up && rise <= 1.4 * up)) {
                std::ostringstream message;
                message << "one standard deviation of " << defs[i].name << " raises the negative log-likelihood by "
                        << rise << ", not about " << up;
                return message.str();
            }
        }
    }
    return "";
}

// The profile NLL over the nuisances with the fit parameters held at x.
class ProfilePoint {
public:
    ProfilePoint(const fit_app::IObjectiveFunction& objective, std::vector<fit_app::ParameterDefinition> defs,
                 const std::vector<double>& fitted, std::size_t n_p, fit_app::FitOptions options,
                 const fit_app::IFitBackend& backend)
        : objective(objective), defs(std::move(defs)), n_p(n_p), options(options), backend(backend) {
        for (std::size_t k = 0; k < this->defs.size(); ++k) this->defs[k].value = fitted.at(k);
        for (std::size_t k = 0; k < n_p; ++k) fixed_indices.push_back(k);
    }
    double operator()(const std::vector<double>& x) const {
        ++evaluations;
        if (defs.size() == n_p) {
            if (x.size() != n_p) {
                throw std::invalid_argument("Profile point dimension does not match the fit-parameter dimension.");
            }
            const double v = objective(x);
            if (!is_finite_value(v)) {
                throw std::runtime_error("Direct profile evaluation returned a non-finite value.");
            }
            return v;
        }
        std::vector<fit_app::ParameterDefinition> start = defs;
        for (std::size_t k = 0; k < n_p; ++k) start[k].value = x.at(k);
        const fit_app::BackendFitResult r = backend.minimise(objective, start, options, fixed_indices, x);
        calls += r.nfcn > 0 ? static_cast<std::size_t>(r.nfcn) : 0;
        if (!r.has_valid_parameters) {
            throw std::runtime_error("Profile minimization failed while building fallback Hessian.");
        }
        return r.fmin;
    }
    // Profile points taken and the likelihood evaluations their minimisations made.
    std::size_t points() const { return evaluations; }
    std::size_t likelihood_calls() const { return calls; }

private:
    const fit_app::IObjectiveFunction& objective;
    std::vector<fit_app::ParameterDefinition> defs;
    std::size_t n_p;
    fit_app::FitOptions options;
    std::vector<std::size_t> fixed_indices;
    const fit_app::IFitBackend& backend;
    mutable std::size_t evaluations = 0;
    mutable std::size_t calls = 0;
};

// The first finite-difference step of fit parameter i: Minuit's parabolic
// error when it gave one (the scale of the profile itself), else a share of
// the definition's error scale or of the value.
double base_hessian_step(const fit_app::ParameterDefinition& def, double p_hat, double minuit_error) {
    if (is_finite_value(minuit_error) && minuit_error > 0.0) {
        return minuit_error;
    }
    const double t = std::fabs(def.error), u = std::fabs(p_hat);
    double E;
    if (is_finite_value(t) && t > 0.0) {
        E = 0.05 * t;
        if (is_finite_value(u) && u > 0.0 && 0.01 * u > E) E = 0.01 * u;
    } else if (is_finite_value(u) && u > 0.0) {
        E = 0.01 * u;
    } else {
        E = 0.001;
    }
    return E > 0.0 ? E : 0.001;
}

// On each side of the estimate, the step at which the profile has risen by
// the error definition times the square of the step scale: a rise far
// below it is buried in the precision of the minimisations, one far above
// measures the profile far from the minimum. The root of √rise(h) = √target
// is found by secant once two steps are known: √rise is linear in h for a
// parabola and for a parabola with a flat bottom alike (the valley along a
// flat nuisance), so the second secant step lands on it. Returns the root,
// or NaN when no step left the profile at or above the estimate.
double profile_rise_step(std::ostream& out, const std::function<double(double)>& rise_at, const std::string& name,
                         double step, double cap, double target, double below) {
    double last_step = 0.0, last_root = 0.0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const double rise = rise_at(step);
        if (!(rise >= -below)) {
            step *= 0.5;
            last_step = 0.0;
            if (!(step > 0.0)) {
                throw std::runtime_error("Cannot build profile Hessian: stabilized step collapsed for parameter " + name);
            }
            continue;
        }
        out << "[FIT] Profile step of " << name << ": h=" << step << ", rise=" << rise << "\n";
        const double root = std::sqrt(std::max(rise, 0.0));
        double next = rise > 0.0 ? step * std::sqrt(target / rise) : 20.0 * step;
        if (last_step > 0.0 && root != last_root) {
            next = step + (std::sqrt(target) - root) * (step - last_step) / (root - last_root);
        }
        if ((rise >= 0.9 * target && rise <= 1.1 * target) || (step >= cap && rise < target)) {
            return std::min(cap, next > 0.0 ? next : step);
        }
        last_step = step;
        last_root = root;
        step = std::min(cap, std::min(20.0 * step, std::max(0.05 * step, next)));
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The fit parameters' profile Hessian. Its diagonal is 1/σ², σ half the
// distance between the points on either side where the profile has risen
// by the error definition (an interval, as a profile-likelihood error is,
// and which a valley widens); its off-diagonal comes from the second mixed
// difference over those steps. A direction in which the estimate is no
// minimum keeps the symmetric second difference of its last halved step.
RealMatrix numerical_profile_hessian(std::ostream& out, const ProfilePoint& P,
                                     const std::vector<fit_app::ParameterDefinition>& defs,
                                     const std::vector<double>& p_hat, const std::vector<double>& minuit_errors,
                                     double f_hat, double edm, double up, double scale) {
    const std::size_t n_p = p_hat.size();
    std::vector<double> h(n_p), diagonal(n_p);
    const auto moved = [&](std::size_t a, double da, std::size_t b, double db) {
        std::vector<double> x = p_hat;
        x[a] += da;
        if (b < n_p) x[b] += db;
        return P(x);
    };
    // The estimate is a minimum only to within its distance to the minimum.
    const double below = std::max(1e-8, is_finite_value(edm) ? 2.0 * edm : 0.0);
    const double target = up * scale * scale;
    for (std::size_t i = 0; i < n_p; ++i) {
        double step = scale * base_hessian_step(defs[i], p_hat[i], i < minuit_errors.size() ? minuit_errors[i] : 0.0);
        double cap = std::numeric_limits<double>::infinity();
        if (defs[i].limits) {
            const double c = std::min(defs[i].limits->second - p_hat[i], p_hat[i] - defs[i].limits->first);
            if (c > 0.0) cap = 0.45 * c;
        }
        step = std::min(cap, step);
        if (!is_finite_value(step) || !(step > 0.0)) {
            throw std::runtime_error("Cannot build profile Hessian: initial step collapsed for parameter " +
                                     defs[i].name);
        }
        const double up_step = profile_rise_step(
            out, [&](double d) { return moved(i, d, n_p, 0.0) - f_hat; }, defs[i].name, step, cap, target, below);
        const double down_step = profile_rise_step(
            out, [&](double d) { return moved(i, -d, n_p, 0.0) - f_hat; }, defs[i].name, step, cap, target, below);
        if (std::isnan(up_step) || std::isnan(down_step)) {
            // No minimum along this direction: the second difference at the
            // last halved step shows what the profile does there.
            h[i] = step / 256.0;
            diagonal[i] = (moved(i, h[i], n_p, 0.0) - 2.0 * f_hat + moved(i, -h[i], n_p, 0.0)) / (h[i] * h[i]);
            continue;
        }
        h[i] = 0.5 * (up_step + down_step);
        const double sigma = h[i] / scale;
        diagonal[i] = (2.0 * up) / (sigma * sigma);
    }
    RealMatrix H(n_p, n_p);
    for (std::size_t u = 0; u < n_p; ++u) {
        H.unchecked_at(u, u) = diagonal[u];
        for (std::size_t i = u + 1; i < n_p; ++i) {
            const double fpp = moved(u, h[u], i, h[i]), fpm = moved(u, h[u], i, -h[i]);
            const double fmp = moved(u, -h[u], i, h[i]), fmm = moved(u, -h[u], i, -h[i]);
            const double v = (fpp - fpm - fmp + fmm) / (4.0 * h[u] * h[i]);
            H.unchecked_at(u, i) = v;
            H.unchecked_at(i, u) = v;
        }
    }
    RealMatrix S = H.transpose();
    S += H;
    S *= 0.5;
    return S;
}

std::string fit_number_text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// The fit parameters' errors from the profile Hessian stand only where the
// profile agrees with them one standard deviation away: moved by σ_i in fit
// parameter i, and in the others by the shift C_ki / σ_i the covariance says
// follows, the profile of a Gaussian rises by the error definition on
// either side (within a flat-bottomed valley, whose interval need not be
// centred on the estimate, on one side at least). Along a direction the
// measurements do not fix (a parameter they do not see, a combination of
// parameters they see only together) it rises on neither, and the error is
// only what the regularised Hessian made up; an evaluation failing there is
// a minimum beside a region the likelihood cannot be evaluated in. A side
// beyond a parameter's limits is not judged. Empty when the errors stand;
// else which parameter, and why.
std::string profile_disagreement(const ProfilePoint& P, const std::vector<fit_app::ParameterDefinition>& defs,
                                 const std::vector<double>& p_hat, const RealMatrix& C, double f_hat, double up,
                                 double below) {
    const std::size_t n_p = p_hat.size();
    for (std::size_t i = 0; i < n_p; ++i) {
        const double sigma = std::sqrt(C.at(i, i));
        const std::string one_sigma = "one standard deviation (" + fit_number_text(sigma) + ") ";
        bool judged = false;
        double highest = -std::numeric_limits<double>::infinity();
        for (double sign : {1.0, -1.0}) {
            std::vector<double> x = p_hat;
            bool inside = true;
            for (std::size_t k = 0; k < n_p; ++k) {
                x[k] += sign * C.at(k, i) / sigma;
                inside = inside && (!defs[k].limits ||
                                    (x[k] >= defs[k].limits->first && x[k] <= defs[k].limits->second));
            }
            if (!inside) continue;
            const std::string where = one_sigma + (sign > 0.0 ? "above" : "below") + " the estimate of " + defs[i].name;
            double value = std::numeric_limits<double>::quiet_NaN();
            std::string failure;
            try {
                value = P(x);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            if (!failure.empty() || !is_finite_value(value) || std::fabs(value) >= kFailedEvaluation) {
                return "the likelihood cannot be evaluated " + where +
                       (failure.empty() ? std::string() : " (" + failure + ")") +
                       ": the minimum lies beside a region where evaluations fail";
            }
            const double rise = value - f_hat;
            if (rise < -below) {
                return "the negative log-likelihood falls by " + fit_number_text(-rise) + " " + where +
                       ": the estimate is no minimum";
            }
            judged = true;
            highest = std::max(highest, rise);
        }
        if (judged && highest < 0.1 * up) {
            return "the negative log-likelihood rises by at most " + fit_number_text(highest) + " " + one_sigma +
                   "either side of the estimate of " + defs[i].name + ", not about " + fit_number_text(up) +
                   ": the measurements do not fix " + defs[i].name +
                   (n_p > 1 ? " (alone or in a combination with the other fit parameters)" : "");
        }
    }
    return "";
}

// Where parameter k of the estimate lies on one of its limits: the limit,
// or NaN. "On" is within a millionth of the range (of the limit's size or
// the error scale when the range is open): Minuit's sine map leaves a
// parameter pressed against a limit that close to it.
double limit_reached(const fit_app::ParameterDefinition& def, double value) {
    if (!def.limits) return kMissingError;
    const auto [lower, upper] = *def.limits;
    const bool both = is_finite_value(lower) && is_finite_value(upper);
    const auto near = [&](double limit) {
        const double size = both ? upper - lower : std::max({std::fabs(limit), std::fabs(def.error), 1e-300});
        return std::fabs(value - limit) <= 1e-6 * size;
    };
    if (is_finite_value(lower) && near(lower)) return lower;
    if (is_finite_value(upper) && near(upper)) return upper;
    return kMissingError;
}

// A minimiser that meets a region where every evaluation fails (a model
// that cannot be computed there) sees a wall of very large values and stops
// against it: its curvature there is the wall's, not the likelihood's. The
// estimate is tried a hundredth of parameter k's error scale away on either
// side (a side beyond k's limits is the limits' concern); an evaluation
// failing there says so, else empty.
std::string failing_neighbour(const fit_app::BackendFitResult& result,
                              const std::vector<fit_app::ParameterDefinition>& defs, std::size_t k,
                              const fit_app::IObjectiveFunction& objective) {
    const double scale = std::fabs(defs[k].error);
    const double step =
        0.01 * (is_finite_value(scale) && scale > 0.0 ? scale : std::max(std::fabs(result.values[k]), 1.0));
    for (double sign : {-1.0, 1.0}) {
        std::vector<double> x = result.values;
        x[k] += sign * step;
        if (defs[k].limits && !(x[k] >= defs[k].limits->first && x[k] <= defs[k].limits->second)) continue;
        double value = std::numeric_limits<double>::infinity();
        try {
            value = objective(x);
        } catch (const std::exception&) {
        }
        if (!is_finite_value(value) || std::fabs(value) >= kFailedEvaluation) {
            return "the likelihood cannot be evaluated at " + defs[k].name + " = " + fit_number_text(x[k]) +
                   ", just " + (sign > 0.0 ? "above" : "below") +
                   " the estimate: the minimum lies against a region where evaluations fail";
        }
    }
    return "";
}

// Why the estimate is not a minimum of the likelihood, each reason once, in
// the order a user would mend them; empty when it is one.
std::vector<std::string> minimum_problems(const fit_app::BackendFitResult& result,
                                          const std::vector<fit_app::ParameterDefinition>& defs, std::size_t n_p,
                                          const fit_app::IObjectiveFunction& objective) {
    std::vector<std::string> problems;
    if (!result.has_valid_parameters) problems.push_back("invalid minimum");
    if (result.reached_call_limit) problems.push_back("call limit reached");
    if (result.above_max_edm) problems.push_back("estimated distance to minimum above its bound");
    const bool evaluated = is_finite_value(result.fmin) && std::fabs(result.fmin) < kFailedEvaluation;
    if (!evaluated) {
        problems.push_back("the likelihood could not be evaluated at the minimum (negative log-likelihood " +
                           fit_number_text(result.fmin) + ")");
    }
    for (std::size_t k = 0; k < defs.size() && k < result.values.size(); ++k) {
        if (!is_finite_value(result.values[k])) {
            problems.push_back("the estimate of " + defs[k].name + " is not finite");
            continue;
        }
        if (const std::string wall = evaluated ? failing_neighbour(result, defs, k, objective) : std::string();
            !wall.empty()) {
            problems.push_back(wall);
        }
        const double limit = limit_reached(defs[k], result.values[k]);
        if (std::isnan(limit)) continue;
        if (k < n_p) {
            problems.push_back("fit parameter " + defs[k].name + " sits on its limit " + fit_number_text(limit) +
                               ": the minimum may lie beyond the limits");
            continue;
        }
        // A nuisance may rest where its prior ends (a flat prior's edge);
        // on a limit its prior does not end at, the limit made the minimum.
        std::vector<double> beyond = result.values;
        const auto [lower, upper] = *defs[k].limits;
        const double width = is_finite_value(lower) && is_finite_value(upper) ? upper - lower : std::fabs(limit);
        beyond[k] = limit + (limit == lower ? -1.0 : 1.0) * std::max(1e-6 * width, 1e-12);
        double outside = std::numeric_limits<double>::infinity();
        try {
            outside = objective(beyond);
        } catch (...) {
        }
        if (is_finite_value(outside) && std::fabs(outside) < kFailedEvaluation) {
            problems.push_back("nuisance " + defs[k].name + " sits on its limit " + fit_number_text(limit) +
                               ", which its prior does not end at");
        }
    }
    return problems;
}

// The minimiser sees a failed evaluation as a very large value and walks
// away from it: the fit goes on, but the user learns that, and why, as the
// Monte Carlo tells of each draw it rejects.
void warn_of_failed_evaluations(const BaseLikelihood::EvaluationRecord& record) {
    if (record.failures == 0) return;
    std::string reasons;
    for (const std::string& reason : record.reasons) reasons += (reasons.empty() ? "" : " | ") + reason;
    TOLVARIN_LOG(WARN, "", "MLFitter:", record.failures, "of", record.evaluations,
                 "likelihood evaluations of the fit failed and counted as a very large -log L; why:", reasons);
}

}  // namespace

fit_app::FitOptions ml_backend_options(const MLFitOptions& options) {
    fit_app::FitOptions o;
    o.error_def = 0.5;
    o.strategy = options.strategy != 0 ? static_cast<int>(options.strategy) : 2;
    o.max_fcn = options.max_fcn != 0 ? static_cast<int>(std::min<std::uint32_t>(options.max_fcn, 2147483647u)) : 100000;
    o.tolerance = options.tolerance > 0.0 ? options.tolerance : 0.2;
    o.run_hesse = options.run_hesse;
    o.hesse_max_calls = 0;
    o.verbose = options.verbose;
    return o;
}

RealMatrix regularize_profile_hessian(const RealMatrix& H, double rel) {
    RealMatrix S = H.transpose();
    S += H;
    S *= 0.5;
    const std::size_t n = S.rows();
    const EigenSystem es = S.eig();
    double lambda_min = std::numeric_limits<double>::infinity(), lambda_plus = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double lambda = es.D.unchecked_at(k, k);
        lambda_min = std::min(lambda_min, lambda);
        if (lambda > 0.0) lambda_plus = std::max(lambda_plus, lambda);
    }
    if (!(lambda_plus > 0.0)) {
        std::ostringstream message;
        message << "Numerical profile Hessian is not locally convex " << "(all eigenvalues <= 0, min_eig=" << lambda_min
                << ").";
        throw std::runtime_error(message.str());
    }
    return rebuild_with_eigenvalue_floor(es, std::max(rel * lambda_plus, 1e-10));
}

MLFitter::MLFitter(std::shared_ptr<BaseLikelihood> likelihood_, MLFitOptions options_)
    : likelihood(std::move(likelihood_)), options(options_) {
    if (!likelihood) {
        throw std::invalid_argument("MLFitter: null likelihood");
    }
}

MLFitter::MLFitter(std::shared_ptr<LikelihoodContext> context, const PredictionFunction& model_fn,
                   MLFitOptions options_)
    : options(options_) {
    if (!context) {
        throw std::invalid_argument("MLFitter: null context");
    }
    const std::size_t n_p = context->p_defs.size();
    likelihood = std::make_shared<BaseLikelihood>(model_fn, std::move(context), n_p);
}

void MLFitter::set_backend(std::shared_ptr<fit_app::IFitBackend> backend_) { backend = std::move(backend_); }

fit_app::FitOptions MLFitter::backend_options() const { return ml_backend_options(options); }

FitResult MLFitter::maximum_likelihood_fit(const std::vector<double>& x0) {
    const std::vector<fit_app::ParameterDefinition> defs = likelihood->get_param_defs();
    const std::size_t n_p = x0.size(), n_tot = defs.size();
    if (n_p > n_tot) {
        throw std::invalid_argument("MLFitter::maximum_likelihood_fit: " + std::to_string(n_p) +
                                    " start values for " + std::to_string(n_tot) + " parameter definitions");
    }
    std::vector<fit_app::ParameterDefinition> fit_defs = defs;
    for (std::size_t k = 0; k < n_p; ++k) fit_defs[k].value = x0[k];
    const std::shared_ptr<BaseLikelihood> L = likelihood;
    const fit_app::LambdaObjectiveFunction objective([L](const std::vector<double>& theta) { return L->nll(theta); },
                                                     0.5);
    const fit_app::FitOptions backend_opts = backend_options();
    DiagnosticLog out("MLFitter");
    if (options.request_minos) {
        out << "[FIT] MINOS was requested, but fit_app::FitOptions has no run_minos flag in this build.\n";
        out << "[FIT] Define FIT_APP_HAS_RUN_MINOS only if your backend exposes opt.run_minos.\n";
    }
    if (options.trace_first_evals) {
        likelihood->enable_debug_trace(options.trace_max_evals);
    } else {
        likelihood->disable_debug_trace();
    }
    likelihood->reset_evaluation_record();
    const std::shared_ptr<fit_app::IFitBackend> fit_backend =
        backend ? backend : std::shared_ptr<fit_app::IFitBackend>(fit_app::make_minuit_backend());
    const fit_app::BackendFitResult result = fit_backend->minimise(objective, fit_defs, backend_opts);

    out << "[FIT] Minuit diagnostics: ok=" << result.ok << ", has_valid_parameters=" << result.has_valid_parameters
        << ", has_valid_covar=" << result.has_valid_covar << ", has_posdef_covar=" << result.has_posdef_covar
        << ", has_accurate_covar=" << result.has_accurate_covar << ", made_posdef=" << result.made_posdef
        << ", hesse_failed=" << result.hesse_failed << ", reached_call_limit=" << result.reached_call_limit
        << ", above_max_edm=" << result.above_max_edm << ", fmin=" << result.fmin << ", edm=" << result.edm
        << ", nfcn=" << result.nfcn << "\n";
    if (!result.cov_eigenvalues.empty()) {
        double smallest = std::numeric_limits<double>::infinity(), largest = -smallest;
        std::size_t non_positive = 0;
        for (double e : result.cov_eigenvalues) {
            if (!std::isnan(e)) {
                smallest = std::min(smallest, e);
                largest = std::max(largest, e);
            }
            non_positive += !(e > 0.0);
        }
        out << "[FIT] Minuit covariance eigenvalues: min=" << smallest << ", max=" << largest
            << ", non_positive=" << non_positive << ", cond=" << result.cond << "\n";
    }
    matrix_diagnostics(out, "Minuit covariance", result.covariance);

    FitResult R;
    R.ell_hat = result.fmin;
    R.p_hat.assign(result.values.begin(), result.values.begin() + static_cast<std::ptrdiff_t>(n_p));
    R.eta_hat.assign(result.values.begin() + static_cast<std::ptrdiff_t>(n_p), result.values.end());

    // Why Minuit's covariance gave no errors, for the status of a fit left without any.
    std::string covariance_problem = minuit_covariance_problem(result);
    bool have_covariance = false;
    if (covariance_problem.empty()) {
        try {
            fill_errors_and_correlations(minuit_profiled_covariance(out, result.covariance, n_p), R, n_p, defs);
            covariance_problem = gaussian_disagreement(objective, result, defs, n_p, objective.error_definition());
            if (covariance_problem.empty()) {
                have_covariance = true;
            } else {
                out << "[FIT] Minuit covariance not used: " << covariance_problem << ".\n";
            }
        } catch (const std::exception& e) {
            covariance_problem = e.what();
            out << "[FIT] Failed to build profiled covariance from Minuit covariance: " << e.what() << "\n";
        }
    } else if (result.has_valid_covar) {
        out << "[FIT] Minuit covariance not used: " << covariance_problem << ".\n";
    }
    // Why the profile Hessian gave none.
    std::string profile_problem;
    if (!have_covariance && options.allow_profile_hessian_fallback) {
        try {
            out << "[FIT] Falling back to numerical profile Hessian on fit parameters.\n";
            fit_app::FitOptions profile_opts = backend_opts;
            profile_opts.run_hesse = false;
            profile_opts.verbose = false;
            // Only the minimum of each profile is read, against rises of about
            // the error definition: strategy 0 and a distance to the minimum
            // of 1e-3 (tolerance 1) give it to a fraction of a per mille at a
            // third of the calls of strategy 1, a tenth of strategy 2's.
            profile_opts.strategy = 0;
            profile_opts.tolerance = std::max(profile_opts.tolerance, 1.0);
            const ProfilePoint P(objective, defs, result.values, n_p, profile_opts, *fit_backend);
            const RealMatrix H = numerical_profile_hessian(out, P, defs, R.p_hat, result.errors, result.fmin,
                                                           result.edm, objective.error_definition(),
                                                           options.profile_hessian_step_scale);
            out << "[FIT] Numerical profile Hessian from " << P.points() << " profile points, "
                << P.likelihood_calls() << " likelihood evaluations\n";
            matrix_diagnostics(out, "Numerical profile Hessian", H);
            const RealMatrix H_reg = regularize_profile_hessian(H, options.profile_hessian_eig_floor_rel);
            matrix_diagnostics(out, "Regularized numerical profile Hessian", H_reg);
            const RealMatrix C_p = invert_with_diagnostics(out, "Regularized numerical profile Hessian", H_reg);
            fill_errors_and_correlations(C_p, R, n_p, defs);
            const double below = std::max(1e-8, is_finite_value(result.edm) ? 2.0 * result.edm : 0.0);
            const std::string disagreement =
                profile_disagreement(P, defs, R.p_hat, C_p, result.fmin, objective.error_definition(), below);
            if (!disagreement.empty()) {
                throw std::runtime_error(disagreement);
            }
            have_covariance = true;
        } catch (const std::exception& e) {
            out << "[FIT] Numerical profile-Hessian fallback failed: " << e.what() << "\n";
            profile_problem = e.what();
        }
    }
    if (!have_covariance) {
        out << "[FIT] No covariance could be constructed. Returning MLE with NaN errors.\n";
        R.p_hat_std.assign(n_p, kMissingError);
        R.p_hat_correlations = RealMatrix(std::vector<double>(n_p * n_p, kMissingError), n_p, n_p);
    }
    R.reached_call_limit = result.reached_call_limit;
    R.above_max_edm = result.above_max_edm;
    std::vector<std::string> problems = minimum_problems(result, defs, n_p, objective);
    // A contour needs a minimum, not errors (the adaptive extractor takes the
    // box it is given); a converged fit needs both.
    converged = problems.empty();
    bool errors_finite = R.p_hat_std.size() == n_p;
    for (double sigma : R.p_hat_std) errors_finite = errors_finite && is_finite_value(sigma) && sigma > 0.0;
    if (!errors_finite) {
        std::string why = covariance_problem;
        if (!profile_problem.empty()) {
            why += (why.empty() ? "" : "; ") + std::string("profile Hessian: ") + profile_problem;
        }
        problems.push_back("no covariance of the fit parameters could be built" +
                           (why.empty() ? std::string() : " (" + why + ")"));
    }
    for (const std::string& problem : problems) {
        R.status += (R.status.empty() ? "" : "; ") + problem;
    }
    R.converged = problems.empty();
    if (!R.converged) {
        out << "[FIT] Not converged: " << R.status << "\n";
    }
    warn_of_failed_evaluations(likelihood->evaluation_record());
    last_fit = R;
    return R;
}

Contour MLFitter::contour(std::size_t i, std::size_t j, double n_sigma, std::array<double, 4> bounds,
                          ContourOptions contour_options) const {
    if (!converged) {
        TOLVARIN_FAIL(std::logic_error, "InvalidState",
                      "ML fit must have converged before contour computation is available.");
    }
    if (i == j) {
        throw std::invalid_argument("MLFitter::contour: x and y parameter index are both " + std::to_string(i));
    }
    if (!(n_sigma > 0.0) || !is_finite_value(n_sigma)) {
        std::ostringstream message;
        message << "MLFitter::contour: n_sigma must be finite and > 0, got " << n_sigma;
        throw std::invalid_argument(message.str());
    }
    static const char* const kBoundNames[4] = {"x_min", "x_max", "y_min", "y_max"};
    for (int k = 0; k < 4; ++k) {
        if (!is_finite_value(bounds[k])) {
            std::ostringstream message;
            message << "MLFitter::contour: bound " << kBoundNames[k] << " is not finite: " << bounds[k];
            throw std::invalid_argument(message.str());
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (!(bounds[2 * axis] < bounds[2 * axis + 1])) {
            std::ostringstream message;
            message << "MLFitter::contour: " << kBoundNames[2 * axis] << " = " << bounds[2 * axis]
                    << " is not below " << kBoundNames[2 * axis + 1] << " = " << bounds[2 * axis + 1];
            throw std::invalid_argument(message.str());
        }
    }
    const double sigma_i = last_fit.p_hat_std.at(i);
    const bool no_local_covariance = std::isnan(sigma_i) || std::isnan(last_fit.p_hat_std.at(j));
    if (no_local_covariance && contour_options.primary_contour_method == ContourAlgorithm::MINUIT) {
        DiagnosticLog("MLFitter") << "[FIT] Minuit contour disabled because local covariance is unavailable; using "
                                     "fallback method directly.\n";
        if (contour_options.fallback_contour_method) {
            contour_options.primary_contour_method = *contour_options.fallback_contour_method;
        }
    }
    ContourConfig config;
    config.x_index = i;
    config.y_index = j;
    config.fit = last_fit;
    config.profiling_method = contour_options.profiling_method;
    config.primary_contour_method = contour_options.primary_contour_method;
    config.fallback_contour_method = contour_options.fallback_contour_method;
    config.profiler_mode = contour_options.profile_backend == ProfileBackend::LAPLACE_NUISANCE
                               ? ProfilerMode::LAPLACE_NUISANCE
                               : ProfilerMode::MINUIT;
    config.event_callback = contour_options.event_callback;
    ContourEngine engine(likelihood, config);
    return engine.compute_contour(n_sigma, bounds, contour_options.resolution);
}
