/*
 * Fits likelihoods whose answer is known in closed form and checks the estimates, their errors and
 * correlations, the convergence verdict and the printed diagnostics. A fit runs the minimiser from
 * the given start, decides whether the covariance it returns can be used, and otherwise derives
 * the errors from profiles of the likelihood if that fallback is allowed. Several tests alter the
 * backend's result between the minimiser and the fitter to force one of these branches. A contour
 * needs a converged fit on the same fitter beforehand and throws without it.
 */
#include "FitTestSupport.h"

#include "Statistic/domain/FlatMarginal.h"
#include "Statistic/domain/Fit/MLFitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ml_fitter_test {

using namespace fit_test;

// A straight line a + b t through ten points with errors σ_i: the weighted
// least-squares closed form from the sums S, Sx, Sxx, Sy, Sxy.
struct LineFit {
    // Parallel vectors: entry i of each belongs to the same point.
    std::vector<double> t, y, sigma;
    LineFit() {
        const double data[10] = {1.1, 2.9, 5.2, 6.8, 9.1, 11.2, 12.8, 15.1, 17.0, 18.7};
        for (int i = 0; i < 10; ++i) {
            t.push_back(i);
            y.push_back(data[i]);
            // The errors grow from 0.2 to 0.65, so the weights 1 / σ² fall from 25 to about 2.4. A
            // fit that ignored the weights would find a different line.
            sigma.push_back(0.2 + 0.05 * i);
        }
    }
    // The same data as a chi-squared likelihood with the two fit parameters a and b and no
    // nuisances, for the fitter to minimise.
    std::shared_ptr<ChiSquaredLikelihood> likelihood() const {
        auto ctx = std::make_shared<LikelihoodContext>();
        ctx->x_exp = y;
        ctx->p_defs = {def("a", 0.0, 0.5), def("b", 1.0, 0.5)};
        RealMatrix inv(10, 10);
        // The points are uncorrelated, so just the diagonal is filled. This relies on a new
        // RealMatrix being zero elsewhere.
        for (int i = 0; i < 10; ++i) inv.at(i, i) = 1.0 / (sigma[i] * sigma[i]);
        // The model captures a copy of the times, because the likelihood is shared and may outlive
        // this object.
        const auto ts = t;
        return std::make_shared<ChiSquaredLikelihood>(
            [ts](const std::vector<double>& p, const std::vector<double>&) {
                std::vector<double> pred;
                for (double ti : ts) pred.push_back(p[0] + p[1] * ti);
                return pred;
            },
            ctx, 2, inv);
    }
    // The exact solution, with the variances and the covariance of the two parameters.
    struct Closed {
        double a, b, var_a, var_b, cov_ab;
    };
    // Solves the two normal equations of the weighted fit. The results depend on the data through
    // five sums, and the covariance matrix is the inverse of [[S, Sx], [Sx, Sxx]].
    Closed closed() const {
        double S = 0, Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double w = 1.0 / (sigma[i] * sigma[i]);
            S += w;
            Sx += w * t[i];
            Sxx += w * t[i] * t[i];
            Sy += w * y[i];
            Sxy += w * t[i] * y[i];
        }
        // The determinant is 0 if all times coincide, so the formula needs at least two different
        // times.
        const double D = S * Sxx - Sx * Sx;
        // The values must follow the order of the fields in Closed. The covariance is negative
        // because the times are not negative: a steeper slope is made up for by a lower intercept.
        return {(Sxx * Sy - Sx * Sxy) / D, (S * Sxy - Sx * Sy) / D, Sxx / D, S / D, -Sx / D};
    }
};

// Compares a fit with the exact line. The estimates have to agree within a thousandth of their
// error whatever the caller passes, while the tolerance applies to the errors and the correlation,
// which are less precise when they come from numerical profiles.
void expect_line_fit(const FitResult& r, const LineFit::Closed& c, double tolerance, const std::string& what) {
    const double sa = std::sqrt(c.var_a), sb = std::sqrt(c.var_b);
    EXPECT_NEAR(r.p_hat[0], c.a, 1e-3 * sa) << what;
    EXPECT_NEAR(r.p_hat[1], c.b, 1e-3 * sb) << what;
    EXPECT_NEAR(r.p_hat_std[0], sa, tolerance) << what;
    EXPECT_NEAR(r.p_hat_std[1], sb, tolerance) << what;
    EXPECT_NEAR(r.p_hat_correlations.at(0, 1), c.cov_ab / (sa * sb), tolerance) << what;
    EXPECT_NEAR(r.p_hat_correlations.at(0, 0), 1.0, 1e-12) << what;
}

