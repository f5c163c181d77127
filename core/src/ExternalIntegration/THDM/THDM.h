#pragma once

#include <atomic>
#include <complex>
#include <memory>
#include <string>

#include <gsl/gsl_matrix.h>

#include "ExternalIntegration/THDM/SM.h"

namespace tolvarin::thdm {
struct HBHSResult;
}

namespace tolvarin::thdm {

// 1 for x >= 0, -1 for x < 0, 0 for NaN.
int sign(double x);

// Log-log cubic Lagrange interpolation through (xs[n], ys[n]), n = 0..3;
// 0 for a negative x.
double cubic(double x, const double* xs, const double* ys);

// Writes a matrix to standard output, one row per line, "%16.8g" per element.
void print_gsl_matrix(const gsl_matrix* m, int rows, int columns);

// Record of one one-dimensional search for a minimum of the quartic potential
// along a direction theta in the (Phi1, Phi2) plane.
struct stability_params {
    double lambda[7];
    double lower;
    double upper;
    double x;  // starting guess on input, position of the minimum on output
    double f;  // potential at the minimum on output
};

// Quartic potential along the direction theta; params points to a
// stability_params.
double stability_fcn(double theta, void* params);

// Brent search on [p.lower, p.upper] from p.x; true when an interior minimum
// was found (more than 1e-5 inside both ends).
bool stability_minimum(stability_params& p);

// One CP-conserving two-Higgs-doublet model. The stored form is the generic
// basis (lambda_1..7, beta, m22^2) plus sin(beta - alpha); every setter
// converts its basis into it and every getter converts back. Higgs states:
// 1 = h, 2 = H, 3 = A, 4 = H+; gauge bosons 1 = photon, 2 = Z, 3 = W. Masses
// in GeV, squared masses in GeV^2, angles in radians. Setters report failure
// by returning false; nothing throws.
class THDM {
public:
    using complex = std::complex<double>;
    using MatrixPtr = std::shared_ptr<gsl_matrix>;

    static inline const std::string version = "1.8.0";

    THDM();
    // Zeroes the potential, allocates fresh zero Yukawa matrices, sets the
    // Yukawa type to -1 and refreshes the copy of v^2. Prints the banner once
    // per process.
    void init();

    SM get_SM() const { return sm; }
    void set_SM(const SM& inputs);
    // The embedded Standard-Model inputs, changed in place; the cached v^2
    // used by the physical and Higgs bases is not refreshed by such changes.
    SM& sm_inputs() { return sm; }

    // Reads an SLHA input card (SlhaCardReader). On false `why`, when given,
    // receives the reason.
    bool read_LesHouches(const char* path, std::string* why = nullptr);
    // Writes the SLHA spectrum with the DECAY blocks (SlhaSpectrumWriter);
    // false, with the reason in `why`, when the file cannot be written.
    bool write_LesHouches(const char* path, bool with_branching_ratios, bool with_mguser, bool with_qcd,
                          const HBHSResult* hbhs_result, std::string* why = nullptr) const;

    bool set_param_gen(double lambda1, double lambda2, double lambda3, double lambda4, double lambda5,
                       double lambda6, double lambda7, double m12_2, double tan_beta);
    bool set_param_HHG(double Lambda1, double Lambda2, double Lambda3, double Lambda4, double Lambda5,
                       double Lambda6, double tan_beta);
    bool set_param_phys(double m_h, double m_H, double m_A, double m_Hp, double sba, double lambda6,
                        double lambda7, double m12_2, double tan_beta);
    bool set_param_higgs(double Lambda1, double Lambda2, double Lambda3, double Lambda4, double Lambda5,
                         double Lambda6, double Lambda7, double m_Hp);
    bool set_param_hybrid(double m_h, double m_H, double cba, double Z4, double Z5, double Z7,
                          double tan_beta);
    bool set_param_hybrid_sba(double m_h, double m_H, double sba, double Z4, double Z5, double Z7,
                              double tan_beta);
    bool set_MSSM(double m_A, double tan_beta);
    bool set_hMSSM(double m_h, double m_A, double tan_beta);
    bool set_inert(double m_h, double m_H, double m_A, double m_Hp, double lambda2, double lambda3);
    bool set_param_sm(double m_h);
    // Re-expresses the present model in the generic basis of another tan(beta).
    void recalc_tan_beta(double tan_beta);

    void get_param_gen(double& lambda1, double& lambda2, double& lambda3, double& lambda4, double& lambda5,
                       double& lambda6, double& lambda7, double& m12_2, double& tan_beta) const;
    void get_param_HHG(double& Lambda1, double& Lambda2, double& Lambda3, double& Lambda4, double& Lambda5,
                       double& Lambda6, double& tan_beta) const;
    void get_param_phys(double& m_h, double& m_H, double& m_A, double& m_Hp, double& sba, double& lambda6,
                        double& lambda7, double& m12_2, double& tan_beta) const;
    void get_param_higgs(double& Lambda1, double& Lambda2, double& Lambda3, double& Lambda4, double& Lambda5,
                         double& Lambda6, double& Lambda7, double& m_Hp) const;
    void get_param_hybrid(double& m_h, double& m_H, double& cba, double& Z4, double& Z5, double& Z7,
                          double& tan_beta) const;

    double get_m12_2() const;
    // Mass of Higgs state h (1..4), 0 otherwise; negative for a negative
    // squared mass.
    double get_hmass(int h) const;
    double get_sba() const;
    double get_cba() const;
    double get_alpha() const;

