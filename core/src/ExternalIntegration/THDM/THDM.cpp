/*
 * Holds the state of a two-Higgs-doublet model and computes masses, couplings and consistency
 * checks from it. Whatever basis a setter takes, it ends in the same stored set: seven quartic
 * couplings, beta, m22_2 and sin(beta-alpha); the getters turn that set back into the basis asked
 * for. The fermion couplings come from kappa matrices, copied from the Standard-Model masses, and
 * rho matrices, set by Yukawa type or by hand. The order of calls matters: first set_SM, then a
 * parameter setter, then the Yukawa setter, because the later steps read v^2, the masses and beta
 * as they stand at that moment.
 */
#include "ExternalIntegration/THDM/THDM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numbers>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_eigen.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_min.h>

#include "ExternalIntegration/THDM/SlhaCardReader.h"
#include "ExternalIntegration/THDM/SlhaMassWriter.h"
#include "BuildInfo.h"
#include "Math/domain/linalg/GslErrorHandler.h"

namespace tolvarin::thdm {

namespace {

using std::numbers::pi;
constexpr double inv_sqrt2 = 0.7071067811865475;
// Below this |X| and |Y| the CP-even mixing angle is undetermined.
constexpr double kTooClose = 1.4901161193847656e-8;  // 2^-26
const THDM::complex I(0.0, 1.0);

// The matrix starts with zeros, so Yukawa couplings read as zero until a setter fills them. The
// deleter pairs the GSL allocation with its own free function.
THDM::MatrixPtr new_matrix() { return THDM::MatrixPtr(gsl_matrix_calloc(3, 3), gsl_matrix_free); }

// sqrt(x) for x > 0, -sqrt(-x) otherwise: a negative squared mass shows as a
// negative mass.
double ssqrt(double x) { return x > 0 ? std::sqrt(x) : -std::sqrt(-x); }

// Computes kappa = sqrt(2) M / v, so a mass of 173 with v = 246 gives 0.9946. Takes ownership of
// the mass matrix and frees it, so callers must pass one that nobody else holds.
void set_kappa_from(gsl_matrix* kappa, gsl_matrix* masses, double v2) {
    gsl_matrix_memcpy(kappa, masses);
    gsl_matrix_scale(kappa, std::sqrt(2.0 / v2));
    gsl_matrix_free(masses);
}

// The diagonal comes first in the argument list, then the 12, 13 and 23 elements. Each of these is
// also written to its mirrored place, so rho is symmetric.
void set_rho(gsl_matrix* rho, double r11, double r22, double r33, double r12, double r13, double r23) {
    const double values[3][3] = {{r11, r12, r13}, {r12, r22, r23}, {r13, r23, r33}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) gsl_matrix_set(rho, i, j, values[i][j]);
}

void diagonal(const gsl_matrix* m, double& a, double& b, double& c) {
    a = gsl_matrix_get(m, 0, 0);
    b = gsl_matrix_get(m, 1, 1);
    c = gsl_matrix_get(m, 2, 2);
}

// Largest-magnitude eigenvalue of a symmetric matrix merged into u.
void update_largest_eigenvalue(gsl_matrix* m, double& u) {
    const size_t n = m->size1;
    gsl_vector* eval = gsl_vector_alloc(n);
    gsl_eigen_symm_workspace* w = gsl_eigen_symm_alloc(n);
    // GSL overwrites the matrix while it diagonalises, so callers hand in a copy they no longer
    // need.
    gsl_eigen_symm(m, eval, w);
    for (size_t i = 0; i < n; ++i) {
        const double e = gsl_vector_get(eval, i);
        // Compared by magnitude but kept with its sign: an earlier u of -5 survives an eigenvalue
        // of 3 and is replaced by one of 6. Calling this for several matrices in turn gives the
        // extreme over all of them.
        if (std::fabs(e) > std::fabs(u)) u = e;
    }
    gsl_eigen_symm_free(w);
    gsl_vector_free(eval);
}

}  // namespace

// Zero counts as positive, so set_param_hybrid turns cos(beta-alpha) = 0 into sin(beta-alpha) = +1
// and not into 0. NaN gives 0.
int sign(double x) {
    if (std::isnan(x)) return 0;
    return x >= 0 ? 1 : -1;
}

// Lagrange interpolation through four points in the logarithms of both axes. A pure power law is
// therefore reproduced up to rounding: the points 1, 2, 4, 8 with their squares give 9 at x = 3.
// The four xs must be positive and distinct and the ys positive, or a logarithm or a division
// below breaks down.
double cubic(double x, const double* xs, const double* ys) {
    if (x < 0) return 0.0;
    const double X = std::log(x);
    double a[4], b[4];
    for (int n = 0; n < 4; ++n) {
        a[n] = std::log(xs[n]);
        b[n] = std::log(ys[n]);
    }
    double sum = 0.0;
    for (int n = 0; n < 4; ++n) {
        double basis = 1.0;
        for (int m = 0; m < 4; ++m)
            if (m != n) basis *= (X - a[m]) / (a[n] - a[m]);
        sum += b[n] * basis;
    }
    return std::exp(sum);
}

void print_gsl_matrix(const gsl_matrix* m, int rows, int columns) {
    std::printf("\n");
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) std::printf("%16.8g", gsl_matrix_get(m, i, j));
        std::printf("\n");
    }
}

// The quartic potential along a direction theta between the two doublets, in the signature that
// gsl_function asks for. It equals lambda_1/2 at theta = 0 and lambda_2/2 at pi/2. Reversing the
// signs of lambda_6 and lambda_7 has the same effect as reversing theta, which check_stability
// makes use of.
double stability_fcn(double theta, void* params) {
    const auto* p = static_cast<const stability_params*>(params);
    const double* l = p->lambda;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    return 0.5 * l[0] * std::pow(c, 4) + 0.5 * l[1] * std::pow(s, 4) + (l[2] + l[3] + l[4]) * c * c * s * s +
           2.0 * s * c * (l[5] * c * c + l[6] * s * s);
}

// Takes the interval and a starting guess in p and leaves the minimum found in p.x and p.f. True
// means a converged minimum inside the interval. When the guess is refused, p keeps the values the
// caller put there.
bool stability_minimum(stability_params& p) {
    gsl_function F;
    F.function = &stability_fcn;
    F.params = &p;
    // Brent needs a guess below both ends; checked here rather than through
    // GSL's error handler.
    const double f_x = stability_fcn(p.x, &p);
    // Written as a negated conjunction so that a NaN in any of the comparisons is refused as well.
    if (!(p.lower < p.x && p.x < p.upper && f_x < stability_fcn(p.lower, &p) && f_x < stability_fcn(p.upper, &p)))
        return false;
    gsl_min_fminimizer* s = gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent);
    bool converged = false;
    if (gsl_min_fminimizer_set(s, &F, p.x, p.lower, p.upper) == GSL_SUCCESS) {
        for (int iter = 0; iter < 100; ++iter) {
            if (gsl_min_fminimizer_iterate(s) != GSL_SUCCESS) break;
            // The absolute tolerance of 1e-5 alone decides, as the relative one is zero. After 100
            // steps without reaching it the search counts as not converged.
            const int status =
                gsl_min_test_interval(gsl_min_fminimizer_x_lower(s), gsl_min_fminimizer_x_upper(s), 1e-5, 0.0);
            if (status == GSL_CONTINUE) continue;
            converged = status == GSL_SUCCESS;
            break;
        }
    }
    // The results live in the minimizer, so they have to be copied out before it is freed.
    p.x = gsl_min_fminimizer_x_minimum(s);
    p.f = gsl_min_fminimizer_f_minimum(s);
    gsl_min_fminimizer_free(s);
    // A minimum within 1e-5 of an end is not counted as an interior one; the 1e-5 matches the
    // tolerance of the search.
    return converged && p.x - p.lower > 1e-5 && p.upper - p.x > 1e-5;
}

// ----------------------------------------------------------------- life cycle

THDM::THDM() { init(); }

// Puts the couplings, beta, m22_2 and the Yukawa matrices to zero. The seven matrices are
// allocated here, so this has to run before any method that reads or fills them.
void THDM::init() {
    // Reads and clears the flag in one step, so two callers racing for it cannot both print the
    // banner.
    if (first_run.exchange(false)) print_info();
    // -1 stands for Yukawa couplings that follow none of the numbered types; the setters that take
    // matrix elements put it back to this value.
    yukawas_type = -1;
    v2_copy = sm.get_v2();
    std::fill(std::begin(lambda), std::end(lambda), 0.0);
    beta = 0.0;
    m22_2 = 0.0;
    kappa_D = new_matrix();
    kappa_U = new_matrix();
    kappa_L = new_matrix();
    rho_D = new_matrix();
    rho_U = new_matrix();
    rho_L = new_matrix();
    rho_N = new_matrix();
}

// Only the inputs and v^2 change here. The kappa and rho matrices, the quartic couplings and m22_2
// keep what earlier calls gave them, so new inputs call for the parameter and Yukawa setters to be
// run again.
void THDM::set_SM(const SM& inputs) {
    sm = inputs;
    v2_copy = sm.get_v2();
}

bool THDM::read_LesHouches(const char* path, std::string* why) { return SlhaCardReader::read(*this, path, why); }

