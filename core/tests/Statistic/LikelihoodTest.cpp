/*
 * Checks the negative log-likelihoods that the fits minimise, and the numerical helpers beside
 * them, against values worked by hand. A context with the observations and parameter definitions
 * is joined to a prediction function, and the resulting likelihood is evaluated at one vector θ
 * that holds the fit parameters first and the nuisances after them. A failed evaluation returns
 * the finite value 1e100 instead of throwing, which lets a minimiser carry on. A θ of the wrong
 * length is treated differently by the two likelihoods: the chi-squared one throws, the
 * density-based one returns the failure value when θ is too short.
 */
#include "FitTestSupport.h"

#include "Statistic/domain/Likelihood/LikelihoodNumerics.h"
#include "Statistic/domain/Likelihood/WithGaussianConstraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace likelihood_test {

using namespace fit_test;

// A unit normal at its mean costs ½ ln 2π, so two of them add exactly this constant to the
// negative log-likelihood.
constexpr double kLog2Pi = 1.8378770664093453;  // ln 2π

// Makes a chi-squared likelihood with two fit parameters and no nuisances, so the context gets no
// densities. The matrix is the inverse covariance and is passed on unchecked, which lets the
// failure cases hand in a wrong shape.
std::shared_ptr<ChiSquaredLikelihood> chi2(std::vector<double> x_exp, RealMatrix cov_inv, PredictionFunction model) {
    auto ctx = std::make_shared<LikelihoodContext>();
    ctx->x_exp = std::move(x_exp);
    ctx->p_defs = {def("a", 0.0, 1.0), def("b", 0.0, 1.0)};
    return std::make_shared<ChiSquaredLikelihood>(model, ctx, 2, std::move(cov_inv));
}

// Predicts the parameters themselves and ignores the nuisances. With observations at 0 the
// residual vector is then θ itself, so a test can choose its residuals directly.
PredictionFunction identity_model() {
    return [](const std::vector<double>& p, const std::vector<double>&) { return p; };
}

// Values worked by hand: ½ rᵀ C⁻¹ r.
TEST(ChiSquaredLikelihood, QuadraticFormOfTheResiduals) {
    struct Case {
        const char* name;
        RealMatrix cov_inv;
        std::vector<double> r;
        double nll;
    };
    const std::vector<Case> cases{
        {"identity, r = (1, 2): 0.5 (1 + 4)", eye(2), {1.0, 2.0}, 2.5},
        {"((2,1),(1,2)), r = (1,-1): 0.5 (2 - 1 - 1 + 2)", RealMatrix({{2.0, 1.0}, {1.0, 2.0}}), {1.0, -1.0}, 1.0},
    };
    for (const Case& c : cases) {
        const auto L = chi2({0.0, 0.0}, c.cov_inv, identity_model());
        // The whole θ and the already split form, here with no nuisances, must give the same
        // value.
        EXPECT_DOUBLE_EQ(L->nll(c.r), c.nll) << c.name;
        EXPECT_DOUBLE_EQ(L->nll_from_split(c.r, {}), c.nll) << c.name;
    }
}

TEST(ChiSquaredLikelihood, FailedEvaluationsGiveTheFailureValueWithTheirMessages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        RealMatrix cov_inv;
        PredictionFunction model;
        std::string printed;
    };
    // Wrong shapes and throwing models leave a message, while a sum that is merely not finite
    // gives the failure value silently. In the infinite case the term 1 * inf * 2 makes the
    // quadratic form infinite. The last model throws an int, which a handler for std::exception
    // alone would let through.
    const std::vector<Case> cases{
        {"one prediction too many", eye(2),
         [](const std::vector<double>& p, const std::vector<double>&) { return std::vector<double>{p[0], p[1], 0.0}; },
         "[CHI2DBG] nll exception: ChiSquaredLikelihood::nll: prediction/observation size mismatch\n"},
        {"matrix of the wrong shape", eye(3), identity_model(),
         "[CHI2DBG] nll exception: ChiSquaredLikelihood::nll: covariance inverse dimension mismatch\n"},
        {"infinite matrix element", RealMatrix({{1.0, inf}, {0.0, 1.0}}), identity_model(), ""},
        {"NaN prediction", eye(2),
         [nan](const std::vector<double>&, const std::vector<double>&) { return std::vector<double>{nan, 0.0}; }, ""},
        {"throwing model", eye(2),
         [](const std::vector<double>&, const std::vector<double>&) -> std::vector<double> { throw 3; },
         "[CHI2DBG] nll unknown exception\n"},
    };
    for (const Case& c : cases) {
        const auto L = chi2({0.0, 0.0}, c.cov_inv, c.model);
        // Constructed before the evaluation so that it collects what nll prints.
        const Diagnostics diagnostics;
        const double value = L->nll({1.0, 2.0});
        EXPECT_EQ(diagnostics.text(), c.printed) << c.name;
        EXPECT_EQ(value, 1e100) << c.name;
    }
}