    // Yukawa sector in the basis-invariant (kappa, rho) convention.
    void set_kappa_D();
    void set_kappa_U();
    void set_kappa_L();
    void set_kappa();
    // 0 = inert, 1..4 = the Z2-symmetric types; other values change nothing.
    void set_yukawas_type(int type);
    int get_yukawas_type() const { return yukawas_type; }
    void set_yukawas_inert();

    void set_yukawas_down(double rho_d, double rho_s, double rho_b);
    void set_yukawas_up(double rho_u, double rho_c, double rho_t);
    void set_yukawas_lepton(double rho_e, double rho_mu, double rho_tau);
    void set_yukawas_down(double r11, double r22, double r33, double r12, double r13, double r23);
    void set_yukawas_up(double r11, double r22, double r33, double r12, double r13, double r23);
    void set_yukawas_lepton(double r11, double r22, double r33, double r12, double r13, double r23);
    void get_yukawas_down(gsl_matrix* rho) const;
    void get_yukawas_up(gsl_matrix* rho) const;
    void get_yukawas_lepton(gsl_matrix* rho) const;
    void get_yukawas_down(double& rho_d, double& rho_s, double& rho_b) const;
    void get_yukawas_up(double& rho_u, double& rho_c, double& rho_t) const;
    void get_yukawas_lepton(double& rho_e, double& rho_mu, double& rho_tau) const;
    void get_kappa_down(double& kappa_d, double& kappa_s, double& kappa_b) const;
    void get_kappa_up(double& kappa_u, double& kappa_c, double& kappa_t) const;
    void get_kappa_lepton(double& kappa_e, double& kappa_mu, double& kappa_tau) const;
    // Third-generation (and charm) entries rescaled by mbar(Q)/m_pole.
    void get_kappa_down(double Q, double& kappa_d, double& kappa_s, double& kappa_b) const;
    void get_kappa_up(double Q, double& kappa_u, double& kappa_c, double& kappa_t) const;
    void get_kappa_lepton(double Q, double& kappa_e, double& kappa_mu, double& kappa_tau) const;
    void get_rho_down(double Q, double& rho_d, double& rho_s, double& rho_b) const;
    void get_rho_up(double Q, double& rho_u, double& rho_c, double& rho_t) const;
    void get_rho_lepton(double Q, double& rho_e, double& rho_mu, double& rho_tau) const;
    void print_yukawas() const;

    // Mixing of Higgs state k (1..4) in the Higgs-basis doublet i (1, 2).
    complex get_qki(int k, int i) const;

    // Feynman-rule couplings including the factor i of the vertex; fermion
    // vertices are cs + cp * gamma5. Combinations not allowed give zero.
    void get_coupling_hdd(int h, int i, int j, complex& cs, complex& cp) const;
    void get_coupling_huu(int h, int i, int j, complex& cs, complex& cp) const;
    void get_coupling_hll(int h, int i, int j, complex& cs, complex& cp) const;
    void get_coupling_hdu(int h, int d, int u, complex& cs, complex& cp) const;
    void get_coupling_hln(int h, int l, int n, complex& cs, complex& cp) const;
    void get_coupling_vvh(int V1, int V2, int h, complex& c) const;
    void get_coupling_vhh(int V, int h1, int h2, complex& c) const;
    void get_coupling_vvhh(int V1, int V2, int h1, int h2, complex& c) const;
    void get_coupling_hhh(int h1, int h2, int h3, complex& c) const;
    void get_coupling_hhhh(int h1, int h2, int h3, int h4, complex& c) const;

    // Signed eigenvalue of largest magnitude of the tree-level scalar
    // scattering matrices.
    double calc_unitarity() const;
    bool check_unitarity(double limit) const;
    // Quartic Higgs coupling of largest modulus, with its indices.
    void calc_perturbativity(complex& c, int& i, int& j, int& k, int& l) const;
    bool check_perturbativity(double limit) const;
    // True when the scalar potential is bounded from below.
    bool check_stability() const;

    void print_param_gen() const;
    void print_param_HHG() const;
    void print_param_phys() const;
    void print_param_higgs() const;
    void print_param_hybrid() const;
    void print_hdecay() const;
    static void print_info();

private:
    // Higgs-basis couplings of a generic basis rotated by the angle b.
    static void rotate_couplings(const double (&in)[7], double b, double (&out)[7]);
    void quark_running_factor(bool up_type, int i, double M, double& r, double& pole) const;
    void neutral_quark_coupling(bool up_type, int h, int i, int j, complex& cs, complex& cp) const;
    void scale_dependent(const gsl_matrix* m, bool down, double Q, double& x1, double& x2, double& x3) const;

    double lambda[7] = {0, 0, 0, 0, 0, 0, 0};
    double beta = 0.0;
    double m22_2 = 0.0;
    // A default model reads as the alignment limit until a setter succeeds.
    double sba = 1.0;
    double v2_copy = 0.0;
    // Shared between copies of the model (the decay table copies it).
    MatrixPtr kappa_D, kappa_U, kappa_L, rho_D, rho_U, rho_L, rho_N;
    int yukawas_type = -1;
    SM sm;

    // Set until the banner has been printed; atomic so that two models built
    // at once still print it only once.
    static inline std::atomic<bool> first_run{true};
};

}  // namespace tolvarin::thdm
