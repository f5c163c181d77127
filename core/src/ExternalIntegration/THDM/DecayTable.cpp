/*
 * Computes partial and total widths, in GeV, of the four Higgs states and the top quark, and
 * prints them as console tables or Les Houches decay blocks. A get_gamma method checks its
 * indices, returns its stored slot if that is not negative, and otherwise takes masses and
 * couplings from the model, computes and stores. Free functions such as htt_fcn1 are GSL
 * integrands which the off-shell methods integrate in one or two dimensions. get_gammatot_h sums
 * the partial widths and the printers divide by that sum. The slots belong to one model, so
 * set_model must reset them.
 */
#include "ExternalIntegration/THDM/DecayTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_sf_dilog.h>

#include "Math/domain/linalg/GslErrorHandler.h"

namespace tolvarin::thdm {

// Entry 0 in these tables is a filler, so the one-based particle indices of the width methods can
// be used directly: hnames[2] is "H ", the state with h = 2.
const char* const hnames[6] = {" ", "h ", "H ", "A ", "H+", "H-"};
const char* const vnames[5] = {" ", "ga", "Z ", "W+", "W-"};
const char* const unames[4] = {" ", "u ", "c ", "t "};
const char* const dnames[4] = {" ", "d ", "s ", "b "};
const char* const lnames[4] = {" ", "e ", "mu", "ta"};
const char* const nnames[4] = {" ", "ve", "vm", "vt"};

// PDG particle codes, in step with the name tables: index 3 gives the W (24) among the vectors and
// the bottom quark (5) among the down types. Antiparticles are made by a minus sign where a line
// is printed.
const int pdg_vector[4] = {0, 22, 23, 24};
const int pdg_higgs[5] = {0, 25, 35, 36, 37};
const int pdg_neutrino[4] = {0, 12, 14, 16};
const int pdg_lepton[4] = {0, 11, 13, 15};
const int pdg_up[4] = {0, 2, 4, 6};
const int pdg_down[4] = {0, 1, 3, 5};

namespace {

using std::numbers::pi;
constexpr double sqrt2 = std::numbers::sqrt2;
// Serves both as workspace size and as the limit on subintervals; GSL requires that the limit does
// not exceed the size.
constexpr size_t kWorkspace = 1000;

enum class Rule { qags, qag61 };

// One adaptive integration with a workspace of its own; the status is
// returned so the caller can print its own warning. GSL's error handler is
// switched off once for the library, so a failing status comes back here.
double integrate(double (*fn)(double, void*), void* params, double a, double b, double rel, Rule rule,
                 int& status) {
    // The double integrals call integrate again from inside their integrand, so a shared workspace
    // would be overwritten while the outer rule still needs it.
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(kWorkspace);
    gsl_function F;
    F.function = fn;
    F.params = params;
    double result = 0.0, error = 0.0;
    // The absolute tolerance is 0 in both calls, so the relative one alone decides when to stop.
    // qags extrapolates and copes with endpoint singularities; the 61-point rule suits the narrow
    // but smooth peaks of the inner integrals.
    if (rule == Rule::qags)
        status = gsl_integration_qags(&F, a, b, 0.0, rel, kWorkspace, w, &result, &error);
    else
        status = gsl_integration_qag(&F, a, b, 0.0, rel, kWorkspace, GSL_INTEG_GAUSS61, w, &result, &error);
    gsl_integration_workspace_free(w);
    return result;
}

// Round-off that keeps the requested tolerance from being reached still leaves a usable estimate,
// so GSL_EROUND counts as success and prints no warning.
bool integration_failed(int status) { return status != GSL_SUCCESS && status != GSL_EROUND; }

bool valid(int x, int lo, int hi) { return x >= lo && x <= hi; }

// Real part of num / den, found by multiplying with the conjugate: 2 over 4 gives 8 / 16 = 0.5.
// den must not be zero, which callers test first.
double real_ratio(DecayTable::complex num, DecayTable::complex den) {
    return (num * std::conj(den)).real() / std::norm(den);
}

}  // namespace

// Takes squared masses and gives the squared momentum factor of a two-body decay, scaled by c
// squared. It is 0 at threshold: a = b = 1, c = 4 gives 0.25 - 0.25. For a = 1, b = 4, c = 25 it
// is 0.64 - 0.0256 = 0.6144.
double L(double a, double b, double c) { return std::pow(1.0 - a / c - b / c, 2) - 4.0 * a * b / (c * c); }

// Equals c times the square root of L(a, b, c), so it is not scaled: for 1, 4 and 25 it gives
// sqrt(384), about 19.6. It is real only if one mass is at least the sum of the other two, or at
// most their difference.
double sqrtlambda(double a, double b, double c) {
    return std::sqrt(a * a + b * b + c * c - 2.0 * (a * b + a * c + b * c));
}

// ------------------------------------------------------------ construction

DecayTable::DecayTable(THDM m) {
    set_model(std::move(m));
    // Set here and not in set_model, so the choice survives a change of model. The flag is read
    // while a width is being computed; widths already stored keep the setting they were made with.
    qcd = true;
}

void DecayTable::set_model(THDM m) {
    model = std::move(m);
    sm = model.get_SM();
    // -1 marks a slot as not yet computed. A width is never negative but may well be 0 for a
    // closed channel, so the getters test for slot >= 0 and do not recompute closed channels.
    auto clear1 = [](double (&a)[5]) { std::fill(std::begin(a), std::end(a), -1.0); };
    auto clear3 = [](double (&a)[5][5][5]) {
        for (auto& x : a)
            for (auto& y : x) std::fill(std::begin(y), std::end(y), -1.0);
    };
    clear1(gammatot_h);
    clear3(gamma_uhd);
    clear3(gamma_uhu);
    clear3(gamma_hdd);
    clear3(gamma_huu);
    clear3(gamma_hdu);
    clear3(gamma_hll);
    clear3(gamma_hln);
    clear1(gamma_hgg);
    clear1(gamma_hgaga);
    clear1(gamma_hZga);
    // gamma_hvv has two indices, Higgs and vector boson, so neither helper fits it.
    for (auto& x : gamma_hvv) std::fill(std::begin(x), std::end(x), -1.0);
    clear3(gamma_hvh);
    clear3(gamma_hhh);
}

double DecayTable::br(double width, double total) {
    // Written as a negated comparison so that a NaN total gives 0 as well as a zero or negative
    // one.
    if (!(total > 0)) return 0.0;
    const double r = width / total;
    // Ratios below 1e-12 become exactly 0, which both line printers then leave out.
    return r < 1e-12 ? 0.0 : r;
}

double DecayTable::alphas(double Q) const {
    // Two numberings meet here: the qmass getters take PDG codes, 6 for top and 5 for bottom,
    // while the umass and dmass getters take a generation from 1 to 3. The pole masses are passed
    // as the flavour thresholds of the running.
    return sm.run_alphas_MSbar(Q, sm.get_qmass_pole(6), sm.get_qmass_pole(5));
}

double DecayTable::run_mass(double mbar, double Q0, double Q) const {
    return sm.run_qmass_MSbar(mbar, Q0, Q, sm.get_qmass_pole(6), sm.get_qmass_pole(5));
}

// Running mass at M; the strange mass is quoted at 2 GeV. A non-positive
// MSbar mass is passed on unchanged.
double DecayTable::down_running_mass(int i, double M) const {
    const double mbar = sm.get_dmass_MSbar(i);
    if (!(mbar > 0)) return mbar;
    return run_mass(mbar, i == 2 ? 2.0 : mbar, M);
}

double DecayTable::up_running_mass(int i, double M) const {
    const double mbar = sm.get_umass_MSbar(i);
    // A massless quark has no scale from which to start the running, hence the early return.
    // Unlike the strange quark, the up types start at their own mass in every generation.
    if (!(mbar > 0)) return mbar;
    return run_mass(mbar, mbar, M);
}

// ------------------------------------------------------------- kinematics

double DecayTable::PS2(double M, double m1, double m2) {
    // This is the decay momentum divided by M squared. For M = 10 and m1 = m2 = 3 the root is 80,
    // the momentum 80 / 20 = 4 and the result 0.04. The root is real only for M >= m1 + m2, so
    // callers rule out closed channels first.
    return std::sqrt((M * M - (m1 + m2) * (m1 + m2)) * (M * M - (m1 - m2) * (m1 - m2))) / (2.0 * M) / (M * M);
}

double DecayTable::interp(double x, double y_on, double y_run, double p) {
    // x = 1 returns y_on and x = 0 returns y_run. With p = 0.5, x = 0.25 gives w = 0.5, the plain
    // mean; a larger p moves the result to y_run sooner.
    const double w = std::pow(x, p);
    return w * y_on + (1.0 - w) * y_run;
}

// ---------------------------------------------------------- fermion pairs

double DecayTable::hff_onshell(double M, double m1, double m1run, double m2, double m2run, complex cs, complex cp,
                               int Nc, int h, bool skip_log) {
    if (m1 + m2 > M) return 0.0;
    // Scalar and pseudoscalar couplings differ in their threshold factor. For M = 10 and two
    // masses of 3, |cs|^2 is weighted by 100 - 36 = 64 and |cp|^2 by 100 - 0 = 100, so the scalar
    // part dies off faster near threshold.
    const double gamma0 = Nc / (4.0 * pi) *
                          ((M * M - (m1 + m2) * (m1 + m2)) * std::norm(cs) +
                           (M * M - (m1 - m2) * (m1 - m2)) * std::norm(cp)) *
                          PS2(M, m1, m2);
    // Leptons come in with Nc = 1 and leave here, so the running masses passed for them play no
    // part.
    if (!(Nc == 3 && qcd)) return gamma0;
    const double a = alphas(M) / pi;
    // The charged Higgs gets the first-order factor alone: at alpha_s = 0.1, a is about 0.032 and
    // the factor about 1.18. This must come before the range test below, which would return it
    // uncorrected.
    if (h == 4) return gamma0 * std::max(1.0 + 5.67 * a, 0.0);
    if (h < 1 || h > 3) return gamma0;

    // Top-loop corrections to the light-quark width at O(alpha_s^2).
    complex gt_s, gt_p;
    model.get_coupling_huu(h, 3, 3, gt_s, gt_p);
    const double mtbar_msbar = sm.get_umass_MSbar(3);
    const double mtbar = run_mass(mtbar_msbar, mtbar_msbar, M);
    const double mt = sm.get_qmass_pole(6);
    const int Nf = sm.get_Nactivef(M);
    double K = 1.0 + 5.67 * a + (35.94 - 1.36 * Nf) * a * a;
    // A running mass of zero would put log(0) into the terms below. skip_log is for the top pair
    // itself, whose caller passes the top mass as the light mass.
    const bool log_term = m1run > 0 && m2run > 0 && !skip_log;
    if (h <= 2 && std::abs(cs) > 0 && m1run - m2run < 1e-12) {
        // The coupling of the decaying pair is in the denominator, which is why the condition
        // above demands a nonzero cs; the pseudoscalar branch does the same with cp.
        const double ratio = real_ratio(gt_s, cs);
        K += a * a * (m1run / mtbar) * ratio * (1.57 - 2.0 / 3.0 * std::log(M * M / (mt * mt)));
        if (log_term)
            K += a * a / 9.0 * std::pow(std::log(std::pow(m1run / M, 2)), 2) * (std::sqrt(m1run * m2run) / mtbar) *
                 ratio;
    }
    if (h == 3 && std::abs(cp) > 0 && m1run - m2run < 1e-12) {
        const double ratio = real_ratio(gt_p, cp);
        K += a * a * (std::sqrt(m1run * m2run) / mtbar) * ratio * (3.83 - std::log(M * M / (mt * mt)));
        if (log_term) K += a * a / 6.0 * std::pow(std::log(std::pow(m1run / M, 2)), 2) * (m1run / mtbar) * ratio;
    }
    // Without the floor, a large negative correction would give a negative width, which the
    // caller's cache would also take for a slot not yet computed.
    return gamma0 * std::max(K, 0.0);
}

double DecayTable::get_gamma_hdd(int h, int i, int j) {
    // The index test must stand before the slot is bound, since the arrays have five entries per
    // dimension. A bad index returns 0 and stores nothing.
    if (!valid(h, 1, 3) || !valid(i, 1, 3) || !valid(j, 1, 3)) return 0.0;
    double& slot = gamma_hdd[h][i][j];
    if (slot >= 0) return slot;
    const double M = model.get_hmass(h);
    const double mi = sm.get_dmass_pole(i), mj = sm.get_dmass_pole(j);
    if (mi + mj > M) return slot = 0.0;
    complex cs, cp;
    model.get_coupling_hdd(h, i, j, cs, cp);
    // Pole masses fix the phase space. The running masses at M enter hff_onshell through its
    // top-loop terms and nowhere else.
    return slot = hff_onshell(M, mi, down_running_mass(i, M), mj, down_running_mass(j, M), cs, cp, 3, h, false);
}

double DecayTable::get_gamma_hll(int h, int i, int j) {
    if (!valid(h, 1, 3) || !valid(i, 1, 3) || !valid(j, 1, 3)) return 0.0;
    double& slot = gamma_hll[h][i][j];
    if (slot >= 0) return slot;
    const double M = model.get_hmass(h);
    const double mi = sm.get_lmass_pole(i), mj = sm.get_lmass_pole(j);
    if (mi + mj > M) return slot = 0.0;
    complex cs, cp;
    model.get_coupling_hll(h, i, j, cs, cp);
    // Nc = 1 switches the QCD factors off, so the pole masses can stand in for running ones.
    return slot = hff_onshell(M, mi, mi, mj, mj, cs, cp, 1, h, false);
}

double DecayTable::get_gamma_hln(int h, int l, int n) {
    if (!valid(h, 1, 4) || !valid(l, 1, 3) || !valid(n, 1, 3)) return 0.0;
    double& slot = gamma_hln[h][l][n];
    if (slot >= 0) return slot;
    const double M = model.get_hmass(h);
    const double ml = sm.get_lmass_pole(l);
    // The neutrino is taken as massless, so the charged lepton alone decides whether the channel
    // is open.
    if (ml > M) return slot = 0.0;
    complex cs, cp;
    model.get_coupling_hln(h, l, n, cs, cp);
    return slot = hff_onshell(M, ml, ml, 0.0, 0.0, cs, cp, 1, h, false);
}

double DecayTable::get_gamma_huu(int h, int i, int j) {
    if (!valid(h, 1, 3) || !valid(i, 1, 3) || !valid(j, 1, 3)) return 0.0;
    double& slot = gamma_huu[h][i][j];
    if (slot >= 0) return slot;
    const double M = model.get_hmass(h);
    const double mi = sm.get_umass_pole(i), mj = sm.get_umass_pole(j);
    complex cs, cp;
    model.get_coupling_huu(h, i, j, cs, cp);
    if (i != 3 || j != 3) {
        // Pairs with at most one top get no off-shell treatment: at threshold and below the width
        // is 0.
        if (!(mi + mj < M)) return slot = 0.0;
        return slot = hff_onshell(M, mi, up_running_mass(i, M), mj, up_running_mass(j, M), cs, cp, 3, h, false);
    }

    // h -> t tbar: off-shell below threshold, a log-log cubic across it, and
    // above it a blend of the massive and running-mass results.
    const double mt = mi;
    const double S = 2.0 * mt;
    const double Gt = sm.get_gamma_top();
    // A virtual top needs room for a bottom quark and a W beside the real top, plus 10 GeV. With
    // masses of 5, 173 and 80 GeV, widths below M = 268 GeV are set to 0 without integrating.
    if (M < sm.get_qmass_pole(5) + mt + sm.get_MW() + 10.0) return slot = 0.0;
    if (S - 3.0 * Gt > M) return slot = htt_offshell(M, mt, mt, 3, h);
    if (S + 3.0 * Gt > M) {
        // Two points come from each side of the window, so the cubic follows both neighbouring
        // formulas. With mt = 173 and Gt = 1.5 the window runs from 341.5 to 350.5 GeV, and the
        // points are 340, 341.5, 350.5 and 352.
        const double xs[4] = {S - 4.0 * Gt, S - 3.0 * Gt, S + 3.0 * Gt, S + 4.0 * Gt};
        const double ys[4] = {htt_offshell(xs[0], mt, mt, 3, h), htt_offshell(xs[1], mt, mt, 3, h),
                              htt_onshell(xs[2], mt, mt, 3, h), htt_onshell(xs[3], mt, mt, 3, h)};
        return slot = cubic(M, xs, ys);
    }
    const double mtbar = sm.get_qmass_MSbar(6);
    const double mbbar = sm.get_qmass_MSbar(5);
    const double mtbar2 = sm.run_qmass_MSbar(mtbar, mtbar, M, mtbar, mbbar);
    // The weight is the square root of 2 mt / M. Just above the window the massive result
    // dominates; at M = 8 mt both count half, and far above the running-mass form takes over. The
    // last argument drops the light-quark log term, which has no meaning for the top.
    return slot = interp(2.0 * mt / M, htt_onshell(M, mt, mt, 3, h),
                         hff_onshell(M, mtbar2, mtbar2, mtbar2, mtbar2, cs, cp, 3, h, true), 0.5);
}

double DecayTable::htt_onshell(double M, double m1, double m2, int Nc, int h) {
    complex cs, cp;
    model.get_coupling_huu(h, 3, 3, cs, cp);
    const double mt = sm.get_qmass_pole(6);
    const double mtbar_msbar = sm.get_qmass_MSbar(6);
    // Replaces the running top mass contained in the couplings by the pole mass, which the
    // correction below is built on. Leaving this out would mix two mass schemes in one width.
    const double scale = mt / run_mass(mtbar_msbar, mtbar_msbar, M);
    cs *= scale;
    cp *= scale;
    const double gamma0 = Nc / (4.0 * pi) *
                          ((M * M - (m1 + m2) * (m1 + m2)) * std::norm(cs) +
                           (M * M - (m1 - m2) * (m1 - m2)) * std::norm(cp)) *
                          PS2(M, m1, m2);
    if (!(Nc == 3 && qcd && h != 4)) return gamma0;
    // b is the top velocity, worked out from m1 alone, so both masses must be equal. The terms
    // below divide by powers of b, so M has to be above 2 m1; callers start three top widths
    // higher. For M = 500 and m1 = 173, b is about 0.72 and x about 0.16.
    const double b = std::sqrt(1.0 - 4.0 * (m1 / M) * (m1 / M));
    const double Lb = std::log((1.0 + b) / (1.0 - b));
    const double x = (1.0 - b) / (1.0 + b);
    const double A = (1.0 + b * b) * (4.0 * gsl_sf_dilog(x) + 2.0 * gsl_sf_dilog(-x) -
                                      3.0 * Lb * std::log(2.0 / (1.0 + b)) - 2.0 * Lb * std::log(b)) -
                     3.0 * b * std::log(4.0 / (1.0 - b * b)) - 4.0 * b * std::log(b);
    double delta = 0.0;
    // The CP-even states share one velocity function and the CP-odd state has another, because
    // their threshold behaviour differs.
    if (h == 1 || h == 2)
        delta = A / b + (3.0 + 34.0 * b * b - 13.0 * std::pow(b, 4)) / (16.0 * std::pow(b, 3)) * Lb +
                3.0 * (7.0 * b * b - 1.0) / (8.0 * b * b);
    else if (h == 3)
        delta = A / b + (19.0 + 2.0 * b * b + 3.0 * std::pow(b, 4)) / (16.0 * b) * Lb + 3.0 * (7.0 - b * b) / 8.0;
    return gamma0 * (1.0 + 4.0 / 3.0 * alphas(M) / pi * delta);
}

double htt_fcn2(double x2, void* params) {
    const auto* p = static_cast<const htt_params*>(params);
    // x1 and x2 are twice the energies of the real top and of the bottom quark, divided by M. x1
    // is fixed by the outer integral in htt_fcn1.
    const double x1 = p->x1;
    const double kt = std::pow(p->mt / p->M, 2), kb = std::pow(p->mb / p->M, 2), kW = std::pow(p->MW / p->M, 2);
    const double gt = p->Gamma_t / p->M;
    // Cuts off energies below the rest masses. It must precede the angle test, whose square roots
    // would otherwise get negative arguments.
    if (2.0 * p->mt / p->M > x1 || 2.0 * p->mb / p->M > x2 || x1 + x2 > 2.0) return 0.0;
    // Energies outside the Dalitz region would need an angle with a cosine beyond 1. The integrand
    // is 0 there, so the plain rectangular limits of the integrals can be used.
    if (std::fabs(x1 * x2 + 2.0 * (1.0 - x1 - x2 + kt + kb - kW)) -
            std::sqrt(x1 * x1 - 4.0 * kt) * std::sqrt(x2 * x2 - 4.0 * kb) >
        0)
        return 0.0;
    const double r = 1.0 - x1, y = 1.0 - x2;
    double N = 0.0;
    if (p->h == 1 || p->h == 2)
        N = 2.0 * kW * (r * y - kW - 2.0 * kt * r + 4.0 * kt * kW) + r * r * (x1 + x2 - 1.0 + kW - 5.0 * kt) -
            kt * r * y + kt * (1.0 - 4.0 * kt) * (2.0 * r + kW + kt);
    else if (p->h == 3)
        N = r * r * (x1 + x2 - 1.0 + kW - kt) + 2.0 * kW * (r * y - kW) - kt * (r * y - 2.0 * r - kW - kt);
    // r is the distance of the virtual top from its mass shell in units of M squared; the width
    // term keeps the denominator above 0 when r reaches 0.
    return N / (r * r + kt * gt * gt);
}

double htt_fcn1(double x1, void* params) {
    // Works on a copy, because GSL passes the same parameter block on each call and x1 must change
    // from call to call.
    htt_params p = *static_cast<const htt_params*>(params);
    p.x1 = x1;
    int status;
    // The inner tolerance is ten times tighter than the outer one of 1e-3, so that inner error
    // does not look like structure to the outer rule. A failed status prints a warning but the
    // estimate is still used.
    const double result = integrate(htt_fcn2, &p, 0.0, 2.0 - x1, 1e-4, Rule::qag61, status);
    if (integration_failed(status))
        std::printf("GSL integration warning in H/A -> tt (offshell). Please check the result., %d\n", status);
    return result;
}

double DecayTable::htt_offshell(double M, double m1, double, int Nc, int h) {
    complex cs, cp;
    model.get_coupling_huu(h, 3, 3, cs, cp);
    const double mtbar_msbar = sm.get_qmass_MSbar(6);
    const double scale = sm.get_qmass_pole(6) / run_mass(mtbar_msbar, mtbar_msbar, M);
    cs *= scale;
    cp *= scale;
    htt_params p{M, sm.get_MW(), sm.get_qmass_pole(5), m1, 0.0, sm.get_gamma_top(), h};
    int status;
    // The lower limit is the rest energy of the real top, matching the cut in htt_fcn2: for M =
    // 300 and m1 = 173 the range is 1.153 to 2.
    const double I = integrate(htt_fcn1, &p, 2.0 * m1 / M, 2.0, 1e-3, Rule::qags, status);
    if (integration_failed(status))
        std::printf("GSL integration warning in H%1d -> tt (offshell). Please check result.\n", h);
    return Nc * M * M * M * (std::norm(cs) + std::norm(cp)) * I / (64.0 * pi * pi * pi * sm.get_v2());
}

double DecayTable::get_gamma_hdu(int h, int d, int u) {
    if (h != 4 || !valid(d, 1, 3) || !valid(u, 1, 3)) return 0.0;
    double& slot = gamma_hdu[h][d][u];
    if (slot >= 0) return slot;
    const double M = model.get_hmass(4);
    const double md = sm.get_dmass_pole(d), mu = sm.get_umass_pole(u);
    const double mdbar = down_running_mass(d, M), mubar = up_running_mass(u, M);
    complex cs, cp;
    model.get_coupling_hdu(4, d, u, cs, cp);
    // No mass test is needed for u and c, since hff_onshell returns 0 by itself when the pair is
    // too heavy.
    if (u != 3) return slot = hff_onshell(M, md, mdbar, mu, mubar, cs, cp, 3, 4, false);

    // H+ -> t dbar, with the same threshold treatment as h -> t tbar.
    const double S = md + mu;
    const double Gt = sm.get_gamma_top();
    // The 10 GeV margin also keeps the range of s in htb_offshell, from (md + mb) squared to (M -
    // MW) squared, from being empty.
    if (M < sm.get_qmass_pole(5) + md + sm.get_MW() + 10.0) return slot = 0.0;
    if (S > M) return slot = htb_offshell(M, md, mdbar, mu, mubar, cs, cp, 3);
    if (S + Gt > M) {
        // This window is narrower than the one for a top pair and starts at the threshold. For S =
        // 178 and Gt = 1.5 it covers 178 to 179.5, with points at 176.5, 178, 179.5 and 181.
        const double xs[4] = {S - Gt, S, S + Gt, S + 2.0 * Gt};
        const double ys[4] = {htb_offshell(xs[0], md, mdbar, mu, mubar, cs, cp, 3),
                              htb_offshell(xs[1], md, mdbar, mu, mubar, cs, cp, 3),
                              hpff_onshell(xs[2], md, mdbar, mu, mubar, cs, cp, 3, 4),
                              hpff_onshell(xs[3], md, mdbar, mu, mubar, cs, cp, 3, 4)};
        return slot = cubic(M, xs, ys);
    }
    // The weight falls with the square of S / M, so at twice the threshold mass the massive result
    // counts for a quarter.
    return slot = interp(S / M, hpff_onshell(M, md, mdbar, mu, mubar, cs, cp, 3, 4),
                         hff_onshell(M, md, mdbar, mu, mubar, cs, cp, 3, 4, false), 2.0);
}

double DecayTable::hpff_onshell(double M, double m1, double m1run, double m2, double m2run, complex cs, complex cp,
                                int Nc, int) {
    // A and B are the two chiral combinations. A2 is rescaled from running to pole mass with m1
    // and B2 with m2, while w, a product of both, takes one factor of each.
    const complex A = cs + cp, B = cs - cp;
    double w = (A * B).real();
    double A2 = std::norm(A), B2 = std::norm(B);
    // A massless quark has a running mass of 0. Its factor is skipped to avoid dividing by zero,
    // and its QCD term below stays 0 for the same reason.
    if (m1run > 0) {
        A2 *= std::pow(m1 / m1run, 2);
        if (m2run > 0) w *= m1 * m2 / (m1run * m2run);
    }
    if (m2run > 0) B2 *= std::pow(m2 / m2run, 2);
    const double mu1 = std::pow(m1 / M, 2), mu2 = std::pow(m2 / M, 2);
    const double kappa = std::sqrt(L(m1 * m1, m2 * m2, M * M));
    double Dp1 = 0.0, Dp2 = 0.0, Dm = 0.0;
    if (Nc == 3 && qcd) {
        const double x1 = 2.0 * mu1 / (1.0 - mu1 - mu2 + kappa);
        const double x2 = 2.0 * mu2 / (1.0 - mu1 - mu2 + kappa);
        // DHp is not symmetric in the two quarks, so the second call swaps both pairs of
        // arguments. DHm gives the same value either way round, so one call is enough.
        if (m1 > 0) Dp1 = DHp(mu1, mu2, x1, x2, kappa);
        if (m2 > 0) Dp2 = DHp(mu2, mu1, x2, x1, kappa);
        if (std::sqrt(mu1 * mu2) > 0) Dm = DHm(mu2, mu1, x2, x1, kappa);
    }
    const double c = 4.0 / 3.0 * alphas(M) / pi;
    return Nc * M * kappa / (16.0 * pi) *
           ((1.0 - mu1 - mu2) * ((1.0 + c * Dp1) * A2 + (1.0 + c * Dp2) * B2) +
            4.0 * std::sqrt(mu1 * mu2) * (1.0 + c * Dm) * w);
}

double DecayTable::BHp(double a, double b, double x, double y, double k) {
    // x and y have to lie strictly between 0 and 1, or a logarithm diverges; DHp and DHm see to
    // the lower end. Swapping (a, x) with (b, y) leaves the value as it is.
    return (1.0 - a - b) / k *
               (4.0 * gsl_sf_dilog(x * y) - 2.0 * gsl_sf_dilog(-x) - 2.0 * gsl_sf_dilog(-y) +
                2.0 * std::log(x * y) * std::log(1.0 - x * y) - std::log(x) * std::log(1.0 + x) -
                std::log(y) * std::log(1.0 + y)) -
           4.0 * (std::log(1.0 - x * y) + x * y / (1.0 - x * y) * std::log(x * y)) +
           (a + k - b) / k * (std::log(1.0 + x) - x / (1.0 + x) * std::log(x)) +
           (b + k - a) / k * (std::log(1.0 + y) - y / (1.0 + y) * std::log(y));
}

double DecayTable::DHp(double a, double b, double x, double y, double k) {
    // The floors keep log(a / b) and log(x * y) finite when the other quark is massless. They
    // change the arguments alone: k was computed by the caller from the true masses.
    a = std::max(a, 1e-12);
    b = std::max(b, 1e-12);
    x = std::max(x, 1e-12);
    y = std::max(y, 1e-12);
    return BHp(a, b, x, y, k) + ((1.5 - a - b) * k * k + 5.0 * a * b) / ((1.0 - a - b) * 2.0 * k) * std::log(x * y) +
           (3.0 - 2.0 * a + 2.0 * b) / 4.0 * std::log(a / b) + 9.0 / 4.0;
}

double DecayTable::DHm(double a, double b, double x, double y, double k) {
    // Needs the same floors as DHp, since BHp takes the logarithms of x and y here too.
    a = std::max(a, 1e-12);
    b = std::max(b, 1e-12);
    x = std::max(x, 1e-12);
    y = std::max(y, 1e-12);
    return BHp(a, b, x, y, k) + (2.0 * (1.0 - a - b) + k * k) / (2.0 * k) * std::log(x * y) +
           (b - a) / 2.0 * std::log(a / b) + 3.0;
}

double htb_fcn2(double t, void* params) {
    const auto* p = static_cast<const htb_params*>(params);
    const double M2 = p->M * p->M, mb2 = p->mb * p->mb, md2 = p->md * p->md, MW2 = p->MW * p->MW;
    const double mu2 = p->mu * p->mu;
    // s is the squared mass of the two final quarks and t that of the virtual top. The denominator
    // is a resonance at t = mu2, and Gamma_t keeps it finite there.
    const double s = p->s;
    const double A = (M2 + mb2 - s - t) / 2.0;
    const double B = (t - MW2 - md2) / 2.0;
    const double C = (s - md2 - mb2) / 2.0;
    const double gR = p->gR, gL = p->gL;
    return ((2.0 * md2 * B * (MW2 + B) + MW2 * md2 * (mb2 + B)) * (2.0 * gL * gL * (A + C) + 2.0 * mu2 * gR * gL) +
            (gR * gR * mu2 * mu2 - gL * gL * md2 * t) * (2.0 * A * B + MW2 * C)) /
           ((t - mu2) * (t - mu2) + mu2 * p->Gamma_t * p->Gamma_t);
}

double htb_fcn1(double s, void* params) {
    htb_params p = *static_cast<const htb_params*>(params);
    p.s = s;
    const double M2 = p.M * p.M, MW2 = p.MW * p.MW;
    const double l1 = sqrtlambda(M2, s, MW2);
    const double l2 = sqrtlambda(s, p.mb * p.mb, p.md * p.md);
    // For fixed s the roots add for the lower limit of t and subtract for the upper. At either end
    // of the s range one root is 0, so the t interval shrinks to a point. s is at least mb
    // squared, so the division is defined.
    const double t_minus = ((M2 - MW2) * (M2 - MW2) - (l1 + l2) * (l1 + l2)) / (4.0 * s);
    const double t_plus = ((M2 - MW2) * (M2 - MW2) - (l1 - l2) * (l1 - l2)) / (4.0 * s);
    int status;
    const double result = integrate(htb_fcn2, &p, t_minus, t_plus, 1e-4, Rule::qag61, status);
    if (integration_failed(status)) std::puts("GSL integration warning in H+ -> tb (off-shell). Please check the result.");
    return result;
}

double DecayTable::htb_offshell(double M, double m1, double m1run, double m2, double m2run, complex cs, complex cp,
                                int) {
    const double v = sm.get_v();
    const double MW = sm.get_MW();
    // This is the bottom quark from the virtual top, whatever the generation of the quark with
    // mass m1.
    const double mb = sm.get_dmass_pole(3);
    // Re(i z) = -Im z.
    const double gR = v * -(cp - cs).imag() / (sqrt2 * m2run);
    // Dividing by the running mass leaves a coupling without dimension. A massless down quark has
    // no such coupling, so gL is 0 and the division is avoided.
    const double gL = m1run > 0 ? v * -(cs + cp).imag() / (sqrt2 * m1run) : 0.0;
    htb_params p{M, MW, mb, m2, 0.0, sm.get_gamma_top(), m1, gR, gL};
    int status;
    const double I = integrate(htb_fcn1, &p, (m1 + mb) * (m1 + mb), (M - MW) * (M - MW), 1e-3, Rule::qags, status);
    if (integration_failed(status)) std::puts("GSL integration warning in H+ -> tb (offshell). Please check the result.");
    const double GF = sm.get_GF();
    return 3.0 * GF * GF * I / (16.0 * std::pow(pi * M, 3));
}

// ------------------------------------------------------------------- top

double DecayTable::get_gamma_uhd(int u, int h, int d) {
    if (!valid(u, 1, 3) || h != 4 || !valid(d, 1, 3)) return 0.0;
    double& slot = gamma_uhd[u][h][d];
    if (slot >= 0) return slot;
    const double mu = sm.get_umass_pole(u);
    const double mH = model.get_hmass(4);
    if (sm.get_dmass_pole(d) + mH > mu) return slot = 0.0;
    complex cs, cp;
    model.get_coupling_hdu(4, d, u, cs, cp);
    // The down-type mass counts in the threshold test but not here. With mu = 173 and mH = 100, x
    // is about 0.67 and the width scales with x squared, about 0.44.
    const double x = 1.0 - mH * mH / (mu * mu);
    slot = mu * x * x * (std::norm(cs) + std::norm(cp)) / (16.0 * pi);
    if (qcd) {
        // The coupling is taken at the top pole mass even for u below 3. slot is a reference, so
        // the factor is applied to the stored width itself.
        const double a = alphas(sm.get_qmass_pole(6)) / pi;
        const double lx = std::log(x);
        slot *= 1.0 + a * (7.0 - 8.0 * pi * pi / 9.0 - 2.0 * lx + 2.0 * x + x * x * (2.0 / 3.0 * lx + 4.0 / 9.0));
    }
    return slot;
}

double DecayTable::get_gamma_uhu(int u, int h, int u2) {
    if (u != 3 || !valid(h, 1, 3) || !valid(u2, 1, 2)) return 0.0;
    double& slot = gamma_uhu[u][h][u2];
    if (slot >= 0) return slot;
    const double mt = sm.get_umass_pole(3);
    const double mh = model.get_hmass(h);
    const double mq = sm.get_umass_pole(u2);
    if (mh + mq > mt) return slot = 0.0;
    complex cs, cp;
    model.get_coupling_huu(h, 3, u2, cs, cp);
    const double rh = mh / mt, rq = mq / mt;
    const double kin = std::sqrt(1.0 - (rh + rq) * (rh + rq)) * std::sqrt(1.0 - (rh - rq) * (rh - rq));
    // The pseudoscalar state uses cp and the mass factor with 1 - rq, while the CP-even states use
    // cs and 1 + rq. The difference matters little here, since rq is small for u and c quarks.
    if (h == 3) return slot = mt * std::norm(cp) / (16.0 * pi) * ((1.0 - rq) * (1.0 - rq) - rh * rh) * kin;
    return slot = mt * std::norm(cs) / (16.0 * pi) * ((1.0 + rq) * (1.0 + rq) - rh * rh) * kin;
}

double DecayTable::get_gammatot_top() {
    // The W channels come in as one Standard Model width; the charged and neutral Higgs channels
    // are added to it.
    double total = sm.get_gamma_top();
    for (int d = 1; d <= 3; ++d) total += get_gamma_uhd(3, 4, d);
    for (int h = 1; h <= 3; ++h)
        for (int u2 = 1; u2 <= 2; ++u2) total += get_gamma_uhu(3, h, u2);
    return total;
}

// ---------------------------------------------------------------- totals

double DecayTable::get_gammatot_h(int h) {
    if (!valid(h, 1, 4)) return 0.0;
    if (gammatot_h[h] >= 0) return gammatot_h[h];
    double total = 0.0;
    // One loop serves neutral and charged states, because getters with the wrong h return 0:
    // get_gamma_hdu does so for h below 4, get_gamma_hdd and get_gamma_huu for h = 4.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            total += get_gamma_hdd(h, i, j) + get_gamma_huu(h, i, j) + get_gamma_hdu(h, i, j) +
                     get_gamma_hll(h, i, j) + get_gamma_hln(h, i, j);
    // V = 1 is the photon pair, so get_gamma_hgaga must not be added a second time.
    for (int V = 1; V <= 3; ++V) total += get_gamma_hvv(h, V);
    total += get_gamma_hZga(h);
    total += get_gamma_hgg(h);
    for (int V = 1; V <= 3; ++V)
        for (int m = 1; m <= 4; ++m) total += get_gamma_hvh(h, V, m);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) total += get_gamma_hhh(h, i, j);
    return gammatot_h[h] = total;
}