TEST(ChiSquaredLikelihood, ThetaOfAnotherLengthAndNuisancesAreRefused) {
    const auto L = chi2({0.0, 0.0}, eye(2), identity_model());
    try {
        L->nll({1.0, 2.0, 3.0});
        FAIL() << "a θ one value too long was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "ChiSquaredLikelihood::nll: theta size must equal p_dim");
    }
    // Even one nuisance value is refused here, whereas the empty list is valid and gives a 0 x 0
    // curvature below.
    EXPECT_THROW(L->nll_from_split({1.0, 2.0}, {0.5}), std::invalid_argument);
    EXPECT_THROW(L->nuisance_curvature({0.5}), std::invalid_argument);
    EXPECT_EQ(L->nuisance_curvature({}).rows(), 0u);
    EXPECT_EQ(L->dim(), 2u);
}

TEST(BaseLikelihood, NllIsTheNegativeLogOfBothDensities) {
    const LinearNuisanceModel m;
    const auto L = m.likelihood();
    // The order is p0, p1, η0, η1.
    const std::vector<double> theta{0.2, -0.1, 0.3, 0.4};
    // r = A p + B η - x, by hand; -log of four unit normals.
    double q = 0.3 * 0.3 + 0.4 * 0.4;
    // q already holds the nuisances' share, 0.3² + 0.4² = 0.25, as their priors are unit normals
    // around 0. The loop adds the squared residual of each of the two observations.
    for (int i = 0; i < 2; ++i) {
        const double r = m.A[i][0] * 0.2 + m.A[i][1] * -0.1 + m.B[i][0] * 0.3 + m.B[i][1] * 0.4 - m.x[i];
        q += r * r;
    }
    // Four unit normals contribute 4 * ½ ln 2π, which is 2 ln 2π.
    EXPECT_NEAR(L->nll(theta), 0.5 * q + 2.0 * kLog2Pi, 1e-12);
    EXPECT_EQ(L->dim(), 4u);
    EXPECT_EQ(L->eta_dimension(), 2u);
    const auto defs = L->get_param_defs();
    ASSERT_EQ(defs.size(), 4u);
    // The fit parameters are listed before the nuisances, so with two of them index 2 is the first
    // nuisance. Code that splits θ relies on the same order.
    EXPECT_EQ(defs[0].name, "p0");
    EXPECT_EQ(defs[2].name, "eta0");
}

TEST(BaseLikelihood, MalformedPredictionsAndShortThetaGiveTheFailureValue) {
    const LinearNuisanceModel m;
    auto ctx = m.context();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        PredictionFunction model;
        std::vector<double> theta;
    };
    const std::vector<Case> cases{
        // A longer prediction must not be compared with values past x_exp.
        {"prediction longer than x_exp",
         [](const std::vector<double>&, const std::vector<double>&) { return std::vector<double>{0.0, 0.0, 1.0}; },
         {0.0, 0.0, 0.0, 0.0}},
        {"prediction shorter than x_exp",
         [](const std::vector<double>&, const std::vector<double>&) { return std::vector<double>{0.0}; },
         {0.0, 0.0, 0.0, 0.0}},
        {"NaN prediction",
         [nan](const std::vector<double>&, const std::vector<double>&) { return std::vector<double>{nan, 0.0}; },
         {0.0, 0.0, 0.0, 0.0}},
        {"θ shorter than n_p", m.model(), {0.0}},
    };
    for (const Case& c : cases) {
        BaseLikelihood L(c.model, ctx, 2);
        // The trace is switched on with room for ten lines, so the empty output checked below
        // means that a failed evaluation is left out and not that tracing was off.
        L.enable_debug_trace(10);
        testing::internal::CaptureStdout();
        EXPECT_EQ(L.nll(c.theta), 1e100) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name << ": no trace line for a failure";
    }
    BaseLikelihood L([](const std::vector<double>&, const std::vector<double>&) { return std::vector<double>{0.0}; },
                     ctx, 2);
    try {
        // Called directly, residuals throws on the mismatch that nll turns into the failure value.
        L.residuals({0.0, 0.0}, {0.0, 0.0});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BaseLikelihood::residuals: prediction/observation size mismatch");
    }
}

