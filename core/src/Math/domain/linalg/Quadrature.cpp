/*
 * Integrates real and complex functions over finite intervals with GSL's adaptive rule, and finds
 * roots by scanning for a sign change and refining it with Brent's method. The std::function
 * overload of integrate forwards to the function-pointer one, which borrows a workspace, runs the
 * rule and turns failures into exceptions. A bracket from find_bracket can go straight to
 * brent_root, even the collapsed one with lo == hi at an exact zero.
 */
#include "Math/domain/linalg/Quadrature.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include "Math/domain/linalg/GslCallback.h"
#include "Math/domain/linalg/GslErrorHandler.h"

namespace {

// Sizes the workspace and also caps the subdivisions in the GSL call; the cap must not exceed the
// size.
constexpr std::size_t kWorkspaceIntervals = 1000;

struct WorkspaceDeleter {
    void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
};

// False for NaN as well as for infinity, since a comparison with NaN is false.
bool finite_magnitude(double x) { return std::fabs(x) <= DBL_MAX; }

// A workspace of this thread's, taken for one integral and given back after
// it: the rule sets up what it reads at each call, and allocating the arrays
// anew cost more than many a short integral. A stack, since an integrand may
// itself integrate.
class LeasedWorkspace {
public:
    LeasedWorkspace() {
        if (spare().empty()) {
            workspace.reset(gsl_integration_workspace_alloc(kWorkspaceIntervals));
            if (!workspace) throw std::runtime_error("integrate: gsl_integration_workspace_alloc failed");
        } else {
            workspace = std::move(spare().back());
            spare().pop_back();
        }
    }
    ~LeasedWorkspace() {
        try {
            spare().push_back(std::move(workspace));
        } catch (...) {
            // Not kept: the workspace is freed with the lease.
        }
    }
    LeasedWorkspace(const LeasedWorkspace&) = delete;
    LeasedWorkspace& operator=(const LeasedWorkspace&) = delete;
    gsl_integration_workspace* get() const { return workspace.get(); }

private:
    using Owned = std::unique_ptr<gsl_integration_workspace, WorkspaceDeleter>;
    // One pool per thread, so leases need no lock; it grows to the deepest nesting of integrals
    // the thread has run.
    static std::vector<Owned>& spare() {
        thread_local std::vector<Owned> workspaces;
        return workspaces;
    }
    Owned workspace;
};

}  // namespace

double integrate(std::function<double(double)> f, double a, double b, double prec) {
    UnidimCallback callback{&f, nullptr};
    return integrate(&unwrap_lambda_unidim, &callback, callback.error, a, b, prec);
}

double integrate(double (*f)(double, void*), void* params, const std::exception_ptr& error, double a, double b,
                 double prec) {
    if (!finite_magnitude(a) || !finite_magnitude(b) || !finite_magnitude(prec) || !(prec > 0.0))
        throw std::invalid_argument("integrate: invalid bounds or precision");
    if (a == b) return 0.0;

    double result = 0.0;
    double error_estimate = 0.0;
    int status = 0;
    {
        const LeasedWorkspace workspace;
        gsl_function gsl_f{f, params};
        // The absolute tolerance is 0, so prec is purely relative: a result near 50 with prec =
        // 1e-6 asks for an error of at most 5e-5. GSL refuses a prec below 50 DBL_EPSILON, which
        // surfaces as the runtime_error below.
        status = gsl_integration_qag(&gsl_f, a, b, 0.0, prec, kWorkspaceIntervals, GSL_INTEG_GAUSS21,
                                     workspace.get(), &result, &error_estimate);
    }
    // error refers to the slot the trampoline fills during the call, so it is read only now, and
    // ahead of the status, which would show only the effect of the NaN.
    if (error) std::rethrow_exception(error);

    if (status == GSL_SUCCESS && finite_magnitude(result)) return result;
    std::ostringstream message;
    message << "integrate: gsl_integration_qag failed" << " status=" << status << " (" << gsl_strerror(status) << ")"
            << ", l=" << a << ", u=" << b << ", prec=" << prec << ", res=" << result << ", err=" << error_estimate;
    throw std::runtime_error(message.str());
}