// ------------------------------------------------------------- listings

void DecayTable::print_decay(const char* parent, const char* d1, const char* d2, double width, double br) const {
    // The top tables pass plain quotients that have not gone through br(), so tiny ratios must be
    // filtered here as well.
    if (br > 1e-12) std::printf("%2s -> %2s %2s %12.3e   %12.3e\n", parent, d1, d2, width, br);
}

void DecayTable::print_decay_LesHouches(FILE* f, double br, int id1, int id2) const {
    // The fixed 2 is the number of daughters that a Les Houches decay line states before their
    // codes.
    if (f != nullptr && br > 0) std::fprintf(f, "     % 16.8e     %1i     %3i   %3i\n", br, 2, id1, id2);
}

void DecayTable::print_width(int h) {
    if (!valid(h, 0, 5)) return;  // outside the name table
    std::printf(" Total width for %s: %10.3e GeV\n", hnames[h], get_gammatot_h(h));
}

void DecayTable::print_decays(FILE* f, int h, bool full, bool leshouches) {
    // A null file is an error in Les Houches mode alone, since console output never touches f.
    if (!valid(h, 1, 4) || (leshouches && f == nullptr)) return;
    // Asking for the total first fills the partial-width slots, so the channel printers below
    // mostly read stored values.
    const double G = get_gammatot_h(h);
    if (leshouches) {
        static const char* const headers[5] = {
            "", "DECAY  25   % 16.8e   # h1 decays, lightest CP-even Higgs\n",
            "DECAY  35   % 16.8e   # h2 decays, heaviest CP-even Higgs\n", "DECAY  36   % 16.8e   # h3 decays, CP-odd Higgs\n",
            "DECAY  37   % 16.8e   # Charged Higgs decays\n"};
        // The header is itself the format string, with one conversion for G. The range test on h
        // keeps the empty entry 0 from being chosen.
        std::fprintf(f, headers[h], G);
        std::fprintf(f, "#            BR          NDA    ID1   ID2\n");
    } else {
        std::printf("\nDecay table for %s\n", hnames[h]);
        std::printf("Total width:%12.3e GeV      BR\n", G);
    }
    if (!full) return;
    if (h <= 3)
        print_neutral_channels(f, h, G, leshouches);
    else
        print_charged_channels(f, G, leshouches);
    if (!leshouches) std::printf("---------------------------------------\n");
}