bool THDM::write_LesHouches(const char* path, bool with_branching_ratios, bool with_mguser, bool with_qcd,
                            const HBHSResult* hbhs_result, std::string* why) const {
    return SlhaSpectrumWriter::write(*this, path, with_branching_ratios, with_mguser, with_qcd, hbhs_result, why);
}

// ------------------------------------------------------------------- setters

bool THDM::set_param_gen(double lambda1, double lambda2, double lambda3, double lambda4, double lambda5,
                         double lambda6, double lambda7, double m12_2, double tb) {
    // Also refuses NaN, and returns before anything is stored.
    if (!(tb > 0)) return false;
    const double v2 = sm.get_v2();
    const double l[7] = {lambda1, lambda2, lambda3, lambda4, lambda5, lambda6, lambda7};
    std::copy(std::begin(l), std::end(l), lambda);
    beta = std::atan(tb);
    const double cb = 1.0 / std::sqrt(tb * tb + 1.0);
    const double sb = tb * cb;
    const double l345 = lambda3 + lambda4 + lambda5;
    // The minimum condition of the potential solved for the mass term of the second doublet.
    // get_m12_2 inverts this line, so the two expressions must be changed together.
    m22_2 = m12_2 / tb -
            0.5 * v2 * (lambda6 * cb * cb / tb + l345 * cb * cb + lambda2 * sb * sb + 3.0 * lambda7 * sb * cb);

    const double a = lambda1 * cb * cb - lambda2 * sb * sb;
    const double s2b = 2.0 * sb * cb;
    const double c2b = cb * cb - sb * sb;
    const double c3b = 4.0 * cb * cb * cb - 3.0 * cb;
    const double s3b = 3.0 * sb - 4.0 * sb * sb * sb;
    // Y is minus twice the off-diagonal element of the CP-even mass matrix in the Higgs basis, and
    // X is its second diagonal element minus the first. set_param_higgs builds the same two
    // numbers directly from its own couplings; here they are written out in the generic ones.
    const double Y = 2.0 * v2 * (0.5 * s2b * (a - c2b * l345) - lambda6 * cb * c3b - lambda7 * sb * s3b);
    const double X = m12_2 / (sb * cb) - 0.5 * v2 * (lambda6 / tb + 2.0 * lambda5 + lambda7 * tb) -
                     v2 * (l345 * s2b * s2b + c2b * a - lambda5 + 2.0 * lambda6 * cb * s3b -
                           2.0 * lambda7 * sb * c3b);
    // The angle is undetermined only if both are tiny; one sizeable number is enough for atan2.
    if (std::fabs(Y) > kTooClose || std::fabs(X) > kTooClose) {
        // Half of atan2 lies between -pi/2 and pi/2, so cos(beta-alpha) is never negative, and
        // get_cba relies on that. Equal positive X and Y give an angle of 3 pi/8 and sba = 0.9239.
        sba = std::sin(0.5 * std::atan2(Y, -X));
        return true;
    }
    // At this point the couplings, beta and m22_2 are already stored, while sba still has its
    // earlier value.
    std::cerr << "WARNING: Requested masses m_h and m_H too close, precision problems expected\n";
    return false;
}

bool THDM::set_param_HHG(double L1, double L2, double L3, double L4, double L5, double L6, double tb) {
    if (!(tb > 0)) return false;
    const double cb = 1.0 / std::sqrt(tb * tb + 1.0);
    const double sb = tb * cb;
    const double v2 = sm.get_v2();
    // Inverse of get_param_HHG. The result has lambda_6 = lambda_7 = 0, and L5 fixes m_12^2 as v^2
    // sb cb L5 / 2. The range test on tan(beta) must come first, since tb sets the angle for that
    // product.
    return set_param_gen(2.0 * (L1 + L3), 2.0 * (L2 + L3), 2.0 * L3 + L4, 0.5 * (L5 + L6) - L4, 0.5 * (L5 - L6), 0.0,
                         0.0, 0.5 * v2 * sb * cb * L5, tb);
}

bool THDM::set_param_phys(double m_h, double m_H, double m_A, double m_Hp, double sba_in, double lambda6,
                          double lambda7, double m12_2, double tb) {
    // m_h is by convention the lighter CP-even state, and get_param_phys hands the masses back in
    // that order. Equal masses are allowed.
    if (m_h > m_H) {
        std::cerr << "WARNING: Cannot set physical masses such that m_H < m_h\n";
        return false;
    }
    // All arguments are checked before the first member is written, so a refused call leaves the
    // model as it was. The negated form refuses NaN in them too.
    if (!(tb > 0 && std::fabs(sba_in) <= 1 && m_h >= 0 && m_H >= 0 && m_A >= 0 && m_Hp >= 0)) return false;
    lambda[5] = lambda6;
    lambda[6] = lambda7;
    beta = std::atan(tb);
    sba = sba_in;
    const double alpha = beta - std::asin(sba_in);
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const double sb = std::sin(beta), cb = std::cos(beta);
    const double v2 = v2_copy;
    const double mh2 = m_h * m_h, mH2 = m_H * m_H, mA2 = m_A * m_A, mHp2 = m_Hp * m_Hp;
    const double tb3 = tb * tb * tb;
    // The five couplings follow from inverting the mass relations in get_param_phys. The divisions
    // by cb and sb are the reason why tan(beta) must be positive.
    lambda[0] = (mH2 * ca * ca + mh2 * sa * sa - m12_2 * tb) / (v2 * cb * cb) - 1.5 * lambda6 * tb +
                0.5 * lambda7 * tb3;
    lambda[1] = (mH2 * sa * sa + mh2 * ca * ca - m12_2 / tb) / (v2 * sb * sb) + 0.5 * lambda6 / tb3 -
                1.5 * lambda7 / tb;
    lambda[2] = ((mH2 - mh2) * sa * ca + 2.0 * mHp2 * sb * cb - m12_2) / (v2 * sb * cb) - 0.5 * lambda6 / tb -
                0.5 * lambda7 * tb;
    lambda[3] = ((mA2 - 2.0 * mHp2) * sb * cb + m12_2) / (v2 * sb * cb) - 0.5 * lambda6 / tb - 0.5 * lambda7 * tb;
    lambda[4] = (m12_2 - mA2 * sb * cb) / (v2 * sb * cb) - 0.5 * lambda6 / tb - 0.5 * lambda7 * tb;
    // The square root is cos(beta-alpha), taken positive as everywhere else in the class.
    m22_2 = -(mh2 * ca * sba_in + mH2 * sa * std::sqrt(1.0 - sba_in * sba_in)) / (2.0 * sb) + m12_2 / tb;
    return true;
}

bool THDM::set_param_higgs(double L1, double L2, double L3, double L4, double L5, double L6, double L7,
                           double m_Hp) {
    if (m_Hp < 0) return false;
    // In this basis the first doublet carries the whole vacuum value, so beta is zero and the
    // stored couplings are the Higgs-basis ones themselves. set_yukawas_type does nothing for the
    // types 1 to 4 as long as beta stays zero.
    beta = 0.0;
    const double L[7] = {L1, L2, L3, L4, L5, L6, L7};
    std::copy(std::begin(L), std::end(L), lambda);
    const double v2 = v2_copy;
    // The charged Higgs mass fixes the remaining mass term: m_Hp^2 = m22_2 + v^2 L3 / 2.
    m22_2 = m_Hp * m_Hp - 0.5 * v2 * L3;
    const double mA2 = m_Hp * m_Hp - 0.5 * v2 * (L5 - L4);
    const double X = v2 * (L5 - L1) + mA2;
    const double Y = -2.0 * L6 * v2;
    // The same test and angle as in set_param_gen. On failure the couplings, beta and m22_2 are
    // already stored, but sba is not.
    if (std::fabs(Y) > kTooClose || std::fabs(X) > kTooClose) {
        sba = std::sin(0.5 * std::atan2(Y, -X));
        return true;
    }
    std::cerr << "WARNING: Requested masses m_h and m_H too close (" << X << ", " << L6
              << "), precision problems expected\n";
    return false;
}

bool THDM::set_param_hybrid(double m_h, double m_H, double cba, double Z4, double Z5, double Z7, double tb) {
    if (m_h < 0 || std::fabs(cba) > 1 || std::fabs(m_h - m_H) < 1e-10) return false;
    // The class keeps cos(beta-alpha) non-negative, so a negative sign moves over to the sine: cba
    // = -0.6 becomes sba = -0.8 with a cosine of +0.6. Both signs flip together, which leaves
    // their product unchanged.
    return set_param_hybrid_sba(m_h, m_H, sign(cba) * std::sqrt(1.0 - cba * cba), Z4, Z5, Z7, tb);
}