TEST(BaseLikelihood, TracePrintsTheFirstEvaluationsWithDistancesToTheFirst) {
    auto ctx = std::make_shared<LikelihoodContext>();
    ctx->obs_dist = unit_normals(1);
    ctx->eta_dist = unit_normals(0 + 1);
    ctx->x_exp = {0.0};
    // Five parameters are one more than the trace shows, which brings out the ellipsis.
    for (int i = 0; i < 5; ++i) ctx->p_defs.push_back(def("p" + std::to_string(i), 0.0, 1.0));
    ctx->eta_defs = {def("e", 0.0, 1.0)};
    // The prediction is p0 and the observation 0, so the residual equals p0 and moves by the same
    // amount.
    BaseLikelihood L([](const std::vector<double>& p, const std::vector<double>&) { return std::vector<double>{p[0]}; },
                     ctx, 5);
    // Two lines are allowed, so the third evaluation below must print nothing.
    L.enable_debug_trace(2);
    testing::internal::CaptureStdout();
    L.nll({0, 1, 2, 3, 4, 0});
    // The residual 1 costs 0.5 and η = 0.5 costs 0.125 on top of 0.918939 each, which gives
    // 1.41894 + 1.04394 = 2.46288. The largest change in θ is max(1, 0.5) = 1.
    L.nll({1, 1, 2, 3, 4, 0.5});
    L.nll({2, 1, 2, 3, 4, 0});
    const std::string out = testing::internal::GetCapturedStdout();
    // nll of the first point: ½ (0 + 0) + ln 2π = 1.83788.
    EXPECT_EQ(out,
              "[FITDBG] eval=0 nll=1.83788 ell_obs=-0.918939 ell_nuis=-0.918939 max|theta-theta0|=0 "
              "max|res-res0|=0 p=[0, 1, 2, 3, ...] eta=[0]\n"
              "[FITDBG] eval=1 nll=2.46288 ell_obs=-1.41894 ell_nuis=-1.04394 max|theta-theta0|=1 "
              "max|res-res0|=1 p=[1, 1, 2, 3, ...] eta=[0.5]\n");
    // A new trace takes new references.
    L.enable_debug_trace(1);
    testing::internal::CaptureStdout();
    // This point is 2 away from the first point of the earlier trace. A distance of 0 therefore
    // shows that the old reference was dropped.
    L.nll({2, 1, 2, 3, 4, 0});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("max|theta-theta0|=0 max|res-res0|=0"), std::string::npos);
}

TEST(BaseLikelihood, TraceShowsFourValuesWithoutEllipsisAndNoEmptyEta) {
    auto ctx = std::make_shared<LikelihoodContext>();
    // With no nuisance definitions and no nuisance density, the likelihood has to work from the
    // observations alone.
    ctx->obs_dist = unit_normals(1);
    ctx->x_exp = {0.0};
    // Four parameters are the most that are shown in full, so this is the border case of the
    // ellipsis.
    for (int i = 0; i < 4; ++i) ctx->p_defs.push_back(def("p" + std::to_string(i), 0.0, 1.0));
    BaseLikelihood L([](const std::vector<double>&, const std::vector<double>&) { return std::vector<double>{0.0}; },
                     ctx, 4);
    L.enable_debug_trace(5);
    testing::internal::CaptureStdout();
    L.nll({1, 2, 3, 4});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" p=[1, 2, 3, 4]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("eta="), std::string::npos) << out;
}