// Runs two separate real integrals, so f is evaluated anew for each part and prec is relative to
// each part's own size.
scalar_t c_integrate(std::function<scalar_t(double)> f, double a, double b, double prec) {
    const double im = integrate([f](double x) { return f(x).imag(); }, a, b, prec);
    const double re = integrate([f](double x) { return f(x).real(); }, a, b, prec);
    return scalar_t(re, im);
}

// Samples up to n + 1 equally spaced points and stops at the first zero or sign change: f(x) = x -
// 5 on [0, 10] with n = 5 gives lo = 4, hi = 6. Two roots within one cell cancel and go unnoticed.
// When it returns false, lo and hi are untouched.
bool find_bracket(const std::function<double(double)>& f, double a, double b, double& lo, double& hi, int n) {
    if (!(a < b)) throw std::invalid_argument("x_min < x_max required");
    if (n < 1) throw std::invalid_argument("find_bracket: at least one sub-interval required");
    auto grid = [&](int i) { return (static_cast<double>(i) / n) * (b - a) + a; };

    double x_prev = grid(0);
    double f_prev = f(x_prev);
    if (!std::isfinite(f_prev)) return false;
    if (f_prev == 0.0) {
        lo = hi = x_prev;
        return true;
    }
    for (int i = 1; i <= n; ++i) {
        const double x = grid(i);
        const double fx = f(x);
        if (!std::isfinite(fx)) return false;
        if (fx == 0.0) {
            lo = hi = x;
            return true;
        }
        if (f_prev * fx < 0.0) {
            lo = x_prev;
            hi = x;
            return true;
        }
        x_prev = x;
        f_prev = fx;
    }
    return false;
}

// Keeps b as the best estimate, a as the previous one and c as the point where f has the opposite
// sign, so the root stays between b and c.
double brent_root(const std::function<double(double)>& f, double a, double b, double xtol, double ftol,
                  int max_iter) {
    double fa = f(a);
    double fb = f(b);
    if (!std::isfinite(fa) || !std::isfinite(fb))
        throw std::runtime_error("Function not finite at bracket endpoints.");
    if (fa == 0.0) return a;
    if (fb == 0.0) return b;
    if (fa * fb > 0.0)
        throw std::invalid_argument("Root is not bracketed (f(a) and f(b) must have opposite signs).");
    if (max_iter <= 0) throw std::runtime_error("brent_root: maximum iterations exceeded");

    double c = a, fc = fa;
    double d = b - a, e = d;
    for (int iter = 0; iter < max_iter; ++iter) {
        if (std::fabs(fb) > std::fabs(fc)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2.0 * DBL_EPSILON * std::fabs(b) + xtol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || std::fabs(fb) <= ftol) return b;

        // Interpolate only if the earlier step was large enough and f is shrinking. For x² - 2 on
        // [1, 2] the swap above gives b = 1, a = c = 2, then s = -0.5, p = 0.5, q = 1.5, and b
        // moves by 1/3 to 1.333.
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            } else {
                const double qa = fa / fc;
                const double r = fb / fc;
                p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            else
                p = -p;
            // The step must stay within about three quarters of the way to c and be under half of
            // e, the step before last; otherwise bisect.
            if (2.0 * p < 3.0 * xm * q - std::fabs(tol1 * q) && 2.0 * p < std::fabs(e * q)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }

        a = b;
        fa = fb;
        // Moves by at least tol1, towards c, so that the iteration cannot stall on tiny steps.
        if (std::fabs(d) > tol1)
            b += d;
        else
            b += xm > 0.0 ? tol1 : -tol1;
        fb = f(b);
        if (!std::isfinite(fb)) throw std::runtime_error("Function returned non-finite value during iteration.");
        // The new b has the sign of c, so the previous b, now in a, takes over as the opposite
        // end.
        if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
    }
    throw std::runtime_error("brent_root: maximum iterations exceeded");
}