// Collects the names of the matrices printed during a fit, in order of appearance. The sequence
// shows which branch built the errors.
std::vector<std::string> matrix_labels(const std::string& out) {
    std::vector<std::string> labels;
    std::size_t at = 0;
    while ((at = out.find("[FIT] Matrix ", at)) != std::string::npos) {
        // Skips the 13 characters of the marker. This places the start of the label and also keeps
        // the loop from finding the same marker again.
        at += 13;
        const std::size_t end = out.find(" shape=", at);
        // The shape has to stand on the same line as the marker, otherwise the text between them
        // would run across lines. On a last line without a newline the search gives npos, which is
        // larger than end, so the label is still taken.
        if (end != std::string::npos && out.find('\n', at) > end) labels.push_back(out.substr(at, end - at));
    }
    return labels;
}

TEST(MLFitter, BackendOptionsFromTheFitOptions) {
    MLFitOptions defaults;
    const auto d = ml_backend_options(defaults);
    EXPECT_EQ(d.strategy, 2);
    EXPECT_EQ(d.max_fcn, 100000);
    EXPECT_EQ(d.tolerance, 0.2);
    EXPECT_TRUE(d.run_hesse);
    EXPECT_EQ(d.hesse_max_calls, 0);
    MLFitOptions given;
    given.strategy = 1;
    given.max_fcn = 500;
    // A negative tolerance cannot be used and is replaced by 0.2, while the other given values are
    // passed on unchanged.
    given.tolerance = -1.0;
    const auto g = ml_backend_options(given);
    EXPECT_EQ(g.strategy, 1);
    EXPECT_EQ(g.max_fcn, 500);
    EXPECT_EQ(g.tolerance, 0.2);
}

TEST(MLFitter, LinearChiSquareFitMatchesTheClosedForm) {
    const LineFit line;
    MLFitter fitter(line.likelihood(), MLFitOptions{});
    const Diagnostics diagnostics;
    const FitResult r = fitter.maximum_likelihood_fit({0.0, 1.0});
    // Read before the first check so that a fit that does not converge shows its diagnostics in
    // the failure message.
    const std::string out = diagnostics.text();
    ASSERT_TRUE(r.converged) << out;
    expect_line_fit(r, line.closed(), 1e-5, "Minuit covariance");
    EXPECT_TRUE(r.eta_hat.empty());
    // The last label shows that no nuisance block had to be eliminated and that the minimiser's
    // own covariance was used.
    EXPECT_EQ(matrix_labels(out),
              (std::vector<std::string>{"Minuit covariance", "Minuit covariance", "H_p_p (no nuisance block)"}));
    // rfind from position 0 finds the text only at the very beginning, so the diagnostics have to
    // be the first thing printed.
    EXPECT_EQ(out.rfind("[FIT] Minuit diagnostics: ok=1, has_valid_parameters=1, has_valid_covar=1", 0), 0u) << out;
}

TEST(MLFitter, NaNPredictionsAreAFailedEvaluationAndTheFitGoesOn) {
    const LineFit line;
    auto ctx = std::make_shared<LikelihoodContext>();
    ctx->x_exp = line.y;
    ctx->p_defs = {def("a", 3.0, 0.5), def("b", 1.0, 0.5)};
    RealMatrix inv(10, 10);
    for (int i = 0; i < 10; ++i) inv.at(i, i) = 1.0 / (line.sigma[i] * line.sigma[i]);
    const auto ts = line.t;
    // NaN wherever the intercept exceeds 2.5, the start included.
    auto L = std::make_shared<ChiSquaredLikelihood>(
        [ts](const std::vector<double>& p, const std::vector<double>&) {
            std::vector<double> pred;
            for (double ti : ts) pred.push_back(p[0] > 2.5 ? std::nan("") : p[0] + p[1] * ti);
            return pred;
        },
        ctx, 2, inv);
    // Confirms that the failure region is really there before the fit is run beside it.
    EXPECT_EQ(L->nll({3.0, 1.0}), 1e100);
    MLFitter fitter(L, MLFitOptions{});
    const Diagnostics diagnostics;
    // The start overrides the 3.0 of the definition. It lies on the finite side, half a unit below
    // the border at 2.5, so the solution can be reached without crossing the region that fails.
    const FitResult r = fitter.maximum_likelihood_fit({2.0, 1.0});
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(r.p_hat[0], line.closed().a, 1e-3 * std::sqrt(line.closed().var_a));
}