// Refuses equal CP-even masses and tan(beta) = 1, where tan(2 beta) below would be infinite.
bool THDM::set_param_hybrid_sba(double m_h, double m_H, double sba_in, double Z4, double Z5, double Z7,
                                double tb) {
    if (m_h < 0 || std::fabs(sba_in) > 1 || std::fabs(m_h - m_H) < 1e-10 || std::fabs(tb - 1.0) < 1e-10)
        return false;
    const double cba = std::sqrt(1.0 - sba_in * sba_in);
    const double v2 = sm.get_v2();
    // This is tan(2 beta): tb = 2 gives -4/3.
    const double T = 2.0 * tb / (1.0 - tb * tb);
    const double mh2 = m_h * m_h, mH2 = m_H * m_H;
    // Z1 and Z6 are elements of the CP-even mass matrix in the Higgs basis, divided by v^2 and
    // rebuilt from the two masses and the mixing angle.
    const double Z1 = (mh2 * sba_in * sba_in + mH2 * cba * cba) / v2;
    const double Z6 = (mh2 - mH2) * sba_in * cba / v2;
    // Z2 and Z3 are not free: these are the relations that hold when lambda_6 and lambda_7 vanish
    // in the generic basis at this tan(beta). After the rotation by recalc_tan_beta both come out
    // as zero up to rounding.
    const double Z2 = Z1 + 2.0 * (Z6 + Z7) / T;
    const double Z3 = Z1 + 2.0 * Z6 / T - T * (Z6 - Z7) - Z4 - Z5;
    // Second diagonal element of the CP-even matrix less (Z4 + Z5) v^2 / 2. It has to be positive
    // because its root is passed on as the charged Higgs mass.
    const double mHp2 = mH2 * sba_in * sba_in + mh2 * cba * cba - 0.5 * (Z4 + Z5) * v2;
    if (!(mHp2 > 0)) return false;
    if (!set_param_higgs(Z1, Z2, Z3, Z4, Z5, Z6, Z7, std::sqrt(mHp2))) return false;
    // set_param_higgs leaves the model at beta = 0, so the rotation to the requested tan(beta) has
    // to follow it.
    recalc_tan_beta(tb);
    return true;
}

// Expresses the seven couplings in a doublet basis turned by the angle b. With b = beta it goes
// from the generic to the Higgs basis, with -beta back again, and b = 0 changes nothing. The input
// is copied to locals before the first output is written.
void THDM::rotate_couplings(const double (&in)[7], double b, double (&out)[7]) {
    const double sb = std::sin(b), cb = std::cos(b);
    const double s2b = std::sin(2.0 * b), c2b = std::cos(2.0 * b);
    const double s3b = std::sin(3.0 * b), c3b = std::cos(3.0 * b);
    const double l1 = in[0], l2 = in[1], l3 = in[2], l4 = in[3], l5 = in[4], l6 = in[5], l7 = in[6];
    const double l345 = l3 + l4 + l5;
    const double sb4 = std::pow(sb, 4), cb4 = std::pow(cb, 4);
    // The same shift applies to lambda_3, lambda_4 and lambda_5, so their differences do not
    // depend on the basis.
    const double common = 0.25 * s2b * s2b * (l1 + l2 - 2.0 * l345) - s2b * c2b * (l6 - l7);
    out[0] = cb4 * l1 + sb4 * l2 + 0.5 * l345 * s2b * s2b + 2.0 * s2b * (l6 * cb * cb + l7 * sb * sb);
    out[1] = sb4 * l1 + cb4 * l2 + 0.5 * l345 * s2b * s2b - 2.0 * s2b * (l6 * sb * sb + l7 * cb * cb);
    out[2] = common + l3;
    out[3] = common + l4;
    out[4] = common + l5;
    out[5] = -0.5 * s2b * (l1 * cb * cb - l2 * sb * sb - c2b * l345) + l6 * cb * c3b + l7 * sb * s3b;
    out[6] = -0.5 * s2b * (l1 * sb * sb - l2 * cb * cb + c2b * l345) + l6 * sb * s3b + l7 * cb * c3b;
}

// Describes the same physics at another tan(beta): masses and sin(beta-alpha) stay, couplings and
// m22_2 change. A negative argument is ignored. The rho matrices are not touched, so a numbered
// Yukawa type has to be set again afterwards.
void THDM::recalc_tan_beta(double tb) {
    if (tb < 0) return;
    double L[8];
    // Must run while beta still has its old value, since it rotates the stored couplings by that
    // angle. L[7] receives the charged Higgs mass.
    get_param_higgs(L[0], L[1], L[2], L[3], L[4], L[5], L[6], L[7]);
    const double b = std::atan(tb);
    const double in[7] = {L[0], L[1], L[2], L[3], L[4], L[5], L[6]};
    rotate_couplings(in, -b, lambda);
    beta = b;
    const double v2 = v2_copy;
    const double mHp = L[7];
    // The mass terms in the Higgs basis are m_Hp^2 - v^2 L3/2 for the second doublet, -v^2 L1/2
    // for the first and v^2 L6/2 for the mixed one. This line rotates them back to the new beta.
    m22_2 = (mHp * mHp - 0.5 * v2 * L[2]) * std::pow(std::cos(b), 2) - 0.5 * v2 * L[0] * std::pow(std::sin(b), 2) -
            0.5 * v2 * L[5] * std::sin(2.0 * b);
}

bool THDM::set_MSSM(double m_A, double tb) {
    if (!(m_A > 0 && tb > 0)) return false;
    const double g = sm.get_g(), gp = sm.get_gprime();
    const double sb = std::sin(std::atan(tb)), cb = std::cos(std::atan(tb));
    const double l12 = 0.25 * (g * g + gp * gp);
    // At tree level supersymmetry ties the quartic couplings to the gauge couplings, leaving m_A
    // and tan(beta) as the free inputs. m_12^2 = m_A^2 sb cb holds because lambda_5, lambda_6 and
    // lambda_7 are zero.
    const bool ok = set_param_gen(l12, l12, 0.25 * (g * g - gp * gp), -0.5 * g * g, 0, 0, 0, m_A * m_A * sb * cb, tb);
    // Type II has to be set after the parameters, because it scales with the tan(beta) stored by
    // them.
    if (ok) set_yukawas_type(2);
    return ok;
}

bool THDM::set_hMSSM(double m_h, double m_A, double tb) {
    if (!(m_A > 0 && tb > 0)) return false;
    const double g = sm.get_g(), gp = sm.get_gprime();
    const double b = std::atan(tb);
    const double sb = std::sin(b), cb = std::cos(b);
    const double l1 = 0.25 * (g * g + gp * gp);
    const double l3 = 0.25 * (g * g - gp * gp);
    const double l4 = -0.5 * g * g;
    const double mA2 = m_A * m_A;
    const double m12_2 = mA2 * sb * cb;
    const double v2 = v2_copy;
    double l2 = l1;
    // Starts at zero so that the loop condition holds on the first pass, before a mass has been
    // computed.
    double m2 = 0.0;
    // lambda_2 absorbs the radiative correction that lifts m_h to its value;
    // the 4 pi cap keeps the search inside the perturbative region.
    while (std::fabs(std::sqrt(m2) - m_h) > 1e-5 && l2 < 4.0 * pi) {
        const double M11 = l1 * v2 * cb * cb + mA2 * sb * sb;
        const double M22 = l2 * v2 * sb * sb + mA2 * cb * cb;
        const double M12 = (l3 + l4) * v2 * sb * cb - mA2 * sb * cb;
        // The smaller eigenvalue of the 2x2 CP-even mass matrix, that is the squared mass of the
        // lighter state.
        m2 = 0.5 * (M11 + M22 - std::sqrt((M11 - M22) * (M11 - M22) + 4.0 * M12 * M12));
        // The step assumes that m2 grows by v^2 sb^2 per unit of lambda_2. The lighter eigenvalue
        // takes up only part of a change in M22, so the step falls short of the target and the
        // search approaches it from one side instead of jumping past it.
        l2 += (m_h * m_h - m2) / (v2 * sb * sb);
        // Leaves before the loop condition would take the square root of a negative number.
        if (m2 < 0) break;
    }
    const bool ok = set_param_gen(l1, l2, l3, l4, 0, 0, 0, m12_2, tb);
    if (ok) set_yukawas_type(2);
    return ok;
}

// The first doublet alone has a vacuum value and the second one does not couple to fermions. m_h
// is the mass of the state from the first doublet and may be larger than m_H.
bool THDM::set_inert(double m_h, double m_H, double m_A, double m_Hp, double lambda2, double lambda3) {
    if (!(m_h > 0 && m_H > 0 && m_A > 0 && m_Hp > 0)) return false;
    const double v2 = sm.get_v2();
    beta = 0.0;
    // With m_h = 125 and v = 246 this is 0.258.
    lambda[0] = m_h * m_h / v2;
    lambda[1] = lambda2;
    lambda[2] = lambda3;
    // The mass splittings within the second doublet fix lambda_4 and lambda_5. get_param_phys
    // turns them back into m_A and m_Hp at beta = 0.
    lambda[3] = (m_H * m_H + m_A * m_A - 2.0 * m_Hp * m_Hp) / v2;
    lambda[4] = (m_H * m_H - m_A * m_A) / v2;
    lambda[5] = lambda[6] = 0.0;
    m22_2 = m_Hp * m_Hp - 0.5 * v2 * lambda3;
    // The getters call the lighter state h. If m_h is the larger mass, the state with
    // Standard-Model couplings is the second one, so the sine becomes 0.
    sba = (m_h > m_H) ? 0.0 : 1.0;
    set_yukawas_inert();
    return true;
}

bool THDM::set_param_sm(double m_h) {
    // Puts the other Higgs bosons at 1000 or, for m_h of 1000 and above, at 1000 beyond m_h, so
    // the order m_h < m_H holds.
    const double M = (m_h >= 1000.0) ? m_h + 1000.0 : 1000.0;
    // This m_12^2 makes lambda_1 to lambda_5 all equal to m_h^2 / (2 v^2), about 0.129 for m_h =
    // 125 and v = 246, whatever the heavy mass M is. With sba = 1 the light state couples like the
    // Standard-Model Higgs.
    const bool ok = set_param_phys(m_h, M, M, M, 1.0, 0.0, 0.0, 0.5 * (0.5 * m_h * m_h + M * M), 1.0);
    set_yukawas_type(1);
    return ok;
}

