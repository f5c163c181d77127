// The Laplace (Gauss-Newton) profile of the nuisances with a bounded number
// of likelihood evaluations and a short damped-Newton warm-up.
#include "Statistic/domain/Likelihood/Profiler/LaplaceNuisanceProfile.h"
#include "Statistic/domain/Likelihood/LikelihoodNumerics.h"
#include "Statistic/domain/Likelihood/Profiler/Profiler.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// i counts nuisances only, while defs follows θ, hence the offset by the number of fit parameters.
const fit_app::ParameterDefinition& eta_definition(const std::vector<fit_app::ParameterDefinition>& defs,
                                                   const IProfileableLikelihood& L, std::size_t i) {
    return defs.at(L.p_dimension() + i);
}

// Averages each entry with its transpose, so 2 and 4 both become 3. The label goes into the
// exception text to tell which matrix was non-square or held a non-finite value.
RealMatrix symmetrize_labelled(const RealMatrix& A, const std::string& label) {
    if (A.rows() != A.cols()) {
        throw std::runtime_error(label + " is not square");
    }
    const std::size_t n = A.rows();
    RealMatrix S(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (!is_finite_value(A.unchecked_at(i, j)) || !is_finite_value(A.unchecked_at(j, i))) {
                throw std::runtime_error(label + " contains non-finite value at (" + std::to_string(i) + "," +
                                         std::to_string(j) + ") or transpose entry");
            }
            S.unchecked_at(i, j) = 0.5 * (A.unchecked_at(i, j) + A.unchecked_at(j, i));
        }
    }
    return S;
}

// Makes A invertible by raising small or negative eigenvalues. With a largest eigenvalue of 10 and
// rel = 1e-6, the floor is 1e-5 and an eigenvalue of -0.5 becomes 1e-5. A matrix without a
// positive eigenvalue is refused, since it offers no scale for the floor.
RealMatrix regularize_positive_definite(const RealMatrix& A, const std::string& label, double rel) {
    const RealMatrix S = symmetrize_labelled(A, label);
    const std::size_t n = S.rows();
    EigenSystem es{RealMatrix(0, 0), RealMatrix(0, 0)};
    try {
        es = S.eig();
    } catch (const std::exception& e) {
        throw std::runtime_error(label + " eig() failed after explicit symmetrization: " + e.what());
    }
    double lambda_max = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double lambda = es.D.unchecked_at(k, k);
        if (!is_finite_value(lambda)) {
            throw std::runtime_error(label + " has non-finite eigenvalue");
        }
        lambda_max = std::max(lambda_max, lambda);
    }
    if (!(lambda_max > 0.0)) {
        throw std::runtime_error(label + " is not positive definite");
    }
    const RealMatrix R = rebuild_with_eigenvalue_floor(es, std::max(rel * lambda_max, 1e-12));
    // Rounding in the rebuilt product can leave mirrored entries slightly different, so they are
    // averaged once more.
    return symmetrize_labelled(R, label + " regularized");
}

void clamp_to_limits(const IProfileableLikelihood& L, const std::vector<fit_app::ParameterDefinition>& defs,
                     std::vector<double>& eta) {
    for (std::size_t i = 0; i < eta.size(); ++i) {
        const auto& d = eta_definition(defs, L, i);
        if (d.limits) {
            eta[i] = std::min(d.limits->second, std::max(d.limits->first, eta[i]));
        }
    }
}

// Central differences of the full NLL, in the order of subset, at two evaluations per entry. If
// just one side fails with 1e100, the entry becomes enormous; if both fail, it is 0.
std::vector<double> eta_gradient_nll_subset(const IProfileableLikelihood& L,
                                            const std::vector<fit_app::ParameterDefinition>& defs,
                                            const std::vector<double>& p, const std::vector<double>& eta,
                                            const std::vector<std::size_t>& subset) {
    std::vector<double> g;
    for (std::size_t i : subset) {
        if (i >= L.eta_dimension()) {
            throw std::runtime_error("eta_gradient_nll_subset: eta index out of range");
        }
        const double h = nuisance_fd_step(eta_definition(defs, L, i), eta[i]);
        std::vector<double> plus = eta, minus = eta;
        plus[i] += h;
        minus[i] -= h;
        g.push_back((L.nll_from_split(p, plus) - L.nll_from_split(p, minus)) / (2.0 * h));
    }
    return g;
}