TEST(MLFitter, NuisancesAreProfiledOutOfTheErrors) {
    const LinearNuisanceModel m;
    MLFitter fitter(m.likelihood(), MLFitOptions{});
    const Diagnostics diagnostics;
    // The start covers just the two fit parameters. The nuisances are fitted along with them and
    // come back in eta_hat.
    const FitResult r = fitter.maximum_likelihood_fit({0.0, 0.0});
    const std::string out = diagnostics.text();
    // Marginal covariance of p: the p block of Q⁻¹.
    const RealMatrix Sigma = m.precision().inv();
    ASSERT_EQ(r.p_hat.size(), 2u);
    ASSERT_EQ(r.eta_hat.size(), 2u);
    // The full matrix is inverted first and the p block taken afterwards. Inverting the p block
    // alone would hold the nuisances fixed and give errors that are too small wherever they are
    // correlated with p.
    EXPECT_NEAR(r.p_hat_std[0], std::sqrt(Sigma.at(0, 0)), 1e-5);
    EXPECT_NEAR(r.p_hat_std[1], std::sqrt(Sigma.at(1, 1)), 1e-5);
    EXPECT_NEAR(r.p_hat_correlations.at(0, 1), Sigma.at(0, 1) / std::sqrt(Sigma.at(0, 0) * Sigma.at(1, 1)), 1e-5);
    // With nuisances present their own block is printed first and then the profiled matrix, in
    // place of the single H_p_p of a fit without them.
    EXPECT_EQ(matrix_labels(out), (std::vector<std::string>{"Minuit covariance", "Minuit covariance", "H_eta_eta",
                                                            "H_prof", "H_prof"}));
}

TEST(MLFitter, NumericalProfileHessianAgreesWithTheClosedForm) {
    const auto invalid = [](fit_app::BackendFitResult& r) { r.has_valid_covar = false; };
    // A fresh matrix of the same shape is all zeros, so its inversion fails.
    const auto singular = [](fit_app::BackendFitResult& r) { r.covariance = RealMatrix(r.covariance.rows(), r.covariance.cols()); };
    // A covariance whose variances are 0 and -1: not an exactly known parameter.
    const auto zero_variance = [](fit_app::BackendFitResult& r) {
        // This matrix is its own inverse, so the inversion succeeds and it takes the check of the
        // variances to turn it down.
        r.covariance = RealMatrix({{0.0, 1.0}, {1.0, 0.0}});
    };
    struct Case {
        const char* name;
        std::function<void(fit_app::BackendFitResult&)> alter;
        const char* printed;
    };
    // The first case has no message of its own. Searching for an empty string succeeds in any
    // text, so the check below is met without a special branch.
    const std::vector<Case> cases{
        {"invalid covariance", invalid, ""},
        {"singular covariance", singular,
         "[FIT] Failed to build profiled covariance from Minuit covariance: Failed to invert Minuit covariance: "},
        {"zero variance", zero_variance,
         "[FIT] Failed to build profiled covariance from Minuit covariance: Covariance of the fit parameters has "
         "variance "},
    };
    const LineFit line;
    for (const Case& c : cases) {
        AlteredFitter altered(line.likelihood(), c.alter);
        const Diagnostics diagnostics;
        const FitResult r = altered.fitter.maximum_likelihood_fit({0.0, 1.0});
        const std::string out = diagnostics.text();
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.name << "\n" << out;
        EXPECT_NE(out.find("[FIT] Falling back to numerical profile Hessian on fit parameters.\n"), std::string::npos)
            << c.name;
        // The errors now come from finite differences of profiles, so they are held to a
        // thousandth of the error of a and not to the 1e-5 of the direct path.
        expect_line_fit(r, line.closed(), 1e-3 * std::sqrt(line.closed().var_a), c.name);
    }
    const LinearNuisanceModel m;
    // The same fallback with nuisances: each profile point has to minimise over them again, or the
    // errors would come out as if they were fixed.
    AlteredFitter altered(m.likelihood(), invalid);
    const Diagnostics diagnostics;
    const FitResult r = altered.fitter.maximum_likelihood_fit({0.0, 0.0});
    const RealMatrix Sigma = m.precision().inv();
    EXPECT_NEAR(r.p_hat_std[0], std::sqrt(Sigma.at(0, 0)), 1e-3 * std::sqrt(Sigma.at(0, 0)));
    EXPECT_NEAR(r.p_hat_std[1], std::sqrt(Sigma.at(1, 1)), 1e-3 * std::sqrt(Sigma.at(1, 1)));
}

