/*
 * Checks how a profile likelihood is computed, from one minimisation up to the value at a point of
 * a two-parameter scan. A ProfileRequest carries free indices, fixed values and an optional start;
 * Profiler turns it into a ProfileResult through a fit backend or through Laplace nuisance
 * profiling, and ProfiledLikelihood2D gets its requests from a slice or projection strategy.
 * Scripted backends hand out prepared answers so that attempts can be counted, while a linear
 * Gaussian model run with the real Minuit backend is compared with a closed-form result. The
 * closing tests call the Laplace helpers directly. Where printed text is checked, Diagnostics is
 * created before the call and text() is read after it.
 */
#include "FitTestSupport.h"

#include "Statistic/domain/Likelihood/ProfiledLikelihood2D.h"
#include "Statistic/domain/Likelihood/Profiler/LaplaceNuisanceProfile.h"
#include "Statistic/domain/Likelihood/Profiler/Profiler.h"
#include "Statistic/domain/Likelihood/ProjectionProfilingStrategy.h"
#include "Statistic/domain/Likelihood/SliceProfilingStrategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

namespace profiler_test {

using namespace fit_test;

// A likelihood of dim() parameters that counts its evaluations.
class CountingLikelihood : public ILikelihood {
public:
    explicit CountingLikelihood(std::size_t n) : n(n) {}
    // Sum of squares, so the expected value follows from the point by hand: {0, 2, 0} gives 4. The
    // point is stored as well, which lets a test see which coordinates the profiler filled in.
    double nll(const std::vector<double>& theta) const override {
        ++calls;
        last = theta;
        double s = 0.0;
        for (double t : theta) s += t * t;
        return s;
    }
    std::vector<fit_app::ParameterDefinition> get_param_defs() const override {
        std::vector<fit_app::ParameterDefinition> d;
        // The start values 0, 0.25, 0.5, ... differ by index, so a test can tell a value taken
        // from the definitions from a zero or from a request's own start.
        for (std::size_t i = 0; i < n; ++i) d.push_back(def("t" + std::to_string(i), 0.25 * i, 1.0));
        return d;
    }
    std::size_t dim() const override { return n; }
    std::size_t n;
    // Mutable because nll() is const but still has to record the call.
    mutable std::size_t calls = 0;
    mutable std::vector<double> last;
};

TEST(Profiler, WithNothingFreeItEvaluatesDirectly) {
    auto backend = std::make_shared<ScriptedBackend>();
    auto L = std::make_shared<CountingLikelihood>(3);
    for (ProfilerMode mode : {ProfilerMode::MINUIT, ProfilerMode::LAPLACE_NUISANCE}) {
        const Profiler profiler(backend, mode);
        // Coordinates that are neither free nor fixed are evaluated at 0.0 when the start is
        // empty, not at their definition: index 2 is expected at 0.0 although its definition says
        // 0.5.
        const ProfileResult r = profiler.profile(L, ProfileRequest{{}, {{1, 2.0}}, {}});
        EXPECT_EQ(L->last, (std::vector<double>{0.0, 2.0, 0.0}));
        EXPECT_EQ(r.nll_hat, 4.0);
        EXPECT_TRUE(r.converged);
        // With nothing free the result lists the whole point, unlike a minimised profile, whose
        // theta_hat holds just the free indices.
        EXPECT_EQ(r.theta_hat.size(), 3u);
    }
    // One backend serves both modes, so this zero shows that neither of them started a
    // minimisation.
    EXPECT_EQ(backend->calls, 0u);
    const Profiler profiler(backend, ProfilerMode::MINUIT);
    struct Case {
        ProfileRequest request;
        const char* message;
    };
    // Both requests break a bound of the three-parameter likelihood: a start of length 2, and
    // fixed index 3 where the last valid one is 2.
    const std::vector<Case> cases{
        {ProfileRequest{{}, {}, {0.0, 0.0}}, "direct_profile_no_free: bad start dimension"},
        {ProfileRequest{{}, {{3, 1.0}}, {}}, "direct_profile_no_free: fixed index out of range"},
    };
    for (const Case& c : cases) {
        try {
            profiler.profile(L, c.request);
            // Reached only when profile() returns normally; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Profiler, DimensionMismatchNamesBothCounts) {
    auto backend = std::make_shared<ScriptedBackend>();
    const Profiler profiler(backend, ProfilerMode::MINUIT);
    const Diagnostics diagnostics;
    try {
        // Two fixed and two free indices cover 4 of 5 parameters, leaving index 4 unassigned. The
        // request must be refused before any fit.
        profiler.profile(std::make_shared<CountingLikelihood>(5), ProfileRequest{{0, 1}, {{2, 0.0}, {3, 0.0}}, {}});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        // The parts are joined by single blanks: a blank stands before ",".
        EXPECT_STREQ(e.what(), "Dimension mismatch in profiler. Fit dimension is 5 , found 2 fixed params and 2 free.");
    }
}

// The acceptance test and the attempt rule, with scripted Minuit answers.
TEST(Profiler, AttemptsAndAcceptance) {
    // Takes the result by value, so each case edits its own copy of a scripted answer.
    auto with = [](fit_app::BackendFitResult r, auto change) {
        change(r);
        return r;
    };
    // Sets the two covariance flags but leaves the overall ok flag as scripted, so the cases below
    // can test acceptance through the covariance and the EDM alone.
    const auto covariance_only = [](fit_app::BackendFitResult& r) {
        r.has_valid_covar = true;
        r.has_posdef_covar = true;
    };
    struct Case {
        const char* name;
        std::vector<fit_app::BackendFitResult> script;
        std::size_t calls;
        double nll_hat;
        bool converged;
    };
    // A retry happens until the best result so far is acceptable or three attempts are spent. In
    // the fifth case the second answer is ok by itself, but its 2.0 lies above the 1.0 already
    // held, so it is dropped and a third attempt follows; 0.5 is both lower and ok and ends the
    // search. In the sixth, 3.0, 2.0, 2.5 all fail and the lowest, 2.0, is reported as not
    // converged. A script may be shorter than the number of attempts.
    const std::vector<Case> cases{
        {"ok at once", {scripted(1.0, true)}, 1, 1.0, true},
        {"not ok, usable covariance at EDM 0.5", {with(scripted(1.0, false, 0.5), covariance_only)}, 1, 1.0, true},
        {"not ok, usable covariance at EDM 1.0", {with(scripted(1.0, false, 1.0), covariance_only)}, 3, 1.0, false},
        {"call limit is never accepted",
         {with(scripted(1.0, true), [](auto& r) { r.reached_call_limit = true; })}, 3, 1.0, false},
        {"a larger second minimum does not replace the first", {scripted(1.0, false), scripted(2.0, true),
          scripted(0.5, true)}, 3, 0.5, true},
        {"a lower failing minimum is kept", {scripted(3.0, false), scripted(2.0, false), scripted(2.5, false)}, 3,
         2.0, false},
        {"second attempt accepted", {scripted(3.0, false), scripted(2.0, true)}, 2, 2.0, true},
    };
    for (const Case& c : cases) {
        // A fresh backend for each case keeps the call count and the script position from carrying
        // over.
        auto backend = std::make_shared<ScriptedBackend>();
        backend->script = c.script;
        const Profiler profiler(backend, ProfilerMode::MINUIT);
        const Diagnostics diagnostics;
        const ProfileResult r =
            profiler.profile(std::make_shared<CountingLikelihood>(3), ProfileRequest{{0, 2}, {{1, 0.5}}, {}});
        const std::string out = diagnostics.text();
        EXPECT_EQ(backend->calls, c.calls) << c.name;
        EXPECT_EQ(r.nll_hat, c.nll_hat) << c.name;
        EXPECT_EQ(r.converged, c.converged) << c.name;
        EXPECT_EQ(r.theta_hat.count(1), 0u) << c.name << ": a fixed index in theta_hat";
        EXPECT_EQ(r.theta_hat.size(), 2u) << c.name;
        // Compares two booleans, so the failure block must appear for unconverged cases and must
        // be absent for converged ones.
        EXPECT_EQ(out.find("=== [PROFILE FAIL] ===") != std::string::npos, !c.converged) << c.name;
    }
}

TEST(Profiler, AttemptSettingsAndStarts) {
    auto backend = std::make_shared<ScriptedBackend>();
    // A failing answer is what forces all three attempts, so that the settings of each can be
    // inspected.
    backend->script = {scripted(1.0, false)};
    const Profiler profiler(backend, ProfilerMode::MINUIT);
    const Diagnostics diagnostics;
    // 9.0 occurs in none of the definitions (0, 0.25, 0.5), which makes the origin of each start
    // value recognisable.
    profiler.profile(std::make_shared<CountingLikelihood>(3), ProfileRequest{{0, 2}, {{1, 0.5}}, {9.0, 9.0, 9.0}});
    const std::string out = diagnostics.text();
    // Fatal on purpose: the loop and the checks below index up to entry 2.
    ASSERT_EQ(backend->seen_options.size(), 3u);
    const int strategies[3] = {2, 2, 1}, calls[3] = {30000, 60000, 100000};
    const double tolerances[3] = {0.2, 0.2, 0.5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(backend->seen_options[k].strategy, strategies[k]);
        EXPECT_EQ(backend->seen_options[k].max_fcn, calls[k]);
        EXPECT_EQ(backend->seen_options[k].tolerance, tolerances[k]);
        EXPECT_FALSE(backend->seen_options[k].run_hesse);
    }
    // Attempt 1 from the request's start, the retries from the definitions'.
    EXPECT_EQ(backend->seen_definitions[0][0].value, 9.0);
    EXPECT_EQ(backend->seen_definitions[1][0].value, 0.0);
    EXPECT_EQ(backend->seen_definitions[2][2].value, 0.5);
    // Index 1 shows 0.5 because the request fixes it there, overriding its definition of 0.25;
    // index 2 above shows 0.5 because that is its own definition.
    EXPECT_EQ(backend->seen_definitions[2][1].value, 0.5);
    // The failure block: ten labelled lines, and stdout keeps its precision.
    EXPECT_NE(out.find("fixed_idx = [ 1 ]\nfixed_vals = [ 0.5 ]\nfmin               = 1\n"), std::string::npos)
        << out;
    for (const char* label : {"edm                = ", "nfcn               = ", "ok                 = ",
                              "has_valid_params   = ", "has_valid_covar    = ", "has_accurate_covar = ",
                              "has_posdef_covar   = ", "made_posdef        = ", "hesse_failed       = "}) {
        EXPECT_NE(out.find(label), std::string::npos) << label;
    }
    // 6 is the default stream precision, so any change made for printing the block must have been
    // undone.
    EXPECT_EQ(std::cout.precision(), 6);
}

TEST(Profiler, LaplaceModeFallsBackToMinuitForAFreeFitParameter) {
    const LinearNuisanceModel m;
    const Profiler profiler(std::shared_ptr<fit_app::IFitBackend>(fit_app::make_minuit_backend()),
                            ProfilerMode::LAPLACE_NUISANCE);
    const Diagnostics diagnostics;
    // Indices 0 and 1 are fit parameters, 2 and 3 nuisances. Leaving 0 free is what the Laplace
    // path refuses; fixing both 0 and 1 would keep it in use.
    const ProfileResult r = profiler.profile(m.likelihood(), ProfileRequest{{0, 2, 3}, {{1, 0.1}}, {}});
    const std::string out = diagnostics.text();
    // rfind with position 0 can match only at the beginning, so this is a test that the output
    // starts with the message.
    EXPECT_EQ(out.rfind("[LAPLACE PROFILE] failed, falling back to Minuit: Laplace nuisance profiler only supports "
                        "fixed fit parameters; free fit parameters require Minuit fallback\n",
                        0),
              0u)
        << out;
    EXPECT_TRUE(r.converged);
}

// ½ Δᵀ Σ_pp⁻¹ Δ: the profile of a Gaussian over some of its components is the
// Gaussian of the others' marginal covariance Σ_pp = (Q⁻¹)_pp.
double marginal_quadratic(const LinearNuisanceModel& m, double dx, double dy) {
    // The order of inversions matters: invert all of Q, cut out the fit-parameter block, then
    // invert that block. Using the block of Q itself would describe nuisances held still. For Q =
    // {{2, 1}, {1, 2}} with one parameter and one nuisance, Σ_pp is 2/3 and the profiled curvature
    // 1.5, not 2.
    const RealMatrix Sigma = m.precision().inv();
    const RealMatrix S_pp({{Sigma.at(0, 0), Sigma.at(0, 1)}, {Sigma.at(1, 0), Sigma.at(1, 1)}});
    const RealMatrix P = S_pp.inv();
    return 0.5 * (P.at(0, 0) * dx * dx + 2.0 * P.at(0, 1) * dx * dy + P.at(1, 1) * dy * dy);
}

TEST(Profiler, ProfileOfAGaussianOverTwoComponentsIsTheMarginalQuadratic) {
    const LinearNuisanceModel m;
    const std::shared_ptr<ILikelihood> L = m.likelihood();
    // The minimum over all of θ solves Q θ̂ = (Aᵀx, Bᵀx).
    const RealMatrix Sigma = m.precision().inv();
    // Entries 0 and 1 belong to the fit parameters and come from A, entries 2 and 3 to the
    // nuisances and come from B; the sum runs over the row index because both matrices enter
    // transposed.
    std::vector<double> b(4, 0.0);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            b[j] += m.A[i][j] * m.x[i];
            b[2 + j] += m.B[i][j] * m.x[i];
        }
    }
    std::vector<double> theta_hat(4, 0.0);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) theta_hat[r] += Sigma.at(r, c) * b[c];
    }
    // The strategies take their central values from here, so the exact minimum makes the first
    // evaluation below the reference from which each rise is measured.
    FitResult fit;
    fit.p_hat = {theta_hat[0], theta_hat[1]};
    fit.eta_hat = {theta_hat[2], theta_hat[3]};
    fit.p_hat_std = {1.0, 1.0};
    // The products dx·dy take both signs, so a wrong sign in the correlation term would show.
    const std::vector<std::pair<double, double>> offsets{{0.7, -0.4}, {-1.1, 0.3}, {0.2, 0.9}};
    const auto backend = std::shared_ptr<fit_app::IFitBackend>(fit_app::make_minuit_backend());
    for (ProfilerMode mode : {ProfilerMode::MINUIT, ProfilerMode::LAPLACE_NUISANCE}) {
        const auto profiler = std::make_shared<Profiler>(backend, mode);
        // Both fit parameters are the scanned ones, so slice and projection have no third one to
        // treat differently and must agree. It also leaves no fit parameter free, which the
        // Laplace mode requires.
        const std::vector<std::pair<const char*, std::shared_ptr<IProfilingStrategy>>> strategies{
            {"slice", std::make_shared<SliceProfilingStrategy>(0, 1, fit)},
            {"projection", std::make_shared<ProjectionProfilingStrategy>(0, 1, fit)}};
        for (const auto& [name, strategy] : strategies) {
            ProfiledLikelihood2D profiled(L, profiler, strategy);
            const double at_minimum = profiled.profiled_nll(fit.p_hat[0], fit.p_hat[1]);
            for (const auto& [dx, dy] : offsets) {
                // Taking the difference removes any constant in the likelihood, which the
                // quadratic form does not contain.
                const double rise = profiled.profiled_nll(fit.p_hat[0] + dx, fit.p_hat[1] + dy) - at_minimum;
                EXPECT_NEAR(rise, marginal_quadratic(m, dx, dy), 1e-6)
                    << name << (mode == ProfilerMode::MINUIT ? " Minuit" : " Laplace") << " at " << dx << "," << dy;
            }
        }
    }
}