// Takes one Gauss-Newton step in the nuisances of subset and holds the others at eta_base. With
// one nuisance, J = 2, W = 1 and a prior curvature of 1, H is 2·1·2 + 1 = 5; a gradient of 10 then
// gives a step of 2, moves the nuisance down by 2 and lowers the estimate by ½·10·2 = 10. Unusable
// matrices or sizes throw; ok only tells whether the estimate is finite.
LaplaceSubsetResult laplace_profile_eta_subset(const IProfileableLikelihood& L,
                                               const std::vector<fit_app::ParameterDefinition>& defs,
                                               const std::vector<double>& p, const std::vector<double>& eta_base,
                                               const std::vector<std::size_t>& subset, const std::string& label,
                                               double eig_floor_rel) {
    if (eta_base.size() != L.eta_dimension()) {
        throw std::runtime_error("laplace_profile_eta_subset: eta_base has wrong dimension");
    }
    LaplaceSubsetResult result;
    result.eta = eta_base;
    const double f0 = L.nll_from_split(p, eta_base);
    // With nothing to move there is no expansion, and nll is the directly evaluated value.
    if (subset.empty()) {
        result.nll = f0;
        result.ok = is_finite_value(f0);
        return result;
    }
    const RealMatrix W = symmetrize_labelled(L.observable_curvature(L.residuals(p, eta_base)), "W_obs");
    const RealMatrix C = symmetrize_labelled(L.nuisance_curvature(eta_base), "W_eta full");
    const std::size_t m = subset.size();
    // Only the block of the moving nuisances enters H; the held ones have zero displacement, so
    // their cross terms drop out.
    RealMatrix C_S(m, m);
    for (std::size_t a = 0; a < m; ++a) {
        for (std::size_t b = 0; b < m; ++b) C_S.unchecked_at(a, b) = C.at(subset[a], subset[b]);
    }
    C_S = symmetrize_labelled(C_S, "W_eta subset");
    const std::size_t n = L.predict(p, eta_base).size();

    RealMatrix J(n, m);
    std::vector<double> g(m);
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t i = subset[k];
        if (i >= L.eta_dimension()) {
            throw std::runtime_error("Eta derivative index out of range");
        }
        // One step h serves both the Jacobian column and the gradient entry. The gradient is taken
        // from the whole NLL, so it already contains the prior's pull. With BaseLikelihood this
        // costs four model calls per nuisance.
        const double h = nuisance_fd_step(eta_definition(defs, L, i), eta_base[i]);
        std::vector<double> plus = eta_base, minus = eta_base;
        plus[i] += h;
        minus[i] -= h;
        const std::vector<double> P_plus = L.predict(p, plus), P_minus = L.predict(p, minus);
        if (P_plus.size() != n || P_minus.size() != n) {
            throw std::runtime_error("Model prediction size changed during finite difference");
        }
        for (std::size_t j = 0; j < n; ++j) J.unchecked_at(j, k) = (P_plus[j] - P_minus[j]) / (2.0 * h);
        g[k] = (L.nll_from_split(p, plus) - L.nll_from_split(p, minus)) / (2.0 * h);
    }
    // The order gives Jᵀ W J, m by m, before the prior block is added. Second derivatives of the
    // prediction are left out, which is what makes this Gauss-Newton and spares further model
    // calls.
    RealMatrix H = J.transpose();
    H *= W;
    H *= J;
    H += C_S;
    const RealMatrix H_reg = regularize_positive_definite(H, label, eig_floor_rel);
    const std::vector<double> s = matvec(H_reg.inv(), g);
    double decrease = 0.0;
    for (std::size_t k = 0; k < m; ++k) decrease += g[k] * s[k];
    // The minimum of the quadratic approximation, not a fresh evaluation. It belongs to the full
    // step s, taken before the clamp below.
    result.nll = f0 - 0.5 * decrease;
    for (std::size_t k = 0; k < m; ++k) result.eta[subset[k]] -= s[k];
    clamp_to_limits(L, defs, result.eta);
    result.ok = is_finite_value(result.nll);
    return result;
}


}  // namespace