TEST(MLFitter, WithoutAnyCovarianceTheErrorsAreNaN) {
    const LineFit line;
    MLFitOptions options;
    // With the fallback off and the covariance replaced by one that is turned down, no source of
    // errors is left.
    options.allow_profile_hessian_fallback = false;
    options.request_minos = true;
    AlteredFitter altered(
        line.likelihood(),
        [](fit_app::BackendFitResult& r) { r.covariance = RealMatrix({{0.0, 1.0}, {1.0, 0.0}}); }, options);
    const Diagnostics diagnostics;
    const FitResult r = altered.fitter.maximum_likelihood_fit({0.0, 1.0});
    const std::string out = diagnostics.text();
    // The notice about MINOS has to open the output, ahead of anything the fit itself prints.
    EXPECT_EQ(out.rfind("[FIT] MINOS was requested, but fit_app::FitOptions has no run_minos flag in this build.\n"
                        "[FIT] Define FIT_APP_HAS_RUN_MINOS only if your backend exposes opt.run_minos.\n",
                        0),
              0u);
    EXPECT_NE(out.find("[FIT] No covariance could be constructed. Returning MLE with NaN errors.\n"), std::string::npos);
    EXPECT_EQ(out.find("Falling back"), std::string::npos);
    // A zero variance must not read as an exactly known parameter.
    EXPECT_TRUE(std::isnan(r.p_hat_std[0]));
    EXPECT_TRUE(std::isnan(r.p_hat_correlations.at(0, 0)));
    // The estimate is still returned, as it does not depend on the covariance.
    EXPECT_NEAR(r.p_hat[0], line.closed().a, 1e-3);
    // A minimum without errors is no converged fit.
    EXPECT_FALSE(r.converged);
    // The status carries the reason the covariance was turned down, so a caller can learn the
    // cause without the printed output.
    EXPECT_EQ(r.status.rfind("no covariance of the fit parameters could be built (Covariance of the fit parameters has "
                             "variance ",
                             0),
              0u)
        << r.status;
}

// One fit parameter on [0, 1] fitted to 0.999 with a nuisance beside it.
std::shared_ptr<BaseLikelihood> bounded_likelihood() {
    // The prediction is p + η with unit normals for the observation and the prior, so p = 0.999
    // and η = 0 is the exact minimum. It lies 0.001 below the upper limit, which forces very small
    // steps.
    auto ctx = std::make_shared<LikelihoodContext>();
    ctx->obs_dist = unit_normals(1);
    ctx->eta_dist = unit_normals(1);
    ctx->x_exp = {0.999};
    ctx->p_defs = {def("p", 0.5, 1.0)};
    ctx->p_defs[0].limits = std::make_pair(0.0, 1.0);
    ctx->eta_defs = {def("eta", 0.0, 1.0)};
    return std::make_shared<BaseLikelihood>(
        [](const std::vector<double>& p, const std::vector<double>& e) { return std::vector<double>{p[0] + e[0]}; },
        ctx, 1);
}