TEST(ProfilingStrategies, RequestsAndWarmStarts) {
    FitResult fit;
    fit.p_hat = {1.0, 2.0, 3.0};
    fit.eta_hat = {4.0, 5.0};
    // Three fit parameters take indices 0 to 2 and the nuisances 3 and 4. Scanning 0 and 2 leaves
    // fit parameter 1, which the slice fixes at its fitted 2.0 and the projection further down
    // frees.
    const SliceProfilingStrategy slice(0, 2, fit);
    const ProfileRequest s = slice.build_request(10.0, 30.0, slice.init_warm_start());
    EXPECT_EQ(s.free_params, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(s.fixed_params, (std::map<std::size_t, double>{{0, 10.0}, {1, 2.0}, {2, 30.0}}));
    // The start covers the full dimension, with scanned values in the fixed places and the warm
    // start in the free ones.
    EXPECT_EQ(s.start, (std::vector<double>{10.0, 2.0, 30.0, 4.0, 5.0}));

    const ProjectionProfilingStrategy projection(0, 2, fit);
    // One entry for each free index: 1, 3 and 4.
    EXPECT_EQ(projection.init_warm_start().size(), 3u);
    const ProfileRequest p = projection.build_request(10.0, 30.0, projection.init_warm_start());
    EXPECT_EQ(p.free_params, (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_EQ(p.fixed_params, (std::map<std::size_t, double>{{0, 10.0}, {2, 30.0}}));

    try {
        // The warm start is keyed by global parameter index. It has 4 but lacks 3, and the message
        // must name the missing one.
        slice.build_request(0.0, 0.0, {{4, 1.0}});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SliceProfilingStrategy: missing warm-start entry for nuisance index 3");
    }
    // An empty fit result without a warm start is not an error here; it gives a request with an
    // empty start.
    EXPECT_TRUE(ProjectionProfilingStrategy(0, 1, FitResult{}).build_request(1.0, 2.0, {}).start.empty());
}

TEST(ProfiledLikelihood2D, WeakAndRejectedProfiles) {
    FitResult fit;
    fit.p_hat = {1.0, 2.0};
    fit.eta_hat = {0.0};
    // Two fit parameters and one nuisance add up to the three dimensions of the likelihood used
    // below.
    const auto strategy = std::make_shared<SliceProfilingStrategy>(0, 1, fit);
    struct Case {
        const char* name;
        double fmin;
        double returned;
        const char* logged;
    };
    // A finite minimum is passed on even when the profile is weak, whereas infinity and NaN are
    // replaced by the finite penalty 1e300, so the caller still gets a number it can compare.
    const std::vector<Case> cases{
        {"weak", 12.5, 12.5, "[PROFILED_NLL] weak profile at ( 1 , 2 ), using finite value 12.5"},
        {"infinite", std::numeric_limits<double>::infinity(), 1e300,
         "[PROFILED_NLL] rejected point ( 1 , 2 ), using fallback penalty"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 1e300,
         "[PROFILED_NLL] rejected point ( 1 , 2 ), using fallback penalty"},
    };
    for (const Case& c : cases) {
        auto backend = std::make_shared<ScriptedBackend>();
        // Only fmin is set; the status flags keep their defaults, which is what makes the finite
        // case a weak profile.
        fit_app::BackendFitResult r;
        r.fmin = c.fmin;
        backend->script = {r};
        ProfiledLikelihood2D profiled(std::make_shared<CountingLikelihood>(3),
                                      std::make_shared<Profiler>(backend, ProfilerMode::MINUIT), strategy);
        const Diagnostics diagnostics;
        const double v = profiled.profiled_nll(1.0, 2.0);
        const std::string out = diagnostics.text();
        if (std::isnan(c.returned)) {
            EXPECT_TRUE(std::isnan(v));
        } else {
            EXPECT_EQ(v, c.returned) << c.name;
        }
        EXPECT_NE(out.find(c.logged), std::string::npos) << c.name << ": " << out;
    }
}

}  // namespace profiler_test

namespace profiler_test {

using namespace fit_test;

// NLL = Σ_i w_i (η_i - c_i)² / 2 over seven nuisances (no fit parameter,
// one observable that ignores them): the gradient at η = 0 is -w_i c_i.
class SevenNuisances : public BaseLikelihood {
public:
    // c and errors must have the same length: nll() and dim() follow c, while the parameter
    // definitions are built from errors.
    SevenNuisances(std::vector<double> c, std::vector<double> errors)
        : BaseLikelihood(
              [](const std::vector<double>&, const std::vector<double>&) { return std::vector<double>{0.0}; },
              context_for(errors), 0),
          c(std::move(c)) {}
    // Replaces the base computation, so the constant observable never enters. Each term has weight
    // 1, which makes the gradient at zero -c_i.
    double nll(const std::vector<double>& theta) const override {
        double s = 0.0;
        for (std::size_t i = 0; i < c.size(); ++i) s += 0.5 * (theta[i] - c[i]) * (theta[i] - c[i]);
        return s;
    }
    std::size_t dim() const override { return c.size(); }

private:
    // Static because it runs while the base class is being constructed, before c exists.
    static std::shared_ptr<LikelihoodContext> context_for(const std::vector<double>& errors) {
        auto ctx = std::make_shared<LikelihoodContext>();
        for (std::size_t i = 0; i < errors.size(); ++i) ctx->eta_defs.push_back(def("e" + std::to_string(i), 0.0, errors[i]));
        return ctx;
    }
    std::vector<double> c;
};

TEST(LaplaceProfile, RefinesTheFourLargestScaledGradientsInIndexOrder) {
    // Scaled gradients |c_i| · error_i: 0.6, 0.1, 0.9, 0.3, 0.04, 0.8, 0.5.
    const std::vector<double> c{0.6, 0.1, 0.9, 0.3, 0.04, 0.8, 0.5};
    const SevenNuisances L(c, std::vector<double>(7, 1.0));
    const auto defs = L.get_param_defs();
    // Six gradients exceed the 0.05 threshold and only 0.04 fails it. The largest four are 0.9,
    // 0.8, 0.6 and 0.5, at indices 2, 5, 0 and 6, and the result is sorted by index rather than by
    // size.
    const auto R = select_refine_subset(L, defs, {}, std::vector<double>(7, 0.0), LaplaceWarmupConfig{});
    EXPECT_EQ(R, (std::vector<std::size_t>{0, 2, 5, 6}));
    // Errors scale the gradients: error 0.1 puts nuisance 2 at 0.09, above
    // 0.05 but out of the four.
    const SevenNuisances scaled(c, {1.0, 1.0, 0.1, 1.0, 1.0, 1.0, 1.0});
    // With nuisance 2 down at 0.09, the next in line is nuisance 3 with 0.3. Ranking by the
    // unscaled gradient would still have chosen 2.
    EXPECT_EQ(select_refine_subset(scaled, scaled.get_param_defs(), {}, std::vector<double>(7, 0.0),
                                   LaplaceWarmupConfig{}),
              (std::vector<std::size_t>{0, 3, 5, 6}));
    // Below the threshold nothing is refined.
    const SevenNuisances flat(std::vector<double>(7, 0.049), std::vector<double>(7, 1.0));
    EXPECT_TRUE(select_refine_subset(flat, flat.get_param_defs(), {}, std::vector<double>(7, 0.0),
                                     LaplaceWarmupConfig{})
                    .empty());
}

TEST(LaplaceProfile, NewtonStepCapAndTrialAcceptance) {
    std::vector<fit_app::ParameterDefinition> defs{def("p", 0, 1), def("a", 0, 0.5), def("b", 0, 2.0)};
    // Component 0 is three times its error 0.5: the whole step shrinks to 1/3.
    std::vector<double> d{1.5, -3.0};
    // The step is indexed from the first nuisance, so the offset 1 skips the fit parameter and
    // d[0] is measured against the error of "a". The ratios are 1.5/0.5 = 3 and 3.0/2.0 = 1.5; the
    // larger one sets a common factor, which keeps the direction of the step.
    cap_newton_step(d, {0, 1}, 1, defs, LaplaceWarmupConfig{});
    EXPECT_NEAR(d[0], 0.5, 1e-15);
    EXPECT_NEAR(d[1], -1.0, 1e-15);
    std::vector<double> small{0.25, 1.0};
    // Both components are at half their error, under the cap of one error, so the step must come
    // back bit for bit.
    cap_newton_step(small, {0, 1}, 1, defs, LaplaceWarmupConfig{});
    EXPECT_EQ(small, (std::vector<double>{0.25, 1.0}));

    struct Case {
        double trial, direct;
        bool accepted;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A trial may exceed the direct value by a rounding-sized slack: 5e-11 passes, 1e-9 does not.
    // An infinite direct value accepts a finite trial, however large, but an infinite trial loses
    // to a finite direct value.
    for (const Case& c : std::vector<Case>{{1.0 + 5e-11, 1.0, true},
                                           {1.0 + 1e-9, 1.0, false},
                                           {0.5, 1.0, true},
                                           {5.0, inf, true},
                                           {inf, 1.0, false}}) {
        EXPECT_EQ(accept_laplace_trial(c.trial, c.direct), c.accepted) << c.trial << " vs " << c.direct;
    }
}

TEST(LaplaceProfile, WithoutNuisancesItIsTheDirectValueAtTheCentralPoint) {
    auto L = gaussian_2d(1.0, -0.5, 0.5, 0.8, 0.0);
    const Profiler profiler(std::make_shared<ScriptedBackend>(), ProfilerMode::LAPLACE_NUISANCE);
    // Fit parameter 0 held at 2: its central value 1.15 (start of the
    // definition) is replaced, parameter 1 keeps its central -0.66.
    const ProfileResult r = profiler.profile_laplace_nuisance(L, ProfileRequest{{}, {{0, 2.0}}, {}});
    // The correlation is 0, so the two terms simply add: 0.5 · (1/0.25 + 0.0256/0.64) = 0.5 · (4 +
    // 0.04) = 2.02. Had parameter 1 been set to 0 instead of its central value, the second term
    // would differ.
    const double expected = 0.5 * ((2.0 - 1.0) * (2.0 - 1.0) / 0.25 + (-0.66 + 0.5) * (-0.66 + 0.5) / 0.64);
    EXPECT_NEAR(r.nll_hat, expected, 1e-12);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.theta_hat.at(0), 2.0);
}

}  // namespace profiler_test
