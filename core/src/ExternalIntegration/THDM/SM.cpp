/*
 * Holds the Standard-Model inputs and derives from them the electroweak couplings, the top width
 * and the running of alpha_s and of the quark masses. Running starts from alpha_s at MZ:
 * find_lambda turns a coupling into a scale parameter, and match_down carries it to the next lower
 * flavour number at the b and c pole masses. run_qmass_MSbar builds on that coupling, and
 * get_qmass_MSbar caches its results for c, b and t. Setters share that cache, so a new value is
 * stored first and clear_lookup then refills the cache from it.
 */
#include "ExternalIntegration/THDM/SM.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "Math/domain/linalg/GslErrorHandler.h"

namespace tolvarin::thdm {

namespace {

using std::numbers::pi;

// Enough halvings of [0.001, 1] to exhaust double precision many times over;
// a target the bracket cannot reach stops here instead of looping forever.
constexpr int kMaxBisectionRounds = 200;
// Each round of set_qmass_msbar shifts the pole mass by the MSbar mismatch,
// which converges in a handful of rounds for any physical mass.
constexpr int kMaxMsbarRounds = 100;

// Three-loop alpha_s(mu) for nf flavours and scale parameter Lambda.
double alphas_3loop(double mu, double Lambda, int nf) {
    const double b0 = SM::QCD_beta(0, nf);
    const double b1 = SM::QCD_beta(1, nf);
    const double b2 = SM::QCD_beta(2, nf);
    // The expansion needs mu above Lambda: below it L is negative, its logarithm is NaN, and the
    // NaN travels on to the caller.
    const double L = std::log(mu * mu / (Lambda * Lambda));
    const double lnL = std::log(L);
    return 4.0 * pi / (b0 * L) *
           (1.0 - 2.0 * b1 / (b0 * b0) * lnL / L +
            4.0 * b1 * b1 / (std::pow(b0, 4) * L * L) *
                ((lnL - 0.5) * (lnL - 0.5) + b2 * b0 / (8.0 * b1 * b1) - 1.25));
}

// Scale parameter Lambda such that alpha_s(mu) = target with nf flavours;
// NaN when the bracket [0.001, 1] does not hold it.
double find_lambda(double mu, double target, int nf, double tolerance) {
    // The negated test also stops a NaN target, which match_down hands over when the scale
    // parameter above the threshold was not found.
    if (!(target > 0.0)) return std::nan("");
    double lo = 0.001;
    double hi = 1.0;
    for (int round = 0; round < kMaxBisectionRounds; ++round) {
        const double a_lo = alphas_3loop(mu, lo, nf);
        const double mid = 0.5 * (lo + hi);
        // The coupling grows with Lambda, so a mid that gives too little becomes the lower end; a
        // mid above mu gives NaN, fails the comparison and pulls hi down. At the default MZ with
        // five flavours the coupling at 0.001 is about 0.066, so a target of 0.05 drives lo up to
        // 1 and ends in NaN.
        if (target < a_lo || alphas_3loop(mu, mid, nf) < target)
            lo = mid;
        else
            hi = mid;
        // a_lo belongs to lo as it was before this round. If mid has just replaced it because its
        // coupling is still below target, the returned value lies even closer than the one tested.
        if (std::fabs(1.0 - a_lo / target) < tolerance) return lo;
    }
    return std::nan("");
}

// alpha_s with nf - 1 flavours at the threshold mu, matched from the nf-flavour
// coupling with scale parameter Lambda.
double match_down(double mu, double Lambda, int nf) {
    const double a_high = alphas_3loop(mu, Lambda, nf);
    const double f = 1.0 + 4.0 / 3.0 * a_high / pi;
    const double r = f * SM::RQ(a_high, nf - 1, 3) / SM::RQ(alphas_3loop(mu / f, Lambda, nf), nf - 1, 3);
    const double ell = std::log(r * r);
    const double x = a_high / pi;
    const double B = 1.0 - x / 6.0 * ell + x * x * (11.0 / 12.0 - 11.0 / 24.0 * ell + ell * ell / 36.0);
    return a_high * B * B;
}

// The allocation is zeroed, so only the diagonal is written; ownership passes through the
// mass-matrix getters to their caller.
gsl_matrix* diagonal_matrix(const double (&d)[3]) {
    gsl_matrix* m = gsl_matrix_calloc(3, 3);
    for (int i = 0; i < 3; ++i) gsl_matrix_set(m, i, i, d[i]);
    return m;
}

}  // namespace

SM::SM() { clear_lookup(); }

double SM::get_v() const { return 1.0 / std::sqrt(std::sqrt(2.0) * GF); }
double SM::get_v2() const { return 1.0 / (std::sqrt(2.0) * GF); }
double SM::get_g() const { return 2.0 * MW / get_v(); }
// On-shell definition: the default masses give sin^2 = 1 - 6459.3/8309.0 = 0.2226, hence about
// 0.472. MW above MZ would give NaN.
double SM::get_sintw() const { return std::sqrt(1.0 - MW * MW / (MZ * MZ)); }
double SM::get_costw() const {
    const double s = get_sintw();
    return std::sqrt(1.0 - s * s);
}
// Follows from GF, MW and MZ alone, so set_alpha does not change it.
double SM::get_e() const { return get_g() * get_sintw(); }
double SM::get_gprime() const { return get_g() * get_sintw() / get_costw(); }

double SM::get_vmass(int v) const {
    if (v == 2) return MZ;
    if (v == 3) return MW;
    return 0.0;
}

double SM::get_gamma_V(int v) const {
    if (v == 2) return gamma_Z;
    if (v == 3) return gamma_W;
    return 0.0;
}

double SM::get_qmass_pole(int q) const {
    if (q < 1 || q > 6) return 0.0;
    // Odd numbers are down-type, even ones up-type: q = 5 reads dmass_pole[2], q = 4 reads
    // umass_pole[1].
    return (q % 2 == 1) ? dmass_pole[(q - 1) / 2] : umass_pole[q / 2 - 1];
}

double SM::get_dmass_pole(int i) const { return (i >= 1 && i <= 3) ? dmass_pole[i - 1] : 0.0; }
double SM::get_umass_pole(int i) const { return (i >= 1 && i <= 3) ? umass_pole[i - 1] : 0.0; }
double SM::get_lmass_pole(int i) const { return (i >= 1 && i <= 3) ? lmass_pole[i - 1] : 0.0; }

double SM::get_qmass_MSbar(int q) const {
    if (q < 1 || q > 6) return 0.0;
    if (q <= 3) return get_qmass_pole(q);
    // A NaN entry, left when the coupling is undefined, fails this test and is computed again on
    // each request.
    if (qmass_msbar[q] >= 0.0) return qmass_msbar[q];
    const double m = get_qmass_pole(q);
    const double mt = get_qmass_pole(6);
    const double mb = get_qmass_pole(5);
    const double as = run_alphas_MSbar(m, mt, mb);
    // One-loop estimate of m(mu = m), then run to mu = m0.
    const double m0 = m / (1.0 + 4.0 / 3.0 * as / pi);
    // For the default b, alpha_s(4.75) is about 0.22 and m0 about 4.34, so this run starts in the
    // five-flavour region and ends in the four-flavour one.
    qmass_msbar[q] = run_qmass_MSbar(m0, m, m0, mt, mb);
    return qmass_msbar[q];
}

double SM::get_dmass_MSbar(int i) const { return (i >= 1 && i <= 3) ? get_qmass_MSbar(2 * i - 1) : 0.0; }
double SM::get_umass_MSbar(int i) const { return (i >= 1 && i <= 3) ? get_qmass_MSbar(2 * i) : 0.0; }

double SM::get_CKM_element(int i, int j) const {
    if (i < 1 || i > 3 || j < 1 || j > 3) return 0.0;
    return CKM[i - 1][j - 1];
}

gsl_matrix* SM::get_CKM_matrix() const {
    gsl_matrix* m = gsl_matrix_alloc(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) gsl_matrix_set(m, i, j, CKM[i][j]);
    return m;
}

gsl_matrix* SM::get_MD() const { return diagonal_matrix(dmass_pole); }
gsl_matrix* SM::get_MU() const { return diagonal_matrix(umass_pole); }
gsl_matrix* SM::get_ML() const { return diagonal_matrix(lmass_pole); }

int SM::get_Nactivef(double Q) const {
    int n = 0;
    for (int q = 1; q <= 6; ++q)
        if (get_qmass_pole(q) < Q) ++n;
    return n;
}

double SM::get_gamma_tWd(int i) const {
    if (i < 1 || i > 3) return 0.0;
    const double mt = get_qmass_pole(6);
    const double x = MW / mt;
    const double y = get_dmass_pole(i) / mt;
    // Phase-space factor of the two-body decay; it presumes a top mass above MW plus the down-type
    // mass.
    const double lambda = (1.0 - (x + y) * (x + y)) * (1.0 - (x - y) * (x - y));
    const double F = (1.0 - x * x) * (1.0 + 2.0 * x * x) - y * y * (2.0 - x * x - y * y);
    const double as = run_alphas_MSbar(mt, mt, get_qmass_pole(5));
    const double Vti = get_CKM_element(3, i);
    return mt * mt * mt * GF / (8.0 * std::sqrt(2.0) * pi) * Vti * Vti * std::sqrt(lambda) * F *
           (1.0 - 4.0 / 3.0 * (as / pi) * (pi * pi / 3.0 - 1.25));
}

double SM::get_gamma_top() const { return get_gamma_tWd(3) + get_gamma_tWd(2) + get_gamma_tWd(1); }

// Normalised for alphas_3loop: nf = 5 gives 7.667, 19.33 and 361.8. RQ uses differently scaled
// coefficients, so the two sets must not be exchanged.
double SM::QCD_beta(int order, int nf) {
    switch (order) {
        case 0: return 11.0 - 2.0 * nf / 3.0;
        case 1: return 51.0 - 19.0 * nf / 3.0;
        case 2: return 2857.0 - 5033.0 * nf / 9.0 + 325.0 * nf * nf / 27.0;
        default: return 0.0;
    }
}

double SM::RQ(double alpha_s, int nf, int loops) {
    const double a = alpha_s / pi;
    double b0 = (11.0 - 2.0 * nf / 3.0) / 4.0;
    double b1 = (102.0 - 38.0 * nf / 3.0) / 16.0;
    double g1 = (202.0 / 3.0 - 20.0 * nf / 9.0) / 16.0;
    double b2 = (2857.0 / 2.0 - 5033.0 * nf / 18.0 + 325.0 * nf * nf / 54.0) / 64.0;
    double g2 = (1249.0 - 146.1837755674074 * nf - 140.0 * nf * nf / 81.0) / 64.0;
    // Zeroing the higher coefficients cuts the series: loops = 1 leaves only a^(1/b0), with
    // exponent 12/23 for five flavours. Callers use ratios of RQ, in which the overall
    // normalisation cancels.
    if (loops <= 2) b2 = g2 = 0.0;
    if (loops <= 1) b1 = g1 = 0.0;
    if (loops <= 0) b0 = 0.0;
    const double D = g1 / b0 - b1 / (b0 * b0);
    return std::pow(a, 1.0 / b0) *
           (1.0 + a * D +
            0.5 * a * a *
                (D * D + g2 / b0 - b1 * g1 / (b0 * b0) - b2 / (b0 * b0) + b1 * b1 / (b0 * b0 * b0)));
}

// A factor of 1 keeps the running mass continuous; run_qmass_MSbar divides by it going up and
// multiplies going down.
double SM::m_threshold(double) { return 1.0; }

double SM::run_alphas_MSbar(double Q, double, double mbottom) const {
    // Searched afresh on each call, so a changed alpha_s or MZ takes effect at once. If it is NaN,
    // the lower-flavour results are NaN too.
    const double Lambda5 = find_lambda(MZ, alpha_s, 5, 1e-6);
    if (Q >= mbottom) return alphas_3loop(Q, Lambda5, 5);
    const double Lambda4 = find_lambda(mbottom, match_down(mbottom, Lambda5, 5), 4, 1e-5);
    const double mc = get_umass_pole(2);
    if (Q > mc) return alphas_3loop(Q, Lambda4, 4);
    const double Lambda3 = find_lambda(mc, match_down(mc, Lambda4, 4), 3, 1e-5);
    return alphas_3loop(Q, Lambda3, 3);
}

double SM::run_qmass_MSbar(double m, double Q_init, double Q_fin, double mtop, double mbottom) const {
    const double mc = get_umass_pole(2);
    auto region = [&](double Q) { return Q < mc ? 3 : Q < mbottom ? 4 : Q < mtop ? 5 : 6; };
    auto threshold = [&](int nf_low) { return nf_low == 3 ? mc : nf_low == 4 ? mbottom : mtop; };
    // Four thresholds at most are crossed with ordered masses; the bound only
    // matters for disordered thresholds, where the mass is returned as it is.
    for (int step = 0; step < 8; ++step) {
        const double as_init = run_alphas_MSbar(Q_init, mtop, mbottom);
        const double as_fin = run_alphas_MSbar(Q_fin, mtop, mbottom);
        if (std::isnan(as_init) || std::isnan(as_fin)) return m;
        const int nf = region(Q_init);
        const int nf_fin = region(Q_fin);
        // At exactly mc, region reports four flavours while run_alphas_MSbar still returns the
        // three-flavour coupling; the second condition finishes with the matching nf = 3.
        if (nf == nf_fin || (nf == 3 && Q_fin == mc))
            return m * RQ(as_fin, nf, 3) / RQ(as_init, nf, 3);
        const bool upwards = nf_fin > nf;
        // threshold takes the flavour number below the boundary: going up from 4 and going down
        // from 5 both give mbottom.
        const double T = upwards ? threshold(nf) : threshold(nf - 1);
        const double as_T = run_alphas_MSbar(T, mtop, mbottom);
        m *= RQ(as_T, nf, 3) / RQ(as_init, nf, 3);
        if (upwards) {
            m /= m_threshold(as_T);
            Q_init = T;
        } else {
            m *= m_threshold(as_T);
            // region counts the threshold itself as the upper side, so the scale must drop just
            // below it; otherwise the next step would meet the same threshold again.
            Q_init = T - 1e-12;
        }
    }
    return m;
}

void SM::set_alpha(double a) {
    if (a < 0) return;
    alpha = a;
    clear_lookup();
}

void SM::set_alpha0(double a) {
    if (a < 0) return;
    alpha0 = a;
    clear_lookup();
}

void SM::set_alpha_s(double a) {
    if (!(a > 0)) return;
    alpha_s = a;
    // The check reads the member, so alpha_s is assigned first, and the value stays in place even
    // when the warning is printed.
    if (std::isnan(run_alphas_MSbar(MZ, get_qmass_pole(6), get_qmass_pole(5))))
        std::fprintf(stderr,
                     "WARNING: alpha_s(MZ) = %g is out of reach of the three-loop running; "
                     "running couplings are not defined\n",
                     a);
    clear_lookup();
}

void SM::set_GF(double g) {
    if (g < 0) return;
    GF = g;
    clear_lookup();
}

void SM::set_MZ(double m) {
    if (m < 0) return;
    MZ = m;
    clear_lookup();
}

void SM::set_MW(double m) {
    if (m < 0) return;
    MW = m;
    clear_lookup();
}

void SM::set_gamma_Z(double w) {
    if (w < 0) return;
    gamma_Z = w;
    clear_lookup();
}

void SM::set_gamma_W(double w) {
    if (w < 0) return;
    gamma_W = w;
    clear_lookup();
}

void SM::set_qmass_pole(int q, double m) {
    if (q < 1 || q > 6 || m < 0) return;
    if (q % 2 == 1)
        dmass_pole[(q - 1) / 2] = m;
    else
        umass_pole[q / 2 - 1] = m;
    clear_lookup();
}

void SM::set_dmass_pole(int i, double m) {
    if (i < 1 || i > 3) return;
    set_qmass_pole(2 * i - 1, m);
}

void SM::set_umass_pole(int i, double m) {
    if (i < 1 || i > 3) return;
    set_qmass_pole(2 * i, m);
}

void SM::set_lmass_pole(int i, double m) {
    if (i < 1 || i > 3 || m < 0) return;
    lmass_pole[i - 1] = m;
    clear_lookup();
}

bool SM::set_qmass_msbar(int q, double m) {
    if (q < 1 || q > 6 || !(m > 0)) return false;
    for (int round = 0; round < kMaxMsbarRounds; ++round) {
        const double mbar = get_qmass_MSbar(q);
        const double pole = get_qmass_pole(q);
        // A NaN mass makes the outer comparison false and the inner one false as well, so the
        // method returns false at once instead of iterating on NaN.
        if (!(std::fabs(m - mbar) / m > 1e-5)) return std::fabs(m - mbar) / m <= 1e-5;
        // If a pole mass of 4.75 gave 4.33 for a target of 4.18, the next try would be 4.60.
        // set_qmass_pole also refreshes the cache, without which the next round would see the old
        // mass. It ignores a negative result, so the rounds then repeat up to the bound.
        set_qmass_pole(q, pole + (m - mbar));
    }
    std::fprintf(stderr, "WARNING: MSbar mass %g of quark %d not reached; pole mass left at %g\n", m, q,
                 get_qmass_pole(q));
    return false;
}

void SM::set_diagonal_CKM() {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) CKM[i][j] = (i == j) ? 1.0 : 0.0;
    clear_lookup();
}

void SM::set_CKM_matrix(const std::array<std::array<double, 3>, 3>& ckm) {
    for (const auto& row : ckm)
        for (const double element : row)
            if (!(element >= 0)) return;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) CKM[i][j] = ckm[i][j];
    clear_lookup();
}

void SM::clear_lookup() {
    for (double& m : qmass_msbar) m = -1.0;
    // Refilling here means later const getters normally just read the cache. The inputs must
    // therefore be final before this call.
    get_qmass_MSbar(4);
    get_qmass_MSbar(5);
    get_qmass_MSbar(6);
}

}  // namespace tolvarin::thdm