TEST(MLFitter, ProfileHessianStepsAndANonConvexProfile) {
    AlteredFitter altered(bounded_likelihood(), [](fit_app::BackendFitResult& r) {
        // The result is overwritten with the exact minimum and a value of 0, so the steps checked
        // below do not depend on how closely the minimiser got there. Dropping the covariance
        // sends the fit to the numerical fallback.
        r.has_valid_covar = false;
        r.values = {0.999, 0.0};  // the minimum of p + η = 0.999 with η's prior at 0
        r.fmin = 0.0;
    });
    const auto& backend = altered.backend;
    // Every profile lies below the minimum: no step is accepted and the
    // Hessian is -2/h², not convex.
    backend->alter_profile = [](fit_app::BackendFitResult& r, const std::vector<double>&) { r.fmin = -1.0; };
    const Diagnostics diagnostics;
    const FitResult r = altered.fitter.maximum_likelihood_fit({0.5});
    const std::string out = diagnostics.text();
    // Each attempt evaluates two profile points, one on either side. The first attempt and eight
    // halvings make 18, and the check guards the indexed reads below.
    ASSERT_GE(backend->profile_points.size(), 18u);
    // base step 0.05 · error, limited to 0.45 · (1 - 0.999) = 0.00045.
    EXPECT_NEAR(backend->profile_points[0][0] - 0.999, 0.00045, 1e-12);
    // after eight rejected attempts: 0.00045 / 256.
    EXPECT_NEAR(backend->profile_points[16][0] - 0.999, 0.00045 / 256, 1e-12);
    // The second difference is (-1 - 2 * 0 - 1) / h² = -2 / h². The failure is reported as a
    // message and leaves NaN errors, it does not escape from the fit as an exception.
    EXPECT_NE(out.find("[FIT] Numerical profile-Hessian fallback failed: Numerical profile Hessian is not locally "
                       "convex (all eigenvalues <= 0, min_eig="),
              std::string::npos)
        << out;
    EXPECT_TRUE(std::isnan(r.p_hat_std[0]));
}

// A covariance Minuit had to force positive-definite, or one it does not
// call accurate, belongs to no converged fit: the errors come from the
// profile itself (here the closed form of the line), and without that
// fallback the fit is not converged and says why.
TEST(MLFitter, AForcedOrInaccurateCovarianceIsNeverAConvergedFitsErrors) {
    struct Case {
        const char* reason;
        std::function<void(fit_app::BackendFitResult&)> alter;
    };
    // The first case also clears the positive-definite flag that the second case tests alone. Its
    // expected reason therefore fixes the order of the checks: the forced covariance is named
    // first.
    const std::vector<Case> cases{
        {"Minuit had to force its covariance positive-definite",
         [](fit_app::BackendFitResult& r) {
             r.made_posdef = true;
             r.has_posdef_covar = false;
         }},
        {"Minuit's covariance is not positive-definite", [](fit_app::BackendFitResult& r) { r.has_posdef_covar = false; }},
        {"Minuit does not call its covariance accurate",
         [](fit_app::BackendFitResult& r) { r.has_accurate_covar = false; }},
    };
    const LineFit line;
    for (const Case& c : cases) {
        // The covariance is turned down for the same reason in both runs. The option just decides
        // whether the fit can recover through profiles.
        for (const bool fallback : {true, false}) {
            MLFitOptions options;
            options.allow_profile_hessian_fallback = fallback;
            AlteredFitter altered(line.likelihood(), c.alter, options);
            const Diagnostics diagnostics;
            const FitResult r = altered.fitter.maximum_likelihood_fit({0.0, 1.0});
            EXPECT_NE(diagnostics.text().find(std::string("[FIT] Minuit covariance not used: ") + c.reason + ".\n"),
                      std::string::npos)
                << c.reason << "\n"
                << diagnostics.text();
            if (fallback) {
                EXPECT_TRUE(r.converged) << c.reason << ": " << r.status;
                expect_line_fit(r, line.closed(), 2e-3 * std::sqrt(line.closed().var_a), c.reason);
            } else {
                EXPECT_FALSE(r.converged) << c.reason;
                // Compared in full: the status must hold exactly this reason and nothing after it.
                EXPECT_EQ(r.status, std::string("no covariance of the fit parameters could be built (") + c.reason + ")");
                EXPECT_TRUE(std::isnan(r.p_hat_std[0])) << c.reason;
            }
        }
    }
}

