/*
 * Checks the numerical routines for functions of one variable: adaptive integration through GSL
 * for real and complex integrands, a grid scan that brackets a root, and Brent's method that
 * refines one. Results are compared with closed forms where accuracy matters, and to the bit where
 * two ways of computing the same integral must not differ. Many integrands count their calls or
 * throw, which shows how control passes through the library and back. Failures are checked by
 * exception type and mostly by message as well.
 */
#include "Math/domain/linalg/Quadrature.h"

#include <gtest/gtest.h>

#include <gsl/gsl_errno.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quadrature_test {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// With the default handler in force a GSL error would abort the process, and no status could be
// turned into an exception. The call below installs the handler that does nothing whatever the
// outcome, so this test cannot disturb later ones.
TEST(GslErrorHandler, IsOffBeforeAnyCall) {
    // Switching it off again returns the handler in force: GSL's default
    // (aborting) handler is represented by a null pointer.
    EXPECT_NE(gsl_set_error_handler_off(), nullptr);
}

// Closed forms: ∫x² = 1/3, ∫eˣ = e - 1, ∫sin on [0, π] = 2,
// ∫1/(1+x²) on [0, 1] = π/4, ∫√x on [0, 1] = 2/3.
TEST(Integrate, SmoothIntegrandsMatchClosedForms) {
    struct Case {
        const char* what;
        std::function<double(double)> f;
        double a, b, expected;
    };
    const Case cases[] = {
        {"x^2", [](double x) { return x * x; }, 0, 1, 1.0 / 3},
        {"exp", [](double x) { return std::exp(x); }, 0, 1, std::exp(1.0) - 1},
        {"sin", [](double x) { return std::sin(x); }, 0, M_PI, 2.0},
        {"lorentzian", [](double x) { return 1 / (1 + x * x); }, 0, 1, M_PI / 4},
        {"sqrt", [](double x) { return std::sqrt(x); }, 0, 1, 2.0 / 3},
        {"reversed x^2", [](double x) { return x * x; }, 1, 0, -1.0 / 3},
    };
    // The tolerance is relative to the expected value; fabs keeps it positive for the reversed
    // interval, whose integral is -1/3.
    for (const auto& c : cases) EXPECT_NEAR(integrate(c.f, c.a, c.b, 1e-10), c.expected, 1e-10 * std::fabs(c.expected)) << c.what;
}

TEST(Integrate, EmptyIntervalDoesNotCallTheIntegrand) {
    int calls = 0;
    // The integrand returns 1, so the zero must come from the equal bounds, and it is compared
    // exactly.
    EXPECT_EQ(integrate([&](double) { ++calls; return 1.0; }, 2, 2, 1e-6), 0.0);
    EXPECT_EQ(calls, 0);
}

TEST(Integrate, RejectsNonFiniteBoundsAndPrecision) {
    struct Case {
        double a, b, prec;
    };
    // NaN makes every ordering comparison false, so a test such as prec <= 0 would not stop the
    // row with a NaN precision. Both infinite ends are covered, and zero precision counts as
    // invalid too.
    const Case cases[] = {{0, 1, 0}, {0, 1, -1e-6}, {0, kInf, 1e-6}, {kNaN, 1, 1e-6}, {0, 1, kNaN}, {-kInf, 0, 1e-6}};
    for (const auto& c : cases) {
        try {
            integrate([](double x) { return x; }, c.a, c.b, c.prec);
            ADD_FAILURE() << c.a << " " << c.b << " " << c.prec;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "integrate: invalid bounds or precision");
        }
    }
}

TEST(Integrate, DivergentIntegrandReportsStatusLimitsAndError) {
    try {
        integrate([](double x) { return 1 / x; }, -1, 1, 1e-6);
        FAIL() << "1/x on [-1, 1] must not integrate";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("integrate: gsl_integration_qag failed status=", 0), 0u) << message;
        // The inputs are matched with their values, while res= and err= are matched by label only,
        // because their numbers depend on how far the rule got.
        EXPECT_NE(message.find(", l=-1, u=1, prec=1e-06, res="), std::string::npos) << message;
        EXPECT_NE(message.find(", err="), std::string::npos) << message;
    }
}