void DecayTable::print_neutral_channels(FILE* f, int h, double G, bool leshouches) {
    const char* parent = hnames[h];
    // Both output styles go through this one lambda, so the channels and their order stay the same
    // on the console and in the file.
    auto line = [&](double width, int id1, int id2, const char* d1, const char* d2) {
        const double b = br(width, G);
        if (leshouches)
            print_decay_LesHouches(f, b, id1, id2);
        else
            print_decay(parent, d1, d2, width, b);
    };
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // The second fermion is the antiparticle, hence the minus sign on its code. The loops
            // also cover pairs of unequal generation, such as 3, -5 for s with an anti-b.
            line(get_gamma_hdd(h, i, j), pdg_down[i], -pdg_down[j], dnames[i], dnames[j]);
            line(get_gamma_huu(h, i, j), pdg_up[i], -pdg_up[j], unames[i], unames[j]);
        }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) line(get_gamma_hll(h, i, j), pdg_lepton[i], -pdg_lepton[j], lnames[i], lnames[j]);
    line(get_gamma_hvv(h, 1), 22, 22, "ga", "ga");
    line(get_gamma_hvv(h, 2), 23, 23, "Z ", "Z ");
    line(get_gamma_hvv(h, 3), 24, -24, "W+", "W-");
    line(get_gamma_hZga(h), 23, 22, "Z ", "ga");
    line(get_gamma_hgg(h), 21, 21, "g ", "g ");
    for (int l = 1; l <= 3; ++l) line(get_gamma_hhh(h, l, l), pdg_higgs[l], pdg_higgs[l], hnames[l], hnames[l]);
    line(get_gamma_hhh(h, 4, 4), 37, -37, "H+", "H-");
    // m stops at 3 because the charged partner is listed separately below.
    for (int V = 1; V <= 3; ++V)
        for (int m = 1; m <= 3; ++m) line(get_gamma_hvh(h, V, m), pdg_vector[V], pdg_higgs[m], vnames[V], hnames[m]);
    // The stored h -> W H+ width holds both charge states; each line gets half.
    const double half = 0.5 * get_gamma_hvh(h, 3, 4);
    line(half, 24, -37, "W+", "H-");
    line(half, 37, -24, "H+", "W-");
}