// A covariance that Minuit calls accurate but that the likelihood does not
// bear out: twice the true errors. One standard deviation away the NLL of the
// line rises by 2, not ½, so the errors come from the profile instead.
TEST(MLFitter, ACovarianceTheLikelihoodContradictsIsNotTaken) {
    const LineFit line;
    // Four times the covariance means twice the errors. No flag of the backend is touched, so only
    // an evaluation of the likelihood itself can reveal the mismatch: n true standard deviations
    // cost n² / 2, which is 2 for n = 2.
    AlteredFitter altered(line.likelihood(), [](fit_app::BackendFitResult& r) { r.covariance *= 4.0; });
    const Diagnostics diagnostics;
    const FitResult r = altered.fitter.maximum_likelihood_fit({0.0, 1.0});
    // The first parameter is the one named. The expected text stops after the 2, which leaves room
    // for the digits that follow it.
    EXPECT_NE(diagnostics.text().find("[FIT] Minuit covariance not used: one standard deviation of a raises the "
                                      "negative log-likelihood by 2"),
              std::string::npos)
        << diagnostics.text();
    EXPECT_TRUE(r.converged) << r.status;
    expect_line_fit(r, line.closed(), 2e-3 * std::sqrt(line.closed().var_a), "contradicted covariance");
}

// y = p + k s with s flat on [0, 1], measured 0 ± σ: every p in [-k, 0] fits
// exactly (a valley along s), beyond it the profile rises as a parabola of
// width σ. The Δ(-log L) = ½ interval is [-k - σ, σ]: half-width σ + k/2,
// where the curvature at the minimum is 0 along the valley.
TEST(MLFitter, AFlatNuisanceWidensTheErrorToTheProfileInterval) {
    struct Case {
        double k, sigma;
    };
    // The expected errors are 1, 1.5, 2 and 1.1. With k = 0 the nuisance drops out of the
    // prediction and the ordinary Gaussian error must come back, which checks that the widening is
    // not applied everywhere.
    for (const Case& c : std::vector<Case>{{0.0, 1.0}, {1.0, 1.0}, {3.0, 0.5}, {0.2, 1.0}}) {
        auto ctx = std::make_shared<LikelihoodContext>();
        std::vector<std::unique_ptr<IMarginalDistribution>> obs, flat;
        obs.push_back(std::make_unique<GaussianMarginal>(0.0, c.sigma, 3u));
        flat.push_back(std::make_unique<FlatMarginal>(0.0, 1.0, 4u));
        ctx->obs_dist = std::make_unique<JointDistribution>(std::move(obs), std::make_unique<GaussianCopula>(5u, eye(1)));
        ctx->eta_dist =
            std::make_unique<JointDistribution>(std::move(flat), std::make_unique<GaussianCopula>(6u, eye(1)));
        ctx->x_exp = {0.0};
        ctx->p_defs = {def("p", 0.7, 1.0)};
        ctx->eta_defs = {def("s", 0.5, 0.288675)};
        // The limits are those of the flat prior, outside which the density is zero and an
        // evaluation would fail.
        ctx->eta_defs[0].limits = std::make_pair(0.0, 1.0);
        const double k = c.k;
        auto L = std::make_shared<BaseLikelihood>(
            [k](const std::vector<double>& p, const std::vector<double>& s) {
                return std::vector<double>{p[0] + k * s[0]};
            },
            ctx, 1);
        MLFitter fitter(L, MLFitOptions{});
        const Diagnostics diagnostics;
        const FitResult r = fitter.maximum_likelihood_fit({0.7});
        // The minimum is a whole valley for k > 0, and this alone must not count against
        // convergence.
        EXPECT_TRUE(r.converged) << "k=" << c.k << ": " << r.status << "\n" << diagnostics.text();
        // The interval has length 2σ + k, so its half is the expected error. The tolerance is one
        // per cent of it.
        EXPECT_NEAR(r.p_hat_std[0], c.sigma + 0.5 * c.k, 0.01 * (c.sigma + 0.5 * c.k)) << "k=" << c.k;
    }
}