TEST(Integrate, NaNIntegrandIsAFailureNotAResult) {
    // An error estimate that is NaN is never greater than a tolerance, so a check for too large an
    // error alone would let this integral through.
    EXPECT_THROW(integrate([](double) { return kNaN; }, 0, 1, 1e-6), std::runtime_error);
}

// Derives from std::runtime_error, the type integrate throws for its own failures, so catching
// this narrower type proves the exception is the integrand's.
struct IntegrandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The exception crosses GSL only as a stored pointer: it reaches the caller
// unchanged, and under AddressSanitizer the workspace is seen to be freed.
TEST(Integrate, ExceptionFromIntegrandReachesTheCaller) {
    // GSL's largest Gauss-Kronrod rule takes 61 points, so call 200 is reached only after the
    // interval has been subdivided, while call 1 throws before any value exists.
    for (int throw_at : {1, 7, 200}) {
        int calls = 0;
        try {
            integrate(
                [&](double x) {
                    if (++calls == throw_at) throw IntegrandError("integrand failed at call " + std::to_string(calls));
                    // The argument of the sine falls from 1000 at x = 0 to about 1 at x = 1, some
                    // 159 full periods, which forces enough subdivision to reach call 200.
                    return std::sin(1 / (x + 1e-3));
                },
                0, 1, 1e-12);
            ADD_FAILURE() << "no exception for throw_at=" << throw_at;
        } catch (const IntegrandError& e) {
            EXPECT_EQ(std::string(e.what()), "integrand failed at call " + std::to_string(throw_at));
            EXPECT_EQ(calls, throw_at) << "the integrand is not called again once it has thrown";
        }
    }
    // Calling an empty std::function throws by itself, and that exception must arrive with its
    // type intact as well.
    EXPECT_THROW(integrate(std::function<double(double)>(), 0, 1, 1e-6), std::bad_function_call);
}

TEST(Integrate, ComplexIntegrandPartByPart) {
    // Both parts are linear, which the rule integrates exactly up to rounding, so the checks can
    // be far tighter than the 1e-8 asked for.
    const scalar_t z = c_integrate([](double x) { return scalar_t(x, 2 * x); }, 0, 1, 1e-8);
    EXPECT_NEAR(z.real(), 0.5, 1e-12);
    EXPECT_NEAR(z.imag(), 1.0, 1e-12);
    // ∫ e^{ix} on [0, π/2] = 1 + i.
    const scalar_t w = c_integrate([](double x) { return scalar_t(std::cos(x), std::sin(x)); }, 0, M_PI / 2, 1e-10);
    EXPECT_NEAR(w.real(), 1.0, 1e-10);
    EXPECT_NEAR(w.imag(), 1.0, 1e-10);
    EXPECT_THROW(c_integrate([](double) -> scalar_t { throw IntegrandError("complex"); }, 0, 1, 1e-8),
                 IntegrandError);
}

// The integrand called in place takes the same points in the same order as
// the wrapped one: results equal to the bit, also where the rule subdivides
// deeply, and an exception of the integrand reaches the caller.
TEST(Integrate, InPlaceComplexIntegrandMatchesTheWrappedOneBitForBit) {
    struct Case {
        const char* what;
        std::function<scalar_t(double)> f;
        double a, b, prec;
    };
    // In the peak row log(x) is infinite at 0 and 1 / sqrt(1 - x) at 1. Gauss-Kronrod points lie
    // inside the interval, so the rule subdivides towards both ends without sampling the
    // infinities.
    const Case cases[] = {
        {"polynomial", [](double x) { return scalar_t(x * x, 1 - x); }, 0, 1, 1e-8},
        {"oscillating", [](double x) { return scalar_t(std::sin(1 / (x + 1e-2)), std::cos(3 / (x + 1e-2))); }, 0, 1,
         1e-9},
        {"end point peak", [](double x) { return scalar_t(std::log(x), 1 / std::sqrt(1 - x)); }, 0, 1, 1e-6},
        {"reversed", [](double x) { return scalar_t(std::exp(x), x); }, 1, -2, 1e-10},
    };
    for (const Case& c : cases) {
        int wrapped_calls = 0, in_place_calls = 0;
        const scalar_t wrapped = c_integrate([&](double x) { ++wrapped_calls; return c.f(x); }, c.a, c.b, c.prec);
        const scalar_t in_place =
            c_integrate_in_place([&](double x) { ++in_place_calls; return c.f(x); }, c.a, c.b, c.prec);
        EXPECT_EQ(in_place.real(), wrapped.real()) << c.what;
        EXPECT_EQ(in_place.imag(), wrapped.imag()) << c.what;
        // The count catches a difference the value would hide, such as an extra evaluation whose
        // result is not used.
        EXPECT_EQ(in_place_calls, wrapped_calls) << c.what;
    }
    int calls = 0;
    EXPECT_THROW(c_integrate_in_place(
                     [&](double) -> scalar_t {
                         // Only the fifth call throws and later ones would return normally, so a
                         // final count of 5 shows that none followed.
                         if (++calls == 5) throw IntegrandError("in place");
                         return 1.0;
                     },
                     0, 1, 1e-8),
                 IntegrandError);
    EXPECT_EQ(calls, 5) << "the integrand is not called again once it has thrown";
}