void DecayTable::print_charged_channels(FILE* f, double G, bool leshouches) {
    auto line = [&](double width, int id1, int id2, const char* d1, const char* d2) {
        const double b = br(width, G);
        if (leshouches)
            print_decay_LesHouches(f, b, id1, id2);
        else
            print_decay("H+", d1, d2, width, b);
    };
    // The getter takes the down index first, while the line shows the up type first: u = 3, d = 3
    // prints 6 and -5.
    for (int u = 1; u <= 3; ++u)
        for (int d = 1; d <= 3; ++d) line(get_gamma_hdu(4, d, u), pdg_up[u], -pdg_down[d], unames[u], dnames[d]);
    // The PDG code 11 stands for the electron, so the charged lepton from an H+ needs the minus
    // sign and its neutrino does not.
    for (int l = 1; l <= 3; ++l)
        for (int n = 1; n <= 3; ++n) line(get_gamma_hln(4, l, n), -pdg_lepton[l], pdg_neutrino[n], lnames[l], nnames[n]);
    for (int m = 1; m <= 4; ++m) line(get_gamma_hvh(4, 2, m), 23, pdg_higgs[m], "Z ", hnames[m]);
    for (int m = 1; m <= 4; ++m) line(get_gamma_hvh(4, 3, m), 24, pdg_higgs[m], "W+", hnames[m]);
}