// ------------------------------------------------------------------- getters

double THDM::get_m12_2() const {
    const double tb = std::tan(beta);
    const double v2 = v2_copy;
    // Undoes the m22_2 expression of set_param_gen. At beta = 0 m22_2 does not determine m_12^2,
    // and the minimum condition for the first doublet gives v^2 lambda_6 / 2 instead.
    if (tb > 0) {
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double l345 = lambda[2] + lambda[3] + lambda[4];
        return tb * (m22_2 + 0.5 * v2 *
                                 (lambda[1] * sb * sb + l345 * cb * cb + 3.0 * lambda[6] * sb * cb +
                                  lambda[5] * cb * cb / tb));
    }
    return 0.5 * v2 * lambda[5];
}

void THDM::get_param_gen(double& l1, double& l2, double& l3, double& l4, double& l5, double& l6, double& l7,
                         double& m12_2, double& tb) const {
    l1 = lambda[0];
    l2 = lambda[1];
    l3 = lambda[2];
    l4 = lambda[3];
    l5 = lambda[4];
    l6 = lambda[5];
    l7 = lambda[6];
    m12_2 = get_m12_2();
    tb = std::tan(beta);
}

void THDM::get_param_HHG(double& L1, double& L2, double& L3, double& L4, double& L5, double& L6,
                         double& tb) const {
    const double sb = std::sin(beta), cb = std::cos(beta);
    const double v2 = sm.get_v2();
    const double l345 = lambda[2] + lambda[3] + lambda[4];
    // Needs a non-zero tan(beta), since sb is a divisor. lambda_6 and lambda_7 have no counterpart
    // among these six parameters and enter only through m_12^2.
    const double m = 2.0 * get_m12_2() / (sb * cb * v2);
    L1 = 0.5 * (lambda[0] - l345 + m);
    L2 = 0.5 * (lambda[1] - l345 + m);
    L3 = 0.5 * (l345 - m);
    L4 = m - lambda[3] - lambda[4];
    L5 = m;
    L6 = m - 2.0 * lambda[4];
    tb = std::tan(beta);
}

void THDM::get_param_phys(double& m_h, double& m_H, double& m_A, double& m_Hp, double& sba_out, double& l6,
                          double& l7, double& m12_2, double& tb) const {
    const double v2 = v2_copy;
    const double sb = std::sin(beta), cb = std::cos(beta);
    const double l1 = lambda[0], l2 = lambda[1], l3 = lambda[2], l4 = lambda[3], l5 = lambda[4];
    l6 = lambda[5];
    l7 = lambda[6];
    tb = std::tan(beta);
    m12_2 = get_m12_2();
    // The first form divides by sb and tb, so beta = 0 needs the second one, which works from
    // m22_2.
    const double mA2 =
        tb > 0 ? m12_2 / (sb * cb) - 0.5 * v2 * (l6 / tb + 2.0 * l5 + l7 * tb) : m22_2 + 0.5 * v2 * (l3 + l4 - l5);
    const double M11 = v2 * (l1 * cb * cb + l5 * sb * sb + 2.0 * l6 * sb * cb) + mA2 * sb * sb;
    const double M22 = v2 * (l2 * sb * sb + l5 * cb * cb + 2.0 * l7 * sb * cb) + mA2 * cb * cb;
    const double M12 = v2 * ((l3 + l4) * sb * cb + l6 * cb * cb + l7 * sb * sb) - mA2 * sb * cb;
    // R is the difference of the two eigenvalues of the symmetric matrix with M11, M22 and M12.
    // Subtracting it gives m_h and adding it gives m_H, so m_h is never the larger.
    const double R = std::sqrt((M11 - M22) * (M11 - M22) + 4.0 * M12 * M12);
    m_h = ssqrt(0.5 * (M11 + M22 - R));
    m_H = ssqrt(0.5 * (M11 + M22 + R));
    m_A = ssqrt(mA2);
    m_Hp = ssqrt(mA2 + 0.5 * v2 * (l5 - l4));
    // Not recomputed from the matrix: the value is the one the last parameter setter stored, so a
    // setter that changes the couplings must also keep sba up to date.
    sba_out = sba;
}

void THDM::get_param_higgs(double& L1, double& L2, double& L3, double& L4, double& L5, double& L6, double& L7,
                           double& m_Hp) const {
    double out[7];
    rotate_couplings(lambda, beta, out);
    L1 = out[0];
    L2 = out[1];
    L3 = out[2];
    L4 = out[3];
    L5 = out[4];
    L6 = out[5];
    L7 = out[6];
    const double v2 = v2_copy;
    const double sb = std::sin(beta), cb = std::cos(beta);
    const double tb = std::tan(beta);
    const double l345 = lambda[2] + lambda[3] + lambda[4];
    const double m12_2 = get_m12_2();
    // Mass term of the first doublet from its minimum condition. Together with m22_2 and m12_2 it
    // is rotated below into the Higgs basis, where adding v^2 L3 / 2 gives the squared charged
    // mass.
    const double m11_2 =
        tb * m12_2 - 0.5 * v2 * (lambda[0] * cb * cb + l345 * sb * sb + 3.0 * lambda[5] * sb * cb +
                                 lambda[6] * sb * sb * tb);
    // A negative squared mass gives NaN here, whereas get_param_phys reports it as a negative
    // mass.
    m_Hp = std::sqrt(m11_2 * sb * sb + m22_2 * cb * cb + m12_2 * std::sin(2.0 * beta) + 0.5 * v2 * L3);
}

void THDM::get_param_hybrid(double& m_h, double& m_H, double& cba, double& Z4, double& Z5, double& Z7,
                            double& tb) const {
    // Z2 and Z3 are not returned, because they follow from the rest only if lambda_6 and lambda_7
    // vanish. Otherwise a warning is printed and the values are filled in all the same.
    if (std::fabs(lambda[5]) > 1e-12 || std::fabs(lambda[6]) > 1e-12)
        std::printf("\nWARNING: Model has hard Z_2-violation\nOutput in H2 basis is inconsistent\n");
    double L1, L2, L3, L6, mHp, mA, sba_out, l6, l7, m12_2;
    get_param_higgs(L1, L2, L3, Z4, Z5, L6, Z7, mHp);
    get_param_phys(m_h, m_H, mA, mHp, sba_out, l6, l7, m12_2, tb);
    // Undoes the sign shift of set_param_hybrid: a stored sine of -0.8 comes back as a cosine of
    // -0.6.
    cba = sign(sba_out) * std::sqrt(1.0 - sba_out * sba_out);
}

// Numbers the states 1 for h, 2 for H, 3 for A and 4 for the charged one; other numbers give 0.
// The whole mass spectrum is worked out again on each call.
double THDM::get_hmass(int h) const {
    double m[4], sba_out, l6, l7, m12_2, tb;
    get_param_phys(m[0], m[1], m[2], m[3], sba_out, l6, l7, m12_2, tb);
    return (h >= 1 && h <= 4) ? m[h - 1] : 0.0;
}

double THDM::get_sba() const { return sba; }

// The positive root is enough, since the setters choose the angle so that the sign sits in sba.
double THDM::get_cba() const { return std::sqrt(1.0 - sba * sba); }

double THDM::get_alpha() const {
    const double tb = std::tan(beta);
    const double s = get_sba();
    const double b = std::atan(tb);
    const double c = get_cba();
    const double d = std::atan2(s, c);
    double alpha = b - d;
    // beta - (beta-alpha) can reach beyond pi/2 when the sine is negative. For tan(beta) = 10 and
    // sba = -0.8 the difference is 2.3984, which becomes -0.7432.
    if (alpha > pi / 2) alpha -= pi;
    std::printf("Getting alpha: %16.8E %16.8E %16.8E %16.8E %16.8E %16.8E\n", tb, s, c, d, b, alpha);
    return alpha;
}

// -------------------------------------------------------------- Yukawa sector

void THDM::set_kappa_D() { set_kappa_from(kappa_D.get(), sm.get_MD(), sm.get_v2()); }
void THDM::set_kappa_U() { set_kappa_from(kappa_U.get(), sm.get_MU(), sm.get_v2()); }
void THDM::set_kappa_L() { set_kappa_from(kappa_L.get(), sm.get_ML(), sm.get_v2()); }

// Takes a snapshot of the Standard-Model mass matrices. The Yukawa setters call it or its parts,
// so kappa matches the inputs of the last Yukawa setter and not those of a later set_SM.
void THDM::set_kappa() {
    set_kappa_D();
    set_kappa_U();
    set_kappa_L();
}