// Picks the nuisances whose gradient is still too large at eta. A gradient of 0.5 with an error of
// 0.2 ranks as 0.1; without a usable error the bare gradient counts. An empty result tells the
// caller that no refinement is needed.
std::vector<std::size_t> select_refine_subset(const IProfileableLikelihood& L,
                                              const std::vector<fit_app::ParameterDefinition>& defs,
                                              const std::vector<double>& p, const std::vector<double>& eta,
                                              const LaplaceWarmupConfig& config) {
    // rank_by_scaled_gradient: |g_i| in units of the nuisance's error.
    std::vector<std::size_t> all(L.eta_dimension());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const std::vector<double> g = eta_gradient_nll_subset(L, defs, p, eta, all);
    std::vector<std::pair<double, std::size_t>> ranked;
    for (std::size_t i = 0; i < g.size(); ++i) {
        double v = std::fabs(g[i]);
        const double scale = std::fabs(eta_definition(defs, L, i).error);
        if (scale > 0.0 && is_finite_value(scale)) v *= scale;
        // NaN has to stay out, because it would break the ordering that the sort depends on.
        if (is_finite_value(v)) ranked.emplace_back(v, i);
    }
    // Stable, so equal values keep their index order and the choice at the max_refine cut is
    // repeatable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> chosen;
    for (const auto& [v, i] : ranked) {
        if (v > config.threshold && chosen.size() < config.max_refine) chosen.push_back(i);
    }
    // Back to ascending index, so that the ranking does not affect the layout of the Hessian built
    // from these positions.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// One common factor shrinks the whole step, which keeps its direction. With a limit of 1 for both
// entries, {4, 1} gets the factor 0.25 and becomes {1, 0.25}. d[a] belongs to nuisance R[a]; an
// entry without a positive finite error sets no limit but is scaled along with the rest.
void cap_newton_step(std::vector<double>& d, const std::vector<std::size_t>& R, std::size_t p_dimension,
                     const std::vector<fit_app::ParameterDefinition>& defs, const LaplaceWarmupConfig& config) {
    double c = 1.0;
    for (std::size_t a = 0; a < R.size(); ++a) {
        const double sigma = defs.at(p_dimension + R[a]).error;
        if (sigma > 0.0 && is_finite_value(sigma)) {
            const double limit = config.max_step_scale * sigma;
            if (std::fabs(d[a]) > limit) c = std::min(c, limit / std::fabs(d[a]));
        }
    }
    for (double& v : d) v *= c;
}

// The slack of 1e-10 lets a step through that changes the value only by rounding. When the current
// value is not finite, any finite trial is an improvement.
bool accept_laplace_trial(double trial_direct, double direct) {
    return is_finite_value(trial_direct) && (!is_finite_value(direct) || trial_direct <= direct + 1e-10);
}

// Holds the fit parameters and minimises over the nuisances: one Laplace step over all of them,
// then a few rounds in which the worst ones take a damped Newton step while the rest are profiled
// again around it. Every accepted round replaces state, so leaving the loop early still returns
// the last accepted point.
ProfileResult Profiler::profile_laplace_nuisance(std::shared_ptr<ILikelihood> likelihood,
                                                 const ProfileRequest& request) const {
    const auto* L = dynamic_cast<const IProfileableLikelihood*>(likelihood.get());
    if (L == nullptr) {
        throw std::runtime_error("Likelihood does not implement IProfileableLikelihood");
    }
    const std::size_t n_p = L->p_dimension(), n_eta = L->eta_dimension();
    if (n_p + n_eta != L->dim()) {
        throw std::runtime_error("Inconsistent p/eta dimensions in likelihood");
    }
    for (std::size_t index : request.free_params) {
        if (index < n_p) {
            throw std::runtime_error(
                "Laplace nuisance profiler only supports fixed fit parameters; free fit parameters require Minuit "
                "fallback");
        }
    }
    const LaplaceWarmupConfig config;
    const std::vector<fit_app::ParameterDefinition> defs = L->get_param_defs();
    std::vector<double> p = L->central_p();
    // Fit parameters that the request does not fix stay at their central values.
    for (const auto& [index, value] : request.fixed_params) {
        if (index < n_p) p.at(index) = value;
    }
    std::vector<std::size_t> all(n_eta);
    for (std::size_t i = 0; i < n_eta; ++i) all[i] = i;
    // The first expansion is made at the central nuisances and moves all of them at once. If its
    // estimate is not finite, the refinement is skipped and the result is reported as not
    // converged.
    LaplaceSubsetResult state =
        laplace_profile_eta_subset(*L, defs, p, L->central_eta(), all, "Laplace initial H_eta", config.eig_floor_rel);

    if (state.ok) {
        // The NLL really evaluated at the accepted nuisances, kept beside the quadratic estimate
        // state.nll. Trials are compared on this value.
        double direct = L->nll_from_split(p, state.eta);
        for (std::size_t t = 0; t < config.max_iterations; ++t) {
            const std::vector<std::size_t> R = select_refine_subset(*L, defs, p, state.eta, config);
            if (R.empty()) break;
            const std::set<std::size_t> refined(R.begin(), R.end());
            // K is the complement of R, so each nuisance is either stepped by Newton or profiled
            // again, never both.
            std::vector<std::size_t> K;
            for (std::size_t i = 0; i < n_eta; ++i) {
                if (refined.count(i) == 0) K.push_back(i);
            }
            const std::vector<double> g = eta_gradient_nll_subset(*L, defs, p, state.eta, R);
            const std::size_t m = R.size();
            std::vector<double> h(m);
            for (std::size_t a = 0; a < m; ++a) h[a] = nuisance_fd_step(eta_definition(defs, *L, R[a]), state.eta[R[a]]);
            // Evaluates the NLL with nuisance R[a] moved by sa steps and R[b] by sb steps; b = m
            // means that no second one moves. state is captured by reference and must not change
            // before the Hessian is complete.
            const auto f = [&](std::size_t a, double sa, std::size_t b, double sb) {
                std::vector<double> e = state.eta;
                e[R[a]] += sa * h[a];
                if (b < m) e[R[b]] += sb * h[b];
                return L->nll_from_split(p, e);
            };
            const double f0 = L->nll_from_split(p, state.eta);
            RealMatrix H(m, m);
            // Filling H takes 2m² evaluations besides f0: for m = 3, six on the diagonal and four
            // for each of the three pairs, 18 in all. This is why the refined set is capped.
            for (std::size_t a = 0; a < m; ++a) {
                H.unchecked_at(a, a) = (f(a, 1.0, m, 0.0) - 2.0 * f0 + f(a, -1.0, m, 0.0)) / (h[a] * h[a]);
                for (std::size_t b = a + 1; b < m; ++b) {
                    const double v = (f(a, 1.0, b, 1.0) - f(a, 1.0, b, -1.0) - f(a, -1.0, b, 1.0) + f(a, -1.0, b, -1.0)) /
                                     (4.0 * h[a] * h[b]);
                    H.unchecked_at(a, b) = v;
                    H.unchecked_at(b, a) = v;
                }
            }
            H = symmetrize_labelled(H, "Newton finite-difference H_bad raw");
            RealMatrix H_reg(0, 0);
            try {
                H_reg = regularize_positive_definite(H, "Newton refine H_bad", config.eig_floor_rel);
            } catch (const std::exception&) {
                // Without any positive curvature there is no usable Newton direction, so the last
                // accepted state stands.
                break;
            }
            std::vector<double> d = matvec(H_reg.inv(), g);
            for (double& v : d) v = -v;
            // Must follow the negation and precede the line search, so that even the full step
            // alpha = 1 stays within the cap.
            cap_newton_step(d, R, n_p, defs, config);
            bool accepted = false;
            // Tries alpha = 1, 1/2, 1/4 and so on, at most max_backtracks + 1 times. Each trial
            // starts from state.eta, so the halvings do not add up.
            for (std::size_t j = 0; j <= config.max_backtracks && !accepted; ++j) {
                const double alpha = std::ldexp(1.0, -static_cast<int>(j));
                std::vector<double> trial_eta = state.eta;
                for (std::size_t a = 0; a < m; ++a) trial_eta[R[a]] += alpha * d[a];
                clamp_to_limits(*L, defs, trial_eta);
                // The remaining nuisances adapt to the trial position before it is judged, so
                // correlated ones do not make a good step look bad. If K is empty, this only
                // evaluates the point.
                LaplaceSubsetResult trial = laplace_profile_eta_subset(*L, defs, p, trial_eta, K,
                                                                       "Laplace refined subset H_eta",
                                                                       config.eig_floor_rel);
                if (!trial.ok) continue;
                const double trial_direct = L->nll_from_split(p, trial.eta);
                if (accept_laplace_trial(trial_direct, direct)) {
                    state = std::move(trial);
                    direct = trial_direct;
                    accepted = true;
                }
            }
            // The state is unchanged, so another round would compute the same step and fail again.
            if (!accepted) break;
        }
    }
    ProfileResult result;
    // The reported value is the estimate of the last accepted expansion, not direct.
    result.nll_hat = state.nll;
    for (std::size_t i = 0; i < n_p; ++i) result.theta_hat[i] = p[i];
    // Keys are positions in θ: with n_p = 2, nuisance 0 is stored under 2. The complete map can
    // serve as the next warm start.
    for (std::size_t i = 0; i < n_eta; ++i) result.theta_hat[n_p + i] = state.eta[i];
    // Tells that the estimate is finite; running out of iterations or backtracks does not clear
    // it.
    result.converged = state.ok;
    return result;
}