void DecayTable::print_top_decays() {
    const double Gt = get_gammatot_top();
    std::printf("\nDecay table for %s\n", "t ");
    std::printf("Total width:%12.3e GeV      BR\n", Gt);
    for (int j = 1; j <= 3; ++j) {
        const double w = sm.get_gamma_tWd(j);
        // The quotient is taken directly, as the total already contains the nonzero Standard Model
        // top width.
        print_decay("t ", "W+", dnames[j], w, w / Gt);
    }
    for (int d = 1; d <= 3; ++d) {
        const double w = get_gamma_uhd(3, 4, d);
        print_decay("t ", "H+", dnames[d], w, w / Gt);
    }
    for (int h = 1; h <= 3; ++h)
        for (int u = 1; u <= 2; ++u) {
            const double w = get_gamma_uhu(3, h, u);
            print_decay("t ", hnames[h], unames[u], w, w / Gt);
        }
    std::printf("---------------------------------------\n");
}

void DecayTable::print_top_decays_LesHouches(FILE* f, bool full) {
    // Returns before any width is computed. The header line with the total is written even when
    // the channel list is not wanted.
    if (f == nullptr) return;
    const double Gt = get_gammatot_top();
    std::fprintf(f, "DECAY  6   % 16.8e   # top decays\n", Gt);
    if (!full) return;
    std::fprintf(f, "#            BR          NDA    ID1   ID2\n");
    for (int j = 1; j <= 3; ++j) print_decay_LesHouches(f, sm.get_gamma_tWd(j) / Gt, 24, pdg_down[j]);
    for (int d = 1; d <= 3; ++d) print_decay_LesHouches(f, get_gamma_uhd(3, 4, d) / Gt, 37, pdg_down[d]);
    for (int h = 1; h <= 3; ++h)
        for (int u = 1; u <= 2; ++u) print_decay_LesHouches(f, get_gamma_uhu(3, h, u) / Gt, pdg_higgs[h], pdg_up[u]);
}