// Each thread keeps its workspaces from one integral to the next: one used by
// a deep subdivision, a nested integral, a failure and an exception gives the
// next integral what a thread's first (fresh) workspace gives, to the bit.
TEST(Integrate, AReusedWorkspaceLeavesNothingToTheNextIntegral) {
    const auto f = [](double x) { return std::sin(1 / (x + 1e-3)) * std::exp(-x); };
    double fresh = 0.0;
    // A new thread has no workspaces from earlier integrals, unlike the main thread, on which
    // other tests may already have integrated.
    std::thread([&] { fresh = integrate(f, 0, 1, 1e-10); }).join();
    double reused = 0.0;
    // All the disturbances and the final integral share this one thread, since workspaces are kept
    // per thread. In the nested case the inner integral runs while the outer one is unfinished, so
    // the two cannot work in the same workspace.
    std::thread([&] {
        (void)integrate([](double x) { return std::cos(1 / (x + 1e-3)); }, 0, 1, 1e-10);
        (void)integrate([](double y) { return integrate([y](double x) { return std::exp(x * y); }, 0, 1, 1e-10); },
                        0, 2, 1e-10);
        EXPECT_THROW(integrate([](double x) { return 1 / x; }, -1, 1, 1e-6), std::runtime_error);
        EXPECT_THROW(integrate([](double x) -> double { if (x > 0.3) throw IntegrandError("late"); return x; }, 0,
                               1, 1e-6),
                     IntegrandError);
        reused = integrate(f, 0, 1, 1e-10);
    }).join();
    // Both threads have been joined, so their writes are visible here. No tolerance is allowed:
    // any remainder of the earlier integrals would show in the last bits.
    EXPECT_EQ(reused, fresh);
}

TEST(Integrate, ConcurrentCallsAreIndependent) {
    // The workers only count mismatches, and the main thread makes the single check after joining
    // them.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 1; t <= 4; ++t)
        workers.emplace_back([t, &wrong] {
            for (int k = 0; k < 50; ++k) {
                // ∫ x^t on [0, 1] = 1/(t+1)
                const double v = integrate([t](double x) { return std::pow(x, t); }, 0, 1, 1e-10);
                // Powers up to x^4 are integrated exactly up to rounding, hence a bound tighter
                // than the requested 1e-10.
                if (std::fabs(v - 1.0 / (t + 1)) > 1e-12) ++wrong;
            }
        });
    // Every thread must be joined before the vector is destroyed, since destroying a joinable
    // std::thread terminates the program; it also settles the counter.
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FindBracket, ScansFromTheLeft) {
    struct Case {
        const char* what;
        std::function<double(double)> f;
        bool found;
        double lo, hi;
    };
    // The grid has ten steps of 0.1. For two roots the product is 0.0275 at 0.2 and -0.0225 at
    // 0.3, so the scan stops there and never reports 0.75. In the last row the values are 1 up to
    // 0.5 and NaN from 0.6, which must not count as a sign change.
    const Case cases[] = {
        {"sign change", [](double x) { return x - 0.35; }, true, 3.0 / 10, 4.0 / 10},
        {"grid point zero", [](double x) { return x - 0.5; }, true, 0.5, 0.5},
        {"left end zero", [](double x) { return x; }, true, 0.0, 0.0},
        {"first of two roots", [](double x) { return (x - 0.25) * (x - 0.75); }, true, 0.2, 0.3},
        {"no root", [](double x) { return x - 2; }, false, -7, -7},
        {"not finite", [](double x) { return x > 0.55 ? kNaN : 1.0; }, false, -7, -7},
    };
    for (const auto& c : cases) {
        // -7 lies outside [0, 1], so finding it afterwards shows that a failed scan leaves both
        // outputs untouched.
        double lo = -7, hi = -7;
        EXPECT_EQ(find_bracket(c.f, 0, 1, lo, hi, 10), c.found) << c.what;
        // Grid points carry rounding: 3 * 0.1 is not the same double as 3.0 / 10.
        EXPECT_NEAR(lo, c.lo, 1e-15) << c.what;
        EXPECT_NEAR(hi, c.hi, 1e-15) << c.what;
    }
    double lo = 0, hi = 0;
    try {
        find_bracket([](double x) { return x; }, 1, 1, lo, hi, 10);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "x_min < x_max required");
    }
    // A NaN end fails x_min < x_max without being greater or equal, so the condition has to be
    // tested in that form or separately.
    EXPECT_THROW(find_bracket([](double x) { return x; }, kNaN, 1, lo, hi, 10), std::invalid_argument);
    EXPECT_THROW(find_bracket([](double x) { return x; }, 0, 1, lo, hi, 0), std::invalid_argument);
}