// The likelihood one of whose limits made the minimum: a fit parameter on
// its limit (the solution lies beyond), a nuisance on a limit its Gaussian
// prior does not end at. A flat prior's edge is no such limit. Nor is a
// likelihood that fails everywhere a minimum.
TEST(MLFitter, AMinimumMadeByALimitOrByFailedEvaluationsIsNotConverged) {
    const auto gaussian = [](double mean, double sigma, unsigned seed) -> std::unique_ptr<IMarginalDistribution> {
        return std::make_unique<GaussianMarginal>(mean, sigma, seed);
    };
    const auto joint = [](std::vector<std::unique_ptr<IMarginalDistribution>> marginals) {
        // Taken before the vector is moved. The order in which arguments are evaluated is not
        // fixed, so reading the size inside the call could find the vector already emptied.
        const std::size_t n = marginals.size();
        return std::make_unique<JointDistribution>(std::move(marginals), std::make_unique<GaussianCopula>(9u, eye(n)));
    };
    struct Case {
        const char* name;
        bool flat_prior;
        std::pair<double, double> p_limits, eta_limits;
        bool nan_model;
        const char* status;  // empty: converged
    };
    const double inf = std::numeric_limits<double>::infinity();
    // y1 = p measured 2 ± 0.1, y2 = η measured -1 ± 0.1, η's prior on [0.5, 3].
    const std::vector<Case> cases{
        {"fit parameter beyond its limit", true, {0.0, 1.0}, {0.5, 3.0}, false,
         "fit parameter p sits on its limit 1: the minimum may lie beyond the limits"},
        {"Gaussian nuisance on a limit", false, {-inf, inf}, {0.5, 3.0}, false,
         "nuisance eta sits on its limit 0.5, which its prior does not end at"},
        {"flat nuisance on its prior's edge", true, {-inf, inf}, {0.5, 3.0}, false, ""},
        {"every evaluation fails", true, {-inf, inf}, {0.5, 3.0}, true,
         "the likelihood could not be evaluated at the minimum"},
    };
    // In the first and third cases η is driven to 0.5 as well, but there a flat prior ends at that
    // value. The status must therefore name p in the first case and stay empty in the third.
    for (const Case& c : cases) {
        auto ctx = std::make_shared<LikelihoodContext>();
        std::vector<std::unique_ptr<IMarginalDistribution>> obs, prior;
        // These densities describe the residuals, so they are centred on 0, and the measured
        // values 2 and -1 are placed in x_exp.
        obs.push_back(gaussian(0.0, 0.1, 1u));
        obs.push_back(gaussian(0.0, 0.1, 2u));
        if (c.flat_prior) {
            // The support is the same interval as the limits of η in each case. The Gaussian of
            // the other branch continues below 0.5, so there the limit cuts off part of the prior.
            prior.push_back(std::make_unique<FlatMarginal>(0.5, 3.0, 3u));
        } else {
            prior.push_back(gaussian(1.0, 1.0, 3u));
        }
        ctx->obs_dist = joint(std::move(obs));
        ctx->eta_dist = joint(std::move(prior));
        ctx->x_exp = {2.0, -1.0};
        ctx->p_defs = {def("p", 0.5, 0.1)};
        // Infinite bounds stand for a parameter without limits, so a fit must not take them for a
        // limit that has been reached.
        ctx->p_defs[0].limits = c.p_limits;
        ctx->eta_defs = {def("eta", 1.5, 0.5)};
        ctx->eta_defs[0].limits = c.eta_limits;
        const bool nan_model = c.nan_model;
        auto L = std::make_shared<BaseLikelihood>(
            [nan_model](const std::vector<double>& p, const std::vector<double>& eta) {
                // Two values are returned to match the two observations. The evaluation then fails
                // because of the NaN and not because of a wrong length.
                if (nan_model) return std::vector<double>{std::nan(""), std::nan("")};
                return std::vector<double>{p[0], eta[0]};
            },
            ctx, 1);
        MLFitter fitter(L, MLFitOptions{});
        const Diagnostics diagnostics;
        const FitResult r = fitter.maximum_likelihood_fit({0.5});
        // A converged fit has to leave the status empty, so that any text in it signals a problem.
        if (std::string(c.status).empty()) {
            EXPECT_TRUE(r.converged) << c.name << ": " << r.status;
            EXPECT_EQ(r.status, "") << c.name;
        } else {
            EXPECT_FALSE(r.converged) << c.name;
            EXPECT_NE(r.status.find(c.status), std::string::npos) << c.name << ": " << r.status;
        }
    }
}