// ------------------------------------------------- gauge bosons and Higgs pairs

namespace {

// Two Z bosons are identical and count half; W+ and W- are distinct. The 0 for other values lets
// hvv_all stop early.
double statistical_factor_vv(int V) { return V == 2 ? 0.5 : V == 3 ? 1.0 : 0.0; }

}  // namespace

double DecayTable::get_gamma_hvv(int h, int V) {
    if (!valid(h, 1, 3) || !valid(V, 1, 3)) return 0.0;
    // The photon pair has a cache of its own, so gamma_hvv[h][1] is never filled.
    if (V == 1) return get_gamma_hgaga(h);
    double& slot = gamma_hvv[h][V];
    if (slot >= 0) return slot;
    // hvv_all lets both bosons go off shell, so it holds below, at and above threshold and no case
    // distinction by mass is needed.
    return slot = hvv_all(h, V, model.get_hmass(h));
}

double hvv_fcn2(double x2, void* params) {
    const auto* p = static_cast<const hvv_params*>(params);
    const double x1 = p->x1;
    // x1 and x2 are the squared boson masses over M squared. Once the two masses add up to M the
    // channel is closed; this test also keeps lam from going negative under the root.
    if (std::sqrt(x1) + std::sqrt(x2) >= 1.0) return 0.0;
    const double lam = 1.0 + x1 * x1 + x2 * x2 - 2.0 * x1 - 2.0 * x2 - 2.0 * x1 * x2;
    const double M2 = p->M * p->M;
    const double mG = p->mV * p->Gamma_V;
    const double mV2 = p->mV * p->mV;
    // A Breit-Wigner peak in the squared mass, normalised to unit area. The factor M2 * M2 in the
    // return value converts the two steps in x back to squared masses.
    auto bw = [&](double x) {
        const double d = x * M2 - mV2;
        return (mG / pi) / (d * d + mG * mG);
    };
    return (lam + 12.0 * x1 * x2) * std::sqrt(lam) * bw(x1) * bw(x2) * M2 * M2;
}

double hvv_fcn1(double x1, void* params) {
    hvv_params p = *static_cast<const hvv_params*>(params);
    p.x1 = x1;
    int status;
    // The second boson can take at most what the first leaves: for x1 = 0.25 the first has mass M
    // / 2, so x2 ends at 0.25 too.
    const double r = integrate(hvv_fcn2, &p, 0.0, std::pow(1.0 - std::sqrt(x1), 2), 1e-6, Rule::qags, status);
    if (integration_failed(status)) std::puts("GSL integration warning in H -> VV (off-shell). Please check result.");
    return r;
}

double DecayTable::hvv_all(int h, int V, double M) {
    const double SV = statistical_factor_vv(V);
    if (SV == 0.0) return 0.0;
    const double mV = sm.get_vmass(V);
    hvv_params p{M, 0.0, mV, sm.get_gamma_V(V)};
    int status;
    const double I = integrate(hvv_fcn1, &p, 0.0, 1.0, 1e-5, Rule::qags, status);
    if (integration_failed(status))
        std::printf("GSL integration warning in H%1d -> VV (off-shell). Please check the result.\n", h);
    complex c;
    model.get_coupling_vvh(V, V, h, c);
    return SV * std::norm(c) * M * M * M / (64.0 * pi * std::pow(mV, 4)) * I;
}

double DecayTable::hvv_onshell(int h, int V, double M) {
    const double mV = sm.get_vmass(V);
    if (2.0 * mV > M || (V != 2 && V != 3)) return 0.0;
    complex c;
    model.get_coupling_vvh(V, V, h, c);
    // x is the squared ratio of Higgs to boson mass, and F sums over the boson polarisations. For
    // M = 4 mV, x is 16 and F = 4 * (64 - 16 + 3) = 204, mostly from longitudinal bosons.
    const double x = M * M / (mV * mV);
    const double F = mV > 0 ? 4.0 * (x * x / 4.0 - x + 3.0) : 16.0;
    return statistical_factor_vv(V) * std::norm(c) * F / (32.0 * pi) * PS2(M, mV, mV);
}

double hvv_fcn(double x, void* params) {
    const auto* p = static_cast<const hvv_offshell_params*>(params);
    const double k = std::pow(p->mV / p->M, 2);
    const double g = k * std::pow(p->Gamma_V / p->M, 2);
    const double s = std::sqrt(g);
    const double y = x * x - x + k;
    const double P = y * y + g * (1.0 - x) * (1.0 - x);
    // The second integration has been done analytically, which gives the log and arctangent terms.
    // x must stay below 1, where the log diverges, and the width must be positive because s is a
    // divisor.
    return -0.5 * (x - 1.0 + 2.0 * k) * std::log((k * k + g) * (1.0 - x) * (1.0 - x) / P) -
           (y - 2.0 * k * k) / s * (std::atan(k / s) + std::atan(y / ((x - 1.0) * s)));
}

double DecayTable::hvv_offshell(int h, int V, double M) {
    const double mV = sm.get_vmass(V);
    hvv_offshell_params p{M, mV, mV, sm.get_gamma_V(V)};
    int status;
    // The upper limit stays below 1 by mV squared over M squared, clear of the singular point in
    // hvv_fcn. M must be larger than mV for the range to exist.
    const double I = integrate(hvv_fcn, &p, 0.0, 1.0 - mV * mV / (M * M), 1e-5, Rule::qags, status);
    if (integration_failed(status))
        std::printf("GSL integration warning in H%1d -> VV (off-shell). Please check result.\n", h);
    complex c;
    model.get_coupling_vvh(V, V, h, c);
    const double sw2 = std::pow(sm.get_sintw(), 2);
    double delta = 0.0;
    // Sums the fermion channels open to the virtual boson. For sw2 = 0.23 the Z gets 0.583 - 0.256
    // + 0.078 = 0.406, against 1 for the W.
    if (V == 2) delta = 7.0 / 12.0 - 10.0 / 9.0 * sw2 + 40.0 / 27.0 * sw2 * sw2;
    if (V == 3) delta = 1.0;
    return 9.0 * delta * sm.get_GF() * M * std::norm(c) * I / (64.0 * sqrt2 * pi * pi * pi);
}

double hvh_fcn(double x, void* params) {
    const auto* p = static_cast<const hvh_params*>(params);
    const double k = std::pow(p->mV / p->Mh, 2);
    const double g = k * std::pow(p->Gamma_V / p->Mh, 2);
    // Same form as hvv_fcn, with the mass of the daughter Higgs added through mu. The integration
    // ends at 1 - mu, so x = 1 is not reached for a massive daughter.
    const double mu = std::pow(p->Mm / p->Mh, 2);
    const double s = std::sqrt(g);
    const double y = x * x - (1.0 + k - mu) * x + k;
    const double Q = y * y + g * (1.0 - x) * (1.0 - x);
    return 0.5 * (1.0 - x) * std::log((k * k + g) * (1.0 - x) * (1.0 - x) / Q) -
           y / s * (std::atan(k / s) + std::atan(y / ((x - 1.0) * s)));
}