void THDM::set_yukawas_type(int type) {
    if (type == 0) {
        set_yukawas_inert();
        return;
    }
    const double tb = std::tan(beta);
    // Returns without a message and keeps the earlier matrices. At tan(beta) = 0 the factor 1/tb
    // below would be infinite.
    if (tb == 0 || type < 0 || type > 4) return;
    yukawas_type = type;
    if (std::fabs(lambda[5]) > 1e-9 || std::fabs(lambda[6]) > 1e-9)
        std::cerr << "WARNING: Requested Yukawa type respects Z2-symmetry but lambda6 or lambda7 is not zero\n";
    set_kappa();
    // rho starts as a copy of kappa and is then scaled, which is why kappa has to be refreshed
    // first.
    gsl_matrix_memcpy(rho_D.get(), kappa_D.get());
    gsl_matrix_memcpy(rho_U.get(), kappa_U.get());
    gsl_matrix_memcpy(rho_L.get(), kappa_L.get());
    // Type I couples every fermion to Phi2; type II puts down-type quarks and
    // leptons on Phi1; types III (flipped) and IV (lepton-specific) mix them.
    const bool down_on_phi1 = (type == 2 || type == 3);
    const bool lepton_on_phi1 = (type == 2 || type == 4);
    // For tan(beta) = 10 a fermion on Phi1 gets rho = -10 kappa and one on Phi2 gets 0.1 kappa.
    // The up-type quarks are on Phi2 in each of the four types.
    gsl_matrix_scale(rho_D.get(), down_on_phi1 ? -tb : 1.0 / tb);
    gsl_matrix_scale(rho_U.get(), 1.0 / tb);
    gsl_matrix_scale(rho_L.get(), lepton_on_phi1 ? -tb : 1.0 / tb);
}

// With rho at zero the fermions couple through kappa alone, so the CP-odd and the charged Higgs do
// not couple to them. Unlike the types 1 to 4 this also works at beta = 0.
void THDM::set_yukawas_inert() {
    yukawas_type = 0;
    if (std::fabs(lambda[5]) > 1e-9 || std::fabs(lambda[6]) > 1e-9)
        std::printf("WARNING: Requested Yukawa type respects Z2-symmetry but lambda6 or lambda7 is not zero\n");
    set_kappa();
    gsl_matrix_set_zero(rho_D.get());
    gsl_matrix_set_zero(rho_U.get());
    gsl_matrix_set_zero(rho_L.get());
}

// The three-argument forms set a diagonal matrix by passing zeros for the mixed elements.
void THDM::set_yukawas_down(double r1, double r2, double r3) { set_yukawas_down(r1, r2, r3, 0, 0, 0); }
void THDM::set_yukawas_up(double r1, double r2, double r3) { set_yukawas_up(r1, r2, r3, 0, 0, 0); }
void THDM::set_yukawas_lepton(double r1, double r2, double r3) { set_yukawas_lepton(r1, r2, r3, 0, 0, 0); }

void THDM::set_yukawas_down(double r11, double r22, double r33, double r12, double r13, double r23) {
    // Setting one sector by hand takes the whole model out of its numbered type, even though the
    // other two matrices keep their values. Only the kappa of this sector is refreshed.
    yukawas_type = -1;
    set_kappa_D();
    set_rho(rho_D.get(), r11, r22, r33, r12, r13, r23);
}

void THDM::set_yukawas_up(double r11, double r22, double r33, double r12, double r13, double r23) {
    yukawas_type = -1;
    set_kappa_U();
    set_rho(rho_U.get(), r11, r22, r33, r12, r13, r23);
}

void THDM::set_yukawas_lepton(double r11, double r22, double r33, double r12, double r13, double r23) {
    yukawas_type = -1;
    set_kappa_L();
    set_rho(rho_L.get(), r11, r22, r33, r12, r13, r23);
}

// These copy into a matrix the caller provides, which must be allocated as 3x3 beforehand.
void THDM::get_yukawas_down(gsl_matrix* rho) const { gsl_matrix_memcpy(rho, rho_D.get()); }
void THDM::get_yukawas_up(gsl_matrix* rho) const { gsl_matrix_memcpy(rho, rho_U.get()); }
void THDM::get_yukawas_lepton(gsl_matrix* rho) const { gsl_matrix_memcpy(rho, rho_L.get()); }
void THDM::get_yukawas_down(double& a, double& b, double& c) const { diagonal(rho_D.get(), a, b, c); }
void THDM::get_yukawas_up(double& a, double& b, double& c) const { diagonal(rho_U.get(), a, b, c); }
void THDM::get_yukawas_lepton(double& a, double& b, double& c) const { diagonal(rho_L.get(), a, b, c); }
void THDM::get_kappa_down(double& a, double& b, double& c) const { diagonal(kappa_D.get(), a, b, c); }
void THDM::get_kappa_up(double& a, double& b, double& c) const { diagonal(kappa_U.get(), a, b, c); }
void THDM::get_kappa_lepton(double& a, double& b, double& c) const { diagonal(kappa_L.get(), a, b, c); }

// Diagonal of a quark matrix with the heavy entries (b; c and t) rescaled by
// mbar(Q)/m_pole.
void THDM::scale_dependent(const gsl_matrix* m, bool down, double Q, double& x1, double& x2, double& x3) const {
    diagonal(m, x1, x2, x3);
    const double mt = sm.get_qmass_pole(6), mb = sm.get_qmass_pole(5);
    auto factor = [&](int q) {
        const double mbar = sm.get_qmass_MSbar(q);
        // Runs the MS-bar mass from the scale of its own value to Q and divides by the pole mass.
        // The first entry, and for down-type quarks the second as well, are returned without this
        // factor.
        return sm.run_qmass_MSbar(mbar, mbar, Q, mt, mb) / sm.get_qmass_pole(q);
    };
    if (down) {
        x3 *= factor(5);
    } else {
        x2 *= factor(4);
        x3 *= factor(6);
    }
}

void THDM::get_kappa_down(double Q, double& a, double& b, double& c) const {
    scale_dependent(kappa_D.get(), true, Q, a, b, c);
}
void THDM::get_kappa_up(double Q, double& a, double& b, double& c) const {
    scale_dependent(kappa_U.get(), false, Q, a, b, c);
}
// Leptons have no QCD running, so the scale is ignored; it is in the signature to match the quark
// versions.
void THDM::get_kappa_lepton(double, double& a, double& b, double& c) const { get_kappa_lepton(a, b, c); }
void THDM::get_rho_down(double Q, double& a, double& b, double& c) const {
    scale_dependent(rho_D.get(), true, Q, a, b, c);
}
void THDM::get_rho_up(double Q, double& a, double& b, double& c) const {
    scale_dependent(rho_U.get(), false, Q, a, b, c);
}
void THDM::get_rho_lepton(double, double& a, double& b, double& c) const { get_yukawas_lepton(a, b, c); }

void THDM::print_yukawas() const {
    std::printf("\nInvariant Yukawa matrices in convention of Haber");
    if (yukawas_type > 0) std::printf(" for type %i", yukawas_type);
    std::printf("\n\nkappa_D\n");
    print_gsl_matrix(kappa_D.get(), 3, 3);
    const std::pair<const char*, const gsl_matrix*> rest[] = {{"kappa_U", kappa_U.get()}, {"kappa_L", kappa_L.get()},
                                                              {"rho_D", rho_D.get()},     {"rho_U", rho_U.get()},
                                                              {"rho_L", rho_L.get()}};
    for (const auto& [label, m] : rest) {
        std::printf("%s\n", label);
        print_gsl_matrix(m, 3, 3);
    }
}

// ------------------------------------------------------------------ couplings

THDM::complex THDM::get_qki(int k, int i) const {
    // Mixing factors q_ki of the neutral states, from which the couplings below are put together.
    // Indices outside the table give 0.
    if (i < 1 || i > 2) return 0.0;
    switch (k) {
        // Rows 1 and 2 are real and belong to the CP-even states, row 3 is imaginary and belongs
        // to the CP-odd one. The real() and imag() parts taken in the coupling formulas rely on
        // this. For sba = 1 the first state is purely the first Higgs-basis doublet and the second
        // state purely the other.
        case 1: return i == 1 ? complex(get_sba()) : complex(-get_cba());
        case 2: return i == 1 ? complex(get_cba()) : complex(get_sba());
        case 3: return i == 1 ? complex(0.0) : I;
        // The couplings in this class ask for rows 1 to 3 only; their own index 4, the charged
        // Higgs, is handled before this table is read.
        case 4: return i == 1 ? I : complex(0.0);
        default: return 0.0;
    }
}

// Running factor mbar(M)/m_pole of quark generation i; r <= 0 means no
// rescaling (massless quark or undefined running).
void THDM::quark_running_factor(bool up_type, int i, double M, double& r, double& pole) const {
    const double mbar = up_type ? sm.get_umass_MSbar(i) : sm.get_dmass_MSbar(i);
    pole = up_type ? sm.get_umass_pole(i) : sm.get_dmass_pole(i);
    // The strange mass is quoted at 2 GeV.
    const double Q0 = (!up_type && i == 2) ? 2.0 : mbar;
    // r is the running mass at M itself. Callers divide it by the pole mass, and only if r > 0, so
    // a massless quark does not lead to a division by zero.
    r = sm.run_qmass_MSbar(mbar, Q0, M, sm.get_qmass_pole(6), sm.get_qmass_pole(5));
}

namespace {

// Neutral Higgs h (1..3) couplings to a fermion pair from kappa and rho.
void neutral_fermion_coupling(int h, double kappa, double rho, double sba, double cba, double cp_sign,
                              THDM::complex& cs, THDM::complex& cp) {
    switch (h) {
        // States 1 and 2 set only the scalar part and state 3 only the pseudoscalar one, so
        // callers must clear both outputs first. For sba = 1 the first coupling is -i kappa /
        // sqrt(2), which is -i m/v: 0.703 in magnitude for a mass of 173 and v = 246.
        case 1: cs = -I * inv_sqrt2 * (kappa * sba + rho * cba); break;
        case 2: cs = -I * inv_sqrt2 * (kappa * cba - rho * sba); break;
        case 3: cp = cp_sign * rho * inv_sqrt2; break;
        default: break;
    }
}

bool in_range(int x, int lo, int hi) { return x >= lo && x <= hi; }

}  // namespace