TEST(MLFitter, RegularisationFloorsTheEigenvalues) {
    // The floor is relative to the largest eigenvalue, so the direction with -1 is lifted to 1 and
    // the one with 4 is left alone.
    const RealMatrix R = regularize_profile_hessian(RealMatrix({{4.0, 0.0}, {0.0, -1.0}}), 0.25);
    EXPECT_NEAR(R.at(0, 0), 4.0, 1e-12);
    EXPECT_NEAR(R.at(1, 1), 1.0, 1e-12);  // floor 0.25 · 4
    try {
        // With no positive eigenvalue there is no scale to take a floor from, so the matrix is
        // refused. The message quotes the lowest eigenvalue, here -2.
        regularize_profile_hessian(RealMatrix({{-1.0, 0.0}, {0.0, -2.0}}), 1e-8);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Numerical profile Hessian is not locally convex (all eigenvalues <= 0, min_eig=-2).");
    }
}

TEST(MLFitter, ValidParametersAtTheCallLimitAreNotConverged) {
    const LineFit line;
    struct Case {
        const char* name;
        std::function<void(fit_app::BackendFitResult&)> alter;
    };
    // Just one flag is raised in each case. The parameters and the covariance stay those of a good
    // fit, so the flag alone has to prevent convergence.
    const std::vector<Case> cases{
        {"call limit", [](fit_app::BackendFitResult& r) { r.reached_call_limit = true; }},
        {"above the EDM bound", [](fit_app::BackendFitResult& r) { r.above_max_edm = true; }},
    };
    for (const Case& c : cases) {
        AlteredFitter altered(line.likelihood(), c.alter);
        const Diagnostics diagnostics;
        const FitResult r = altered.fitter.maximum_likelihood_fit({0.0, 1.0});
        EXPECT_FALSE(r.converged) << c.name;
        EXPECT_TRUE(r.reached_call_limit || r.above_max_edm) << c.name;
        try {
            // The fitter remembers that its last fit did not converge and refuses the contour
            // before computing it.
            altered.fitter.contour(0, 1, 1.0, {-1, 3, 0, 4}, ContourOptions{});
            ADD_FAILURE() << c.name;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "ML fit must have converged before contour computation is available.");
        }
    }
}

TEST(MLFitter, RefusesAStartLongerThanTheDefinitionsAndANullContext) {
    const LineFit line;
    MLFitter fitter(line.likelihood(), MLFitOptions{});
    // There are two definitions, so a third start value has no parameter to belong to.
    EXPECT_THROW(fitter.maximum_likelihood_fit({0.0, 1.0, 2.0}), std::invalid_argument);
    // The null pointers are typed to select the constructor that takes a likelihood and, below,
    // the one that builds it from a context and a model.
    EXPECT_THROW(MLFitter(std::shared_ptr<BaseLikelihood>(), MLFitOptions{}), std::invalid_argument);
    EXPECT_THROW(MLFitter(std::shared_ptr<LikelihoodContext>(), PredictionFunction(), MLFitOptions{}),
                 std::invalid_argument);
}

TEST(MLFitter, ContourBeforeAnyFitIsRefused) {
    const LineFit line;
    const MLFitter fitter(line.likelihood(), MLFitOptions{});
    const Diagnostics diagnostics;
    try {
        // A fitter that has never run a fit is treated like one whose fit failed, with the same
        // message.
        fitter.contour(0, 1, 1.0, {-1, 3, 0, 4}, ContourOptions{});
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "ML fit must have converged before contour computation is available.");
    }
}

}  // namespace ml_fitter_test