double DecayTable::get_gamma_hvh(int h, int V, int m) {
    if (!valid(h, 1, 4) || !valid(m, 1, 4) || !valid(V, 1, 3) || h == m) return 0.0;
    // Charge conservation: a charged Higgs becomes neutral by giving off a W, and by the next line
    // a neutral one needs a W to become charged.
    if (h == 4 && V != 3) return 0.0;
    if (h != 4 && m == 4 && V != 3) return 0.0;
    if (h != 4 && m != 4 && V != 2 && V != 3) return 0.0;
    double& slot = gamma_hvh[h][V][m];
    if (slot >= 0) return slot;
    const double Mh = model.get_hmass(h), Mm = model.get_hmass(m);
    const double mV = sm.get_vmass(V), GV = sm.get_gamma_V(V);
    // Stores 0 first, so each early return below leaves a closed channel marked as computed.
    slot = 0.0;
    if (Mm >= Mh) return slot;
    // With mV = 80, GV = 2 and Mm = 125 the on-shell formula holds above 215 GeV, the width is 0
    // up to 129 GeV, and the integral covers the range between.
    if (Mh > mV + Mm + 5.0 * GV) return slot = hvh_onshell(h, V, m, Mh);
    if (Mh <= Mm + 2.0 * GV) return slot;

    // Below the two-body threshold the vector boson decays off shell.
    hvh_params p{Mh, Mm, mV, GV};
    int status;
    const double I = integrate(hvh_fcn, &p, 0.0, 1.0 - Mm * Mm / (Mh * Mh), 1e-5, Rule::qags, status);
    if (integration_failed(status))
        std::printf("GSL integration warning in H%1d -> VH%1d (off-shell). Please check result.\n", h, m);
    complex c;
    model.get_coupling_vhh(V, h, m, c);
    const double cw = sm.get_costw(), GF = sm.get_GF(), MW = sm.get_MW();
    const double base = 3.0 * GF * MW * MW / (16.0 * sqrt2 * pi * pi * pi) * std::norm(c) * Mh * I;
    if (V == 2) {
        const double sw2 = std::pow(sm.get_sintw(), 2);
        const double deltaZ = 7.0 / 12.0 - 10.0 / 9.0 * sw2 + 40.0 / 27.0 * sw2 * sw2;
        slot = 3.0 * deltaZ / (cw * cw) * base;
    } else {
        slot = 3.0 * base;
        if (m == 4) slot *= 2.0;  // h -> W+ H- and h -> W- H+
    }
    // From threshold to five boson widths above it both descriptions apply, and the larger is kept
    // so that the width does not fall below the two-body value.
    if (Mh > mV + Mm) slot = std::max(slot, hvh_onshell(h, V, m, Mh));
    return slot;
}

double DecayTable::hvh_onshell(int h, int V, int m, double M) {
    const double mV = sm.get_vmass(V);
    const double Mm = model.get_hmass(m);
    // The photon has to leave here, because its zero mass would be a divisor in the last factor.
    if (mV + Mm > M || V == 1) return 0.0;
    complex c;
    model.get_coupling_vhh(V, h, m, c);
    const double k = (V == 3 && m == 4) ? 2.0 : 1.0;
    return k * std::norm(c) * mV * mV / (16.0 * pi * M) * std::sqrt(L(Mm * Mm, mV * mV, M * M)) *
           L(Mm * Mm, M * M, mV * mV);
}

double DecayTable::get_gamma_hhh(int h, int i, int j) {
    if (!valid(h, 1, 4) || !valid(i, 1, 4) || !valid(j, 1, 4)) return 0.0;
    double& slot = gamma_hhh[h][i][j];
    if (slot >= 0) return slot;
    const double M = model.get_hmass(h), mi = model.get_hmass(i), mj = model.get_hmass(j);
    complex c;
    model.get_coupling_hhh(h, i, j, c);
    slot = 0.0;
    if (M > mi + mj) {
        // Two equal neutral states are identical particles and count half. i = j = 4 means H+ with
        // H-, which are distinct and keep the full factor.
        const double S = (i == j && i != 4) ? 0.5 : 1.0;
        slot = S * std::norm(c) / (8.0 * pi) * PS2(M, mi, mj);
    }
    return slot;
}

// ---------------------------------------------------------- loop-induced

DecayTable::complex DecayTable::ftau(double t) {
    // Two zero masses can turn the ratio into NaN; such a loop contributes nothing.
    if (std::isnan(t)) return 0.0;
    // The loop particle is too heavy to be produced, so the result is real: t = 0.25 gives (pi /
    // 6)^2, about 0.274. Above 1 an imaginary part appears for real pair production. Both branches
    // give pi^2 / 4 at t = 1.
    if (t <= 1) return std::pow(std::asin(std::sqrt(t)), 2);
    const double Lt = std::log((std::sqrt(t) + std::sqrt(t - 1.0)) / (std::sqrt(t) - std::sqrt(t - 1.0)));
    return complex((pi * pi - Lt * Lt) / 4.0, pi * Lt / 2.0);
}

DecayTable::complex DecayTable::gtau(double t) {
    if (std::isnan(t)) return 0.0;
    // Companion of ftau with the same split; here both branches meet at 0 for t = 1.
    if (t <= 1) return std::sqrt(1.0 / t - 1.0) * std::asin(std::sqrt(t));
    const double Lt = std::log((std::sqrt(t) + std::sqrt(t - 1.0)) / (std::sqrt(t) - std::sqrt(t - 1.0)));
    return std::sqrt(1.0 - 1.0 / t) * complex(Lt / 2.0, -pi / 2.0);
}

// Loop functions for scalar and pseudoscalar fermion couplings, a charged scalar and a W. For a
// very heavy loop particle, t near 0, they tend to 2/3, 1, 1/3 and 7, which makes a handy check. t
// = 0 itself divides by zero.
DecayTable::complex DecayTable::F_sf(double t) { return (1.0 / t) * (1.0 + (1.0 - 1.0 / t) * ftau(t)); }
DecayTable::complex DecayTable::F_pf(double t) { return (1.0 / t) * ftau(t); }
DecayTable::complex DecayTable::F_0(double t) { return (1.0 / t) * ((1.0 / t) * ftau(t) - 1.0); }
DecayTable::complex DecayTable::F_1(double t) { return 2.0 + 3.0 / t + (3.0 / t) * (2.0 - 1.0 / t) * ftau(t); }

DecayTable::complex DecayTable::I_1(double a, double b) {
    // a and b must differ, although the limit a = b is finite. They are 4 m^2 / M^2 and 4 m^2 /
    // MZ^2, so they coincide just when M equals MZ. ftau and gtau expect the inverse ratios.
    return a * b / (2.0 * (a - b)) + a * a * b * b / (2.0 * (a - b) * (a - b)) * (ftau(1.0 / a) - ftau(1.0 / b)) +
           a * a * b / ((a - b) * (a - b)) * (gtau(1.0 / a) - gtau(1.0 / b));
}

DecayTable::complex DecayTable::I_2(double a, double b) {
    return -a * b / (2.0 * (a - b)) * (ftau(1.0 / a) - ftau(1.0 / b));
}

DecayTable::complex DecayTable::FF_s(double a, double b) { return I_1(a, b) - I_2(a, b); }
DecayTable::complex DecayTable::FF_p(double a, double b) { return I_2(a, b); }
DecayTable::complex DecayTable::FHp(double a, double b) { return I_1(a, b); }

DecayTable::complex DecayTable::FW(double a, double b) const {
    const double sw = sm.get_sintw(), cw = sm.get_costw();
    const double t2 = sw * sw / (cw * cw);
    return cw * (4.0 * (3.0 - t2) * I_2(a, b) + ((1.0 + 2.0 / a) * t2 - (5.0 + 2.0 / a)) * I_1(a, b));
}

double DecayTable::get_gamma_hgg(int h) {
    // With qcd off, the 0 is returned but not stored.
    if (!qcd || !valid(h, 1, 3)) return 0.0;
    if (gamma_hgg[h] >= 0) return gamma_hgg[h];
    return gamma_hgg[h] = hgg(h);
}

double DecayTable::get_gamma_hgaga(int h) {
    if (!qcd || !valid(h, 1, 3)) return 0.0;
    if (gamma_hgaga[h] >= 0) return gamma_hgaga[h];
    return gamma_hgaga[h] = hgaga(h);
}

double DecayTable::get_gamma_hZga(int h) {
    if (!valid(h, 1, 3)) return 0.0;
    if (gamma_hZga[h] >= 0) return gamma_hZga[h];
    return gamma_hZga[h] = hZga(h);
}

std::vector<DecayTable::QuarkLoop> DecayTable::quark_loops(int h) const {
    std::vector<QuarkLoop> loops;
    for (bool up : {false, true})
        for (int i = 1; i <= 3; ++i) {
            QuarkLoop q{up, i, up ? sm.get_umass_MSbar(i) : sm.get_dmass_MSbar(i),
                        up ? sm.get_umass_pole(i) : sm.get_dmass_pole(i), 0.0, 0.0};
            // Massless quarks are left out, since the callers divide by a running mass started
            // from mbar. What remains has the down types first, with diagonal couplings at index
            // (i, i).
            if (!(q.mbar > 0)) continue;
            if (up)
                model.get_coupling_huu(h, i, i, q.cs, q.cp);
            else
                model.get_coupling_hdd(h, i, i, q.cs, q.cp);
            loops.push_back(q);
        }
    return loops;
}