// Steps worked by hand from the rule: 1e-5 relative, ≤ 1 % of the error,
// ≤ 45 % of the distance to the nearer limit.
TEST(LikelihoodNumerics, FiniteDifferenceStep) {
    struct Case {
        const char* name;
        double x;
        double error;
        std::optional<std::pair<double, double>> limits;
        double step;
    };
    // The relative part scales with max(1, |x|), which keeps the step at 1e-5 for x = 0. An error
    // of 0 gives no bound, otherwise its step would be 0. At 0.99 the limit allows 0.45 * 0.01 =
    // 0.0045, far above 1e-5. On a limit the distance is 0 and would leave no step at all, so the
    // limits are then ignored.
    const std::vector<Case> cases{
        {"x = 0, error 0, no limits", 0.0, 0.0, std::nullopt, 1e-5},
        {"x = 1000, error 0.5: min(0.005, 0.01)", 1000.0, 0.5, std::nullopt, 0.005},
        {"[0, 1] at 0.999999: 0.45 · 1e-6", 0.999999, 0.5, std::make_pair(0.0, 1.0), 4.5e-7},
        {"[0, 1] at 0.99: the limit does not bind", 0.99, 0.5, std::make_pair(0.0, 1.0), 1e-5},
        {"outside the limits keeps the unbounded step", 2.0, 0.5, std::make_pair(0.0, 1.0), 2e-5},
        {"on a limit keeps the unbounded step", 1.0, 0.5, std::make_pair(0.0, 1.0), 1e-5},
        {"a tiny error floors at 1e-8", 0.0, 1e-9, std::nullopt, 1e-8},
    };
    for (const Case& c : cases) {
        fit_app::ParameterDefinition d = def("q", 0.0, c.error);
        d.limits = c.limits;
        // The expected steps range from 1e-8 to 5e-3, so the tolerance is relative to each of
        // them.
        EXPECT_NEAR(nuisance_fd_step(d, c.x), c.step, c.step * 1e-9) << c.name;
    }
    // With an error of 0 and no limits nothing caps the step, so an infinite x gives an infinite
    // step, which must be refused instead of reaching a derivative.
    fit_app::ParameterDefinition bad = def("q", 0.0, 0.0);
    try {
        nuisance_fd_step(bad, std::numeric_limits<double>::infinity());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid finite-difference step for nuisance derivative");
    }
}

TEST(LikelihoodNumerics, MatvecChecksTheInnerDimension) {
    const RealMatrix M({{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}});
    // Each row gives its first element minus its third: 1 - 3 and 4 - 6. The vector refused below
    // has length 2, which matches the rows but not the columns.
    const std::vector<double> y = matvec(M, {1.0, 0.0, -1.0});
    EXPECT_EQ(y, (std::vector<double>{-2.0, -2.0}));
    try {
        matvec(M, {1.0, 2.0});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "matvec: dimension mismatch");
    }
}

TEST(WithGaussianConstraints, AddsThePriorOfTheListedComponentsInTheirOrder) {
    auto base = chi2({0.0, 0.0}, eye(2), identity_model());
    // A prior N(1, 1) on dimension 0 and N(0, 2) on dimension 1.
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    marginals.push_back(std::make_unique<GaussianMarginal>(1.0, 1.0, 1u));
    marginals.push_back(std::make_unique<GaussianMarginal>(0.0, 2.0, 2u));
    auto prior = std::make_shared<JointDistribution>(std::move(marginals), std::make_unique<GaussianCopula>(3u, eye(2)));
    // Entry i of the index list names the θ component that prior dimension i constrains. Without
    // the swap the two quadratic terms would be 2 + 0.5 and not 0.5 + 1.125, so the test notices a
    // list taken in the wrong order.
    const WithGaussianConstraints L(base, prior, {1, 0});
    // θ = (3, 2): base ½(9 + 4); prior on (θ1, θ0) = (2, 3): ½(1)² + ½(3/2)² + ln 2π + ln 2.
    const double expected = 6.5 + 0.5 + 0.5 * 2.25 + kLog2Pi + std::log(2.0);
    EXPECT_NEAR(L.nll({3.0, 2.0}), expected, 1e-12);
    // The constraints add a term to the value but no parameter, so the dimension and the
    // definitions stay those of the base.
    EXPECT_EQ(L.dim(), 2u);
    EXPECT_EQ(L.get_param_defs().size(), 2u);
}

TEST(WithGaussianConstraints, RefusesIndicesTheBaseDoesNotHave) {
    auto base = chi2({0.0, 0.0}, eye(2), identity_model());
    auto one = std::shared_ptr<JointDistribution>(unit_normals(1));
    struct Case {
        const char* name;
        std::shared_ptr<ILikelihood> base;
        std::shared_ptr<JointDistribution> prior;
        std::vector<std::size_t> indices;
        const char* mentions;
    };
    // The base has two dimensions, so 0 and 1 are valid indices and 2 is the first one past the
    // end. The prior has one dimension and accepts exactly one index. The null cases must be
    // caught before either object is asked for its size.
    const std::vector<Case> cases{
        {"index at dim()", base, one, {2}, "constrained index 2"},
        {"two indices for one dimension", base, one, {0, 1}, "2 constrained_params"},
        {"no base", nullptr, one, {0}, "base likelihood is null"},
        {"no distribution", base, nullptr, {0}, "constraints_dist is null"},
    };
    for (const Case& c : cases) {
        try {
            WithGaussianConstraints(c.base, c.prior, c.indices);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace likelihood_test