void THDM::neutral_quark_coupling(bool up_type, int h, int i, int j, complex& cs, complex& cp) const {
    // Indices out of range leave both parts at zero rather than signalling an error; the other
    // coupling getters do the same.
    cs = cp = 0.0;
    if (!in_range(h, 1, 3) || !in_range(i, 1, 3) || !in_range(j, 1, 3)) return;
    double kappa = gsl_matrix_get((up_type ? kappa_U : kappa_D).get(), i - 1, j - 1);
    double rho = gsl_matrix_get((up_type ? rho_U : rho_D).get(), i - 1, j - 1);
    // Diagonal couplings follow the running mass at the scale of the Higgs mass.
    if (i == j) {
        double r, pole;
        quark_running_factor(up_type, i, get_hmass(h), r, pole);
        if (r > 0) {
            // Both couplings scale with the same mass ratio, so their relation set by the Yukawa
            // type is kept.
            kappa *= r / pole;
            rho *= r / pole;
        }
    }
    // The CP-odd state couples with opposite signs to up-type quarks and to down-type quarks or
    // leptons.
    neutral_fermion_coupling(h, kappa, rho, get_sba(), get_cba(), up_type ? -1.0 : +1.0, cs, cp);
}

void THDM::get_coupling_hdd(int h, int i, int j, complex& cs, complex& cp) const {
    neutral_quark_coupling(false, h, i, j, cs, cp);
}

void THDM::get_coupling_huu(int h, int i, int j, complex& cs, complex& cp) const {
    neutral_quark_coupling(true, h, i, j, cs, cp);
}

void THDM::get_coupling_hll(int h, int i, int j, complex& cs, complex& cp) const {
    cs = cp = 0.0;
    if (!in_range(h, 1, 3) || !in_range(i, 1, 3) || !in_range(j, 1, 3)) return;
    // Lepton couplings are used as stored, without a running mass.
    neutral_fermion_coupling(h, gsl_matrix_get(kappa_L.get(), i - 1, j - 1),
                             gsl_matrix_get(rho_L.get(), i - 1, j - 1), get_sba(), get_cba(), +1.0, cs, cp);
}

void THDM::get_coupling_hdu(int h, int d, int u, complex& cs, complex& cp) const {
    cs = cp = 0.0;
    if (h != 4 || !in_range(d, 1, 3) || !in_range(u, 1, 3)) return;
    // The matrix belongs to this method, which frees it below along with its two work matrices.
    gsl_matrix* V = sm.get_CKM_matrix();
    gsl_matrix* A = gsl_matrix_alloc(3, 3);
    gsl_matrix* B = gsl_matrix_alloc(3, 3);
    // A = V rho_D carries the down-type Yukawa coupling and B = rho_U^T V the up-type one. Both
    // have the up-type quark as row and the down-type quark as column, hence the order u, d when
    // they are read.
    gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, V, rho_D.get(), 0.0, A);
    gsl_blas_dgemm(CblasTrans, CblasNoTrans, 1.0, rho_U.get(), V, 0.0, B);
    double a = gsl_matrix_get(A, u - 1, d - 1);
    double b = gsl_matrix_get(B, u - 1, d - 1);
    gsl_matrix_free(V);
    gsl_matrix_free(A);
    gsl_matrix_free(B);
    const double M = get_hmass(4);
    double r_d, p_d, r_u, p_u;
    quark_running_factor(false, d, M, r_d, p_d);
    quark_running_factor(true, u, M, r_u, p_u);
    // Each term follows the running mass of the quark its Yukawa matrix belongs to, at the charged
    // Higgs mass. That is why a and b are kept apart until the end.
    if (r_d > 0) a *= r_d / p_d;
    if (r_u > 0) b *= r_u / p_u;
    // With the up-type term at zero the scalar and pseudoscalar parts are equal; with a = b the
    // scalar part vanishes.
    cs = -0.5 * I * (a - b);
    cp = -0.5 * I * (a + b);
}

void THDM::get_coupling_hln(int h, int l, int n, complex& cs, complex& cp) const {
    cs = cp = 0.0;
    if (h != 4 || !in_range(l, 1, 3) || !in_range(n, 1, 3)) return;
    // The neutrino is the row and the charged lepton the column. While rho_N holds the zeros from
    // init, the two parts come out equal.
    const double rho = gsl_matrix_get(rho_L.get(), n - 1, l - 1);
    const double rho_n = gsl_matrix_get(rho_N.get(), n - 1, l - 1);
    cs = -0.5 * I * (rho - rho_n);
    cp = -0.5 * I * (rho + rho_n);
}

void THDM::get_coupling_vvh(int V1, int V2, int h, complex& c) const {
    c = 0.0;
    // Only pairs of the same boson couple to a single neutral Higgs here. A photon pair matches
    // neither line below and stays at zero.
    if (!in_range(h, 1, 3) || V1 != V2) return;
    const double g = sm.get_g();
    // The first mixing factor is sba for h, cba for H and 0 for A, so at sba = 1 the lighter state
    // has the full coupling and the others have none.
    if (V1 == 2) c = I * g * sm.get_MZ() / sm.get_costw() * get_qki(h, 1).real();
    if (V1 == 3) c = I * g * sm.get_MW() * get_qki(h, 1).real();
}

void THDM::get_coupling_vhh(int V, int h1, int h2, complex& c) const {
    c = 0.0;
    // Sorted so that the order of the two Higgs arguments does not matter; the sign returned is
    // that for the smaller index first.
    const int k = std::min(h1, h2), l = std::max(h1, h2);
    if (k < 1 || l > 4) return;
    const double g = sm.get_g(), cw = sm.get_costw(), sw = sm.get_sintw();
    if (V == 1 && k == 4) {
        c = -I * sm.get_e();
    } else if (V == 2 && l <= 3) {
        // The imaginary part is non-zero only if one state is CP-even and the other is the CP-odd
        // one. This gives g cba / (2 cw) for h with A, -g sba / (2 cw) for H with A, and zero for
        // h with H.
        c = g / (2.0 * cw) *
            (std::conj(get_qki(l, 1)) * get_qki(k, 1) + std::conj(get_qki(l, 2)) * get_qki(k, 2)).imag();
    } else if (V == 2 && k == 4) {
        c = -I * g * (cw * cw - sw * sw) / (2.0 * cw);
    } else if (V == 3 && l == 4 && k <= 3) {
        // The second mixing factor counts here, so at sba = 1 the charged Higgs couples to W and H
        // or A, but not to W and h.
        c = 0.5 * I * g * std::conj(get_qki(k, 2));
    }
}

void THDM::get_coupling_vvhh(int V1, int V2, int h1, int h2, complex& c) const {
    c = 0.0;
    const int a = std::min(V1, V2), b = std::max(V1, V2);
    const int k = std::min(h1, h2), l = std::max(h1, h2);
    if (a < 1 || b > 3 || k < 1 || l > 4) return;
    const double g = sm.get_g(), e = sm.get_e(), cw = sm.get_costw(), sw = sm.get_sintw();
    const double c2w = cw * cw - sw * sw;
    // After sorting, the three flags exclude each other and together cover every valid pair of
    // Higgs indices.
    const bool neutral = l <= 3;
    const bool charged_pair = k == 4;
    const bool mixed = k <= 3 && l == 4;
    // The rows of the mixing table are orthonormal, so up to rounding S is 1 for two equal states
    // and 0 for two different ones.
    const double S =
        neutral ? (std::conj(get_qki(k, 1)) * get_qki(l, 1) + std::conj(get_qki(k, 2)) * get_qki(l, 2)).real() : 0.0;
    if (a == 2 && b == 2) {
        if (neutral) c = I * g * g / (2.0 * cw * cw) * S;
        if (charged_pair) c = I * g * g / (2.0 * cw * cw) * c2w * c2w;
    } else if (a == 3 && b == 3) {
        if (neutral) c = I * (g * g / 2.0) * S;
        if (charged_pair) c = I * g * g / 2.0;
    } else if (a == 1 && b == 1) {
        if (charged_pair) c = 2.0 * I * e * e;
    } else if (a == 1 && b == 2) {
        if (charged_pair) c = I * e * g * c2w / cw;
    } else if (a == 1 && b == 3) {
        if (mixed) c = -0.5 * I * e * g * std::conj(get_qki(k, 2));
    } else if (a == 2 && b == 3) {
        if (mixed) c = I * g * g * sw * sw / (2.0 * cw) * std::conj(get_qki(k, 2));
    }
}