double DecayTable::hgg(int h) {
    const double M = model.get_hmass(h);
    const double v = sm.get_v(), v2 = sm.get_v2();
    const double mtbar = sm.get_qmass_MSbar(6);
    complex S = 0.0, P = 0.0;
    for (const QuarkLoop& q : quark_loops(h)) {
        const double t = M * M / (4.0 * q.pole * q.pole);
        const double mrun = run_mass(q.mbar, q.mbar, M);
        // The couplings grow with the running mass, so dividing it out and multiplying by v leaves
        // pure numbers. The loop function itself uses the pole mass through t.
        S += F_sf(t) * q.cs * v / mrun;
        P += F_pf(t) * q.cp * v / mrun;
    }
    const double as = alphas(M);
    const double a = as / pi;
    const int Nf = sm.get_Nactivef(M);
    const double Ltop = std::log(mtbar * mtbar / (M * M));
    double KS = 1.0, KP = 1.0;
    if (qcd) {
        // These corrections are large. With Nf = 5 the first-order coefficient is 23.75 - 5.83 =
        // 17.92, so a = 0.035 alone adds about 63 percent. Ltop vanishes when M equals the MSbar
        // top mass.
        KS = 1.0 + (95.0 / 4.0 - 7.0 / 6.0 * Nf) * a + (156.808 - 5.708 * Ltop) * a * a;
        KP = 1.0 + (97.0 / 4.0 - 7.0 / 6.0 * Nf) * a + (171.544 - 5.0 * Ltop) * a * a;
    }
    return as * as * M * M * M / (32.0 * pi * pi * pi * v2) * (std::norm(S) * KS + std::norm(P) * KP);
}

double DecayTable::hgaga(int h) {
    const double alpha0 = sm.get_alpha0();
    const double v = sm.get_v(), v2 = sm.get_v2();
    const double MW = sm.get_MW();
    const double M = model.get_hmass(h);
    const double MHp = model.get_hmass(4);
    complex S = 0.0, P = 0.0;
    for (const QuarkLoop& q : quark_loops(h)) {
        const double charge_factor = q.up_type ? 8.0 / 3.0 : 2.0 / 3.0;  // 2 Nc Q^2
        // The loop mass is the pole mass scaled by mbar(M/2)/mbar(m_pole).
        const double m_eff = q.pole * run_mass(q.mbar, q.mbar, M / 2.0) / run_mass(q.mbar, q.mbar, q.pole);
        const double t = M * M / (4.0 * m_eff * m_eff);
        const double mrun = run_mass(q.mbar, q.mbar, M);
        complex scalar = charge_factor * F_sf(t) * q.cs * v / mrun;
        // Of the quark loops, the scalar top amplitude alone gets this first-order QCD factor; it
        // acts on the amplitude, before squaring.
        if (q.up_type && q.generation == 3 && qcd) scalar *= 1.0 - alphas(M) / pi;
        S += scalar;
        P += charge_factor * F_pf(t) * q.cp * v / mrun;
    }
    for (int i = 1; i <= 3; ++i) {
        const double ml = sm.get_lmass_pole(i);
        if (!(ml > 0)) continue;
        complex cs, cp;
        model.get_coupling_hll(h, i, i, cs, cp);
        const double t = M * M / (4.0 * ml * ml);
        // The factor 2 is again 2 Nc Q^2, now with one colour and unit charge. Leptons do not run,
        // so the same mass serves in t and in the coupling.
        S += 2.0 * F_sf(t) * cs * v / ml;
        P += 2.0 * F_pf(t) * cp * v / ml;
    }
    complex gW, gH;
    model.get_coupling_vvh(3, 3, h, gW);
    model.get_coupling_hhh(h, 4, 4, gH);
    // The W loop enters with its coupling divided by 2 MW^2, and the charged Higgs loop below with
    // 2 MHp^2, so that both match the fermion sums in S.
    const complex AW = F_1(M * M / (4.0 * MW * MW)) * gW * v / (2.0 * MW * MW);
    const complex AH = F_0(M * M / (4.0 * MHp * MHp)) * (gH / v) * v2 / (2.0 * MHp * MHp);
    // Amplitudes of scalar type are added before squaring and so interfere with each other; the
    // pseudoscalar sum P is squared on its own.
    return alpha0 * alpha0 * M * M * M / (256.0 * pi * pi * pi * v2) * (std::norm(S + AH + AW) + std::norm(P));
}

double DecayTable::hZga(int h) {
    const double alpha0 = sm.get_alpha0();
    const double GF = sm.get_GF();
    const double v = sm.get_v(), v2 = sm.get_v2();
    const double MW = sm.get_MW(), MZ = sm.get_MZ();
    const double sw = sm.get_sintw(), cw = sm.get_costw();
    const double sw2 = sw * sw;
    const double M = model.get_hmass(h);
    const double MHp = model.get_hmass(4);
    if (MZ > M) return 0.0;
    complex S = 0.0, P = 0.0;
    auto add = [&](double m, double g, double n, complex cs, complex cp) {
        // These ratios are the inverse of the t used in hgg and hgaga: a heavy loop particle gives
        // a large value. I_1 and I_2 invert them again for ftau and gtau.
        const double t = 4.0 * m * m / (M * M);
        const double l = 4.0 * m * m / (MZ * MZ);
        S += FF_s(t, l) * g * cs * v / n;
        P += FF_p(t, l) * g * cp * v / n;
    };
    for (const QuarkLoop& q : quark_loops(h)) {
        // g is 2 Nc |Q| (1/2 - 2 |Q| sw2) / cw, the photon charge times the vector coupling to the
        // Z. For up types that is 4 * (1/2 - 4/3 sw2), the 2 - 16/3 sw2 written here; leptons get
        // 1 - 4 sw2 below.
        const double g = q.up_type ? (2.0 - 16.0 / 3.0 * sw2) / cw : (1.0 - 4.0 / 3.0 * sw2) / cw;
        add(q.pole, g, run_mass(q.mbar, q.mbar, M), q.cs, q.cp);
    }
    for (int i = 1; i <= 3; ++i) {
        const double m = sm.get_lmass_pole(i);
        if (!(m > 0)) continue;
        complex cs, cp;
        model.get_coupling_hll(h, i, i, cs, cp);
        add(m, (1.0 - 4.0 * sw2) / cw, m, cs, cp);
    }
    complex gW, gH;
    model.get_coupling_vvh(3, 3, h, gW);
    model.get_coupling_hhh(h, 4, 4, gH);
    const complex AW = FW(4.0 * MW * MW / (M * M), 4.0 * MW * MW / (MZ * MZ)) * gW * v / (2.0 * MW * MW);
    const complex AH = FHp(4.0 * MHp * MHp / (M * M), 4.0 * MHp * MHp / (MZ * MZ)) * gH * (2.0 * cw - 1.0 / cw) / v *
                       v2 / (2.0 * MHp * MHp);
    // The cube is phase space: it falls to 0 as M comes down to MZ, where the early return takes
    // over. The boson loops carry the opposite sign to the fermion sum.
    return GF * GF * alpha0 * MW * MW * M * M * M * std::pow(1.0 - MZ * MZ / (M * M), 3) / (64.0 * std::pow(pi, 4)) *
           (std::norm(S - AW - AH) + std::norm(P));
}

// ------------------------------------------------- integrands kept for use elsewhere

double Lint_s(double x, void* params) {
    // params points to a single double r in this and the following integrands, not to a struct.
    // For r > 0 the denominator is positive on the whole range 0 to 1.
    const double r = *static_cast<const double*>(params);
    return (2.0 - x) * x * x / ((1.0 - x) * r + x * x);
}

double Lint_p(double x, void* params) {
    const double r = *static_cast<const double*>(params);
    return -x * x * x / ((1.0 - x) * r + x * x);
}

double Lint_c(double x, void* params) {
    const double r = *static_cast<const double*>(params);
    // The denominator vanishes at x = 1 - r, which falls inside the range 0 to 1 when r is between
    // 0 and 1.
    return -x * (1.0 - x) / (x + r - 1.0);
}

double fint(double x, void* params) {
    const double r = *static_cast<const double*>(params);
    // At x (1 - x) = r numerator and denominator vanish together and the limit is (1 - 2 r) / r,
    // but evaluating exactly there gives NaN. As x (1 - x) is at most 1/4, this cannot occur for r
    // above 1/4. r must be positive for the logarithm.
    return (1.0 - 2.0 * x * (1.0 - x)) / (x * (1.0 - x) - r) * std::log(x * (1.0 - x) / r);
}

double gint(double x, void* params) {
    const double r = *static_cast<const double*>(params);
    // The same kernel as in fint without its polynomial factor; at x (1 - x) = r the limit is 1 /
    // r.
    return 1.0 / (x * (1.0 - x) - r) * std::log(x * (1.0 - x) / r);
}

}  // namespace tolvarin::thdm