TEST(BrentRoot, ConvergesInsideTheBracket) {
    EXPECT_NEAR(brent_root([](double x) { return x * x - 2; }, 0, 2, 1e-12, 0, 100), std::sqrt(2.0), 2e-12);
    EXPECT_NEAR(brent_root([](double x) { return std::cos(x) - x; }, 0, 1, 1e-14, 0, 100), 0.7390851332151607,
                1e-13);  // the Dottie number
    EXPECT_NEAR(brent_root([](double x) { return std::exp(x) - 10; }, -5, 5, 1e-13, 0, 100), std::log(10.0), 1e-12);
    // The root sits on the left end: two calls, one for each end, must be enough to return it
    // without iterating.
    int calls = 0;
    EXPECT_EQ(brent_root([&](double x) { ++calls; return x; }, 0, 1, 1e-12, 0, 100), 0.0);
    EXPECT_EQ(calls, 2);
}

TEST(BrentRoot, FailuresCarryTheirMessages) {
    struct Case {
        const char* what;
        std::function<double(double)> f;
        int max_iter;
        std::string message;
    };
    // On [-1, 1] each row isolates one failure. x^2 + 1 is 2 at both ends; x - 0.3 has a valid
    // bracket (-1.3 and 0.7) but no iterations to use. The endpoint row is infinite at 1. The last
    // row has finite ends -1 and 1, and its first inner point, 0 by bisection or secant, gives
    // NaN.
    const Case cases[] = {
        {"not bracketed", [](double x) { return x * x + 1; }, 100,
         "Root is not bracketed (f(a) and f(b) must have opposite signs)."},
        {"no iterations", [](double x) { return x - 0.3; }, 0, "brent_root: maximum iterations exceeded"},
        {"too few iterations", [](double x) { return std::exp(x) - 1.5; }, 2,
         "brent_root: maximum iterations exceeded"},
        {"endpoint", [](double x) { return x > 0.9 ? kInf : x - 0.5; }, 100,
         "Function not finite at bracket endpoints."},
        {"inside", [](double x) { return std::fabs(x) < 0.9 ? kNaN : x; }, 100,
         "Function returned non-finite value during iteration."},
    };
    for (const auto& c : cases) {
        try {
            brent_root(c.f, -1, 1, 1e-15, 0, c.max_iter);
            ADD_FAILURE() << c.what;
        } catch (const std::exception& e) {
            // One side is a std::string, so the text is compared and not the pointers.
            EXPECT_EQ(e.what(), c.message) << c.what;
            // The catch takes any std::exception, so the type is checked here:
            // std::invalid_argument is a logic error and does not derive from std::runtime_error.
            if (std::string(c.what) == "not bracketed")
                EXPECT_NE(dynamic_cast<const std::invalid_argument*>(&e), nullptr);
            else
                EXPECT_NE(dynamic_cast<const std::runtime_error*>(&e), nullptr) << c.what;
        }
    }
}

}  // namespace

}  // namespace quadrature_test