void THDM::get_coupling_hhh(int h1, int h2, int h3, complex& c) const {
    c = 0.0;
    int idx[3] = {h1, h2, h3};
    std::sort(idx, idx + 3);
    if (idx[0] < 1 || idx[2] > 4) return;
    // CP conservation forbids an odd number of CP-odd states, so these combinations are zero.
    if (std::count(idx, idx + 3, 3) % 2 == 1) return;
    double L[7], mHp;
    get_param_higgs(L[0], L[1], L[2], L[3], L[4], L[5], L[6], mHp);
    const double v = sm.get_v();
    auto q = [this](int k, int i) { return get_qki(k, i); };
    if (idx[2] <= 3) {
        // Positions are permuted and not the indices themselves: next_permutation skips repeated
        // values, so equal states would be counted fewer than six times. The array must start in
        // ascending order for all six orders to be visited.
        int pos[3] = {0, 1, 2};
        complex sum = 0.0;
        do {
            const int x = idx[pos[0]], y = idx[pos[1]], z = idx[pos[2]];
            sum += L[0] * q(x, 1).real() * std::conj(q(y, 1)) * q(z, 1) +
                   (L[2] + L[3]) * q(x, 1).real() * std::conj(q(y, 2)) * q(z, 2) +
                   L[4] * (std::conj(q(z, 1)) * q(x, 2) * q(y, 2)).real() -
                   L[5] * (q(x, 2) * std::conj(q(y, 1)) * (2.0 * q(z, 1) + std::conj(q(z, 1)))).real() -
                   L[6] * (q(x, 2) * q(y, 2) * std::conj(q(z, 2))).real();
        } while (std::next_permutation(pos, pos + 3));
        // For three light states at sba = 1 each of the six orders adds L1, which gives -3 i v L1.
        // With L1 = m_h^2 / v^2 that is 190.5 in magnitude for m_h = 125 and v = 246.
        c = -0.5 * I * v * sum;
    } else if (idx[1] == 4 && idx[0] <= 3) {
        // Sorting has put the neutral state first and the charged pair behind it. A single charged
        // index, or three, reaches neither branch and stays at zero.
        const int k = idx[0];
        c = -I * v * (L[2] * q(k, 1).real() - L[6] * q(k, 2).real());
    }
}

void THDM::get_coupling_hhhh(int h1, int h2, int h3, int h4, complex& c) const {
    c = 0.0;
    int idx[4] = {h1, h2, h3, h4};
    std::sort(idx, idx + 4);
    if (idx[0] < 1 || idx[3] > 4) return;
    if (std::count(idx, idx + 4, 3) % 2 == 1) return;
    double L[7], mHp;
    get_param_higgs(L[0], L[1], L[2], L[3], L[4], L[5], L[6], mHp);
    auto q = [this](int k, int i) { return get_qki(k, i); };
    const int charged = static_cast<int>(std::count(idx, idx + 4, 4));
    if (charged == 0) {
        // All 24 orders of the four positions, permuted by position for the same reason as in
        // get_coupling_hhh. Four light states at sba = 1 give 24 L1 / 8, that is -3 i L1.
        int pos[4] = {0, 1, 2, 3};
        complex sum = 0.0;
        do {
            const int w = idx[pos[0]], x = idx[pos[1]], y = idx[pos[2]], z = idx[pos[3]];
            sum += L[0] * std::conj(q(z, 1)) * std::conj(q(y, 1)) * q(x, 1) * q(w, 1) +
                   L[1] * std::conj(q(z, 2)) * std::conj(q(y, 2)) * q(x, 2) * q(w, 2) +
                   2.0 * (L[2] + L[3]) * std::conj(q(z, 2)) * q(y, 2) * std::conj(q(x, 1)) * q(w, 1) +
                   2.0 * L[4] * (q(z, 2) * q(y, 2) * std::conj(q(x, 1)) * std::conj(q(w, 1))).real() -
                   4.0 * L[5] * (q(z, 2) * std::conj(q(y, 1)) * std::conj(q(x, 1)) * q(w, 1)).real() -
                   4.0 * L[6] * (std::conj(q(z, 2)) * q(y, 2) * q(x, 2) * std::conj(q(w, 1))).real();
        } while (std::next_permutation(pos, pos + 4));
        c = -0.125 * I * sum;
    } else if (charged == 2) {
        // The charged indices are the largest and sort to the end, so the first two are the
        // neutral states.
        const int k = idx[0], l = idx[1];
        c = -0.5 * I *
            (L[2] * (std::conj(q(k, 1)) * q(l, 1) + std::conj(q(l, 1)) * q(k, 1)) +
             L[1] * (std::conj(q(k, 2)) * q(l, 2) + std::conj(q(l, 2)) * q(k, 2)) -
             2.0 * L[6] * ((q(k, 2) * q(l, 1)).real() + (q(l, 2) * q(k, 1)).real()));
    } else if (charged == 4) {
        c = -2.0 * I * L[1];
    }
}

// ---------------------------------------------------------- consistency checks

double THDM::calc_unitarity() const {
    // Returns the eigenvalue of largest magnitude among the scalar scattering matrices, with its
    // sign. If lambda_1 = 1 is the only coupling, the first two matrices give 1 and the third
    // gives 3, so the result is 3.
    const double l1 = lambda[0], l2 = lambda[1], l3 = lambda[2], l4 = lambda[3], l5 = lambda[4], l6 = lambda[5],
                 l7 = lambda[6];
    const double s = std::sqrt(2.0);
    // A channel with a single element needs no diagonalisation and serves as the starting value
    // for the comparison.
    double u = std::fabs(l3 - l4) > 0 ? l3 - l4 : 0.0;
    // The matrices are listed row by row and must remain symmetric, because the GSL routine reads
    // only one triangle.
    const double M1[9] = {l1, l5, s * l6, l5, l2, s * l7, s * l6, s * l7, l3 + l4};
    const double M2[16] = {l1, l4, l6, l6, l4, l2, l7, l7, l6, l7, l3, l5, l6, l7, l5, l3};
    const double M3[16] = {3 * l1,      2 * l3 + l4, 3 * l6, 3 * l6, 2 * l3 + l4, 3 * l2, 3 * l7,      3 * l7,
                           3 * l6,      3 * l7,      l3 + 2 * l4, 3 * l5, 3 * l6, 3 * l7, 3 * l5, l3 + 2 * l4};
    double m1[9], m2[16], m3[16];
    // The views below point into these writable copies, which the diagonalisation overwrites.
    std::copy(std::begin(M1), std::end(M1), m1);
    std::copy(std::begin(M2), std::end(M2), m2);
    std::copy(std::begin(M3), std::end(M3), m3);
    gsl_matrix_view v1 = gsl_matrix_view_array(m1, 3, 3);
    gsl_matrix_view v2 = gsl_matrix_view_array(m2, 4, 4);
    gsl_matrix_view v3 = gsl_matrix_view_array(m3, 4, 4);
    update_largest_eigenvalue(&v1.matrix, u);
    update_largest_eigenvalue(&v2.matrix, u);
    update_largest_eigenvalue(&v3.matrix, u);
    return u;
}

// The eigenvalue carries a sign, hence the absolute value. A value equal to the limit passes, NaN
// does not.
bool THDM::check_unitarity(double limit) const { return std::fabs(calc_unitarity()) <= limit; }

// Tries all 256 index combinations and returns the largest coupling with its four indices. If
// every coupling is zero, the indices stay 0.
void THDM::calc_perturbativity(complex& c, int& i, int& j, int& k, int& l) const {
    c = 0.0;
    i = j = k = l = 0;
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            for (int d = 1; d <= 4; ++d)
                for (int e = 1; e <= 4; ++e) {
                    complex x;
                    get_coupling_hhhh(a, b, d, e, x);
                    // The strict comparison keeps the first of several equal values. Reordered
                    // indices give the same coupling, so the indices reported are in ascending
                    // order.
                    if (std::abs(x) > std::abs(c)) {
                        c = x;
                        i = a;
                        j = b;
                        k = d;
                        l = e;
                    }
                }
}

bool THDM::check_perturbativity(double limit) const {
    complex c;
    int i, j, k, l;
    calc_perturbativity(c, i, j, k, l);
    return std::abs(c) <= limit;
}

namespace {

// One numerical pass of the stability search over [0, pi/2]; false when a
// negative minimum of the potential is found.
bool no_negative_minimum(const double (&l)[7]) {
    // Searches one interval from its midpoint. The value-initialised p makes f zero if the guess
    // is refused, so a failed search does not hand back a stray number.
    auto search = [&](double lower, double upper, double& x, double& f) {
        stability_params p{};
        std::copy(std::begin(l), std::end(l), p.lambda);
        p.lower = lower;
        p.upper = upper;
        p.x = 0.5 * (lower + upper);
        const bool found = stability_minimum(p);
        x = p.x;
        f = p.f;
        return found;
    };
    double xs, f;
    // Without an interior minimum the lowest values lie at the ends, lambda_1/2 and lambda_2/2,
    // which check_stability has already found not to be negative.
    if (!search(0.0, pi / 2, xs, f)) return true;
    if (f < 0) return false;
    double x1, x2, xi, fi;
    // A first minimum that is not negative does not rule out a deeper one elsewhere, so the search
    // goes on to its left. If it finds a second minimum there, the three intervals between the
    // known points are searched as well.
    if (search(0.0, xs, x1, f)) {
        if (f < 0) return false;
        for (auto [lo, hi] : {std::pair{0.0, x1}, std::pair{x1, xs}, std::pair{xs, pi / 2}})
            if (search(lo, hi, xi, fi) && fi < 0) return false;
        return true;
    }
    // Reached only if the left side gave no minimum; the right side is then treated in the same
    // way.
    if (!search(xs, pi / 2, x2, f)) return true;
    if (f < 0) return false;
    for (auto [lo, hi] : {std::pair{xs, x2}, std::pair{x2, pi / 2}})
        if (search(lo, hi, xi, fi) && fi < 0) return false;
    return true;
}

}  // namespace

bool THDM::check_stability() const {
    const double l1 = lambda[0], l2 = lambda[1], l3 = lambda[2], l4 = lambda[3], l5 = lambda[4], l6 = lambda[5],
                 l7 = lambda[6];
    // Also keeps the square root on the next line real.
    if (l1 < 0 || l2 < 0) return false;
    const double r = std::sqrt(l1 * l2);
    if (l3 < -r) return false;
    if (l3 + l4 - l5 < -r) return false;
    // With lambda_6 and lambda_7 zero these closed conditions decide alone. The absolute value
    // matters: lambda_1 = lambda_2 = 0.25, lambda_3 = 0.1, lambda_4 = -0.2 and lambda_5 = -0.2
    // pass the line above with 0.1, but give -0.3 here, below -0.25.
    if (std::fabs(l6) < 1e-12 && std::fabs(l7) < 1e-12) return -r <= l3 + l4 - std::fabs(l5);

    const double D = 4 * l6 * l7 - 2 * l3 * l4 + l2 * l4 + l1 * l4 - 2 * l3 * l5 + l2 * l5 + l1 * l5 - 2 * l6 * l6 -
                     2 * l7 * l7;
    const double N = (l2 * l5 - 2 * l7 * l7 + l2 * l4 - l3 * l5 - l3 * l4 + 2 * l6 * l7) * D;
    const double E = 0.5 *
                     (l1 * l2 * l4 - l3 * l3 * l4 - l3 * l3 * l5 + l1 * l2 * l5 - 2 * l1 * l7 * l7 +
                      4 * l3 * l6 * l7 - 2 * l2 * l6 * l6) /
                     D;
    auto t = [&](double theta) {
        const double c = std::cos(theta), s = std::sin(theta);
        return std::fabs((l6 * c * c + l7 * (1 - c * c)) * s / ((l4 + l5) * (c * c - 1) * c));
    };
    if (N >= 0) {
        // An arccosine argument outside -1 to 1 gives NaN, for which the comparisons below are
        // false, so such a candidate angle is skipped. A candidate rejects the model only if all
        // its conditions hold at once.
        const double theta1 = std::acos(std::sqrt(N) / D);
        if (t(theta1) <= 1 && theta1 <= pi / 2 && E < 0) return false;
        const double theta2 = pi - std::acos(std::sqrt(N) / D);
        if (t(theta2) <= 1 && 0 <= theta2 && theta2 <= pi / 2 && E < 0) return false;
    }

    const double M = l2 * l5 - l3 * l5 - l4 * l5 + l5 * l5 + l6 * l7 - l7 * l7;
    const double K = (l1 * l5 - l3 * l5 + l5 * l5 - l4 * l5 + l6 * l7 - l6 * l6) * M;
    const double F = 0.5 *
                     (l1 * l2 * l5 - l1 * l7 * l7 - l2 * l6 * l6 - l5 * l5 * l5 + 2 * l5 * l5 * l4 +
                      2 * l5 * l5 * l3 - l4 * l4 * l5 - l3 * l3 * l5 - 2 * l3 * l4 * l5 - 2 * l5 * l6 * l7 +
                      2 * l3 * l6 * l7 + 2 * l4 * l6 * l7) /
                     (l1 * l5 + l2 * l5 - 2 * l3 * l5 - 2 * l4 * l5 + 2 * l5 * l5 + 2 * l6 * l7 - l6 * l6 - l7 * l7);
    // K is tested first because the later conditions take its square root.
    if (K >= 0 &&
        std::fabs(0.5 *
                  (l2 * l6 - l3 * l6 - l4 * l6 + l5 * l6 + l1 * l7 - l3 * l7 - l4 * l7 + l5 * l7) /
                  std::sqrt(K)) <= 1 &&
        std::fabs(std::atan(std::sqrt(K) / M)) <= pi / 2 && F < 0)
        return false;

    // The numerical search covers theta from 0 to pi/2, where both doublets enter with the same
    // sign. The second pass with lambda_6 and lambda_7 reversed stands for the opposite relative
    // sign, and the potential must pass both.
    const double as_is[7] = {l1, l2, l3, l4, l5, l6, l7};
    const double flipped[7] = {l1, l2, l3, l4, l5, -l6, -l7};
    return no_negative_minimum(as_is) && no_negative_minimum(flipped);
}

// ------------------------------------------------------------------- printing

void THDM::print_param_gen() const {
    double l[7], m12_2, tb;
    get_param_gen(l[0], l[1], l[2], l[3], l[4], l[5], l[6], m12_2, tb);
    std::printf("\n2HDM parameters in generic basis:\n");
    for (int i = 0; i < 7; ++i) std::printf(" lambda_%d: %12.5f\n", i + 1, l[i]);
    std::printf("    m12^2: %12.5f\n", m12_2);
    std::printf("tan(beta): %12.5f\n", tb);
}

void THDM::print_param_HHG() const {
    double L[6], tb;
    get_param_HHG(L[0], L[1], L[2], L[3], L[4], L[5], tb);
    std::printf("\n2HDM parameters in Higgs Hunter's basis:\n");
    for (int i = 0; i < 6; ++i) std::printf(" Lambda_%d: %12.5f\n", i + 1, L[i]);
    std::printf("tan(beta): %12.5f\n", tb);
}

void THDM::print_param_phys() const {
    double mh, mH, mA, mHp, s, l6, l7, m12_2, tb;
    get_param_phys(mh, mH, mA, mHp, s, l6, l7, m12_2, tb);
    std::printf("\n2HDM parameters in physical mass basis:\n");
    std::printf("      m_h: %12.5f\n      m_H: %12.5f\n      m_A: %12.5f\n     m_H+: %12.5f\n", mh, mH, mA, mHp);
    std::printf(" sin(b-a): %12.5f\n lambda_6: %12.5f\n lambda_7: %12.5f\n", s, l6, l7);
    std::printf("    m12^2: %12.5f\ntan(beta): %12.5f\n", m12_2, tb);
}

void THDM::print_param_higgs() const {
    double L[7], mHp;
    get_param_higgs(L[0], L[1], L[2], L[3], L[4], L[5], L[6], mHp);
    std::printf("\n2HDM parameters in Higgs basis:\n");
    for (int i = 0; i < 7; ++i) std::printf(" Lambda_%d: %12.5f\n", i + 1, L[i]);
    std::printf("     m_Hp: %12.5f\n", mHp);
}

void THDM::print_param_hybrid() const {
    double mh, mH, cba, Z4, Z5, Z7, tb;
    get_param_hybrid(mh, mH, cba, Z4, Z5, Z7, tb);
    // The generic couplings are read only to decide whether the warning about Z_2 violation
    // belongs in this printout.
    double l[7], m12_2, tb_gen;
    get_param_gen(l[0], l[1], l[2], l[3], l[4], l[5], l[6], m12_2, tb_gen);
    std::printf("\n2HDM parameters in Hybrid basis:\n");
    if (std::fabs(l[5]) > 1e-12 || std::fabs(l[6]) > 1e-12)
        std::printf("WARNING: Model has hard Z_2 violation\nOutput in H2 basis is inconsistent\n");
    std::printf("      m_h: %12.5f\n      m_H: %12.5f\n cos(b-a): %12.5f\n", mh, mH, cba);
    std::printf("       Z4: %12.5f\n       Z5: %12.5f\n       Z7: %12.5f\n", Z4, Z5, Z7);
    std::printf("tan(beta): %12.5f\n", tb);
}

void THDM::print_hdecay() const {
    double mh, mH, mA, mHp, s, l6, l7, m12_2, tb;
    get_param_phys(mh, mH, mA, mHp, s, l6, l7, m12_2, tb);
    std::printf("\n2HDM output for HDECAY\n");
    std::printf(" *************************** 2 Higgs Doublet Model **************************\n");
    std::printf(" TYPE; 1 (I), 2 (II)\n");
    std::printf(" TYPE = %d\n", yukawas_type);
    std::printf(" TGBET2HDM = %.8fD0\n", tb);
    // The same expression as in block ALPHA of the spectrum, without the shift by pi that
    // get_alpha applies. The D0 endings make the numbers Fortran double-precision constants.
    std::printf(" ALPHA_H = %.8fD0\n", std::atan(tb) - std::asin(s));
    std::printf(" MHL = %.8fD0\n MHH = %.8fD0\n MHA = %.8fD0\n MH+- = %.8fD0\n", mh, mH, mA, mHp);
    std::printf(" M12^2 = %.8fD0\n", m12_2);
    std::printf(" %s\n", std::string(76, '*').c_str());
}

void THDM::print_info() {
    // Each line of the frame is 52 characters wide. The version is padded to 10 characters and the
    // build date to 24, so longer texts would shift the right edge.
    const std::string stars(52, '*');
    const std::string empty = "*" + std::string(50, ' ') + "*";
    std::printf("%s\n%s\n", stars.c_str(), empty.c_str());
    std::printf("*    2HDMC - Two-Higgs-Doublet Model Calculator    *\n");
    std::printf("*       built into pytolvarin, no separate site    *\n");
    std::printf("*                  Version %-10s              *\n", version.c_str());
    std::printf("*             Compiled on %-24s *\n", tolvarin_build_date());
    std::printf("%s\n%s\n", empty.c_str(), stars.c_str());
    // Clears the flag here too, so that after a direct call the banner is not printed again by the
    // next init that reads it.
    first_run = false;
}

}  // namespace tolvarin::thdm
