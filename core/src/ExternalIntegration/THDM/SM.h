#pragma once

#include <gsl/gsl_matrix.h>

#include <array>

namespace tolvarin::thdm {

// Standard-Model inputs of the two-Higgs-doublet calculator: couplings, pole
// masses, gauge-boson masses and widths, the CKM matrix, and the running of
// alpha_s and of the MSbar quark masses through the flavour thresholds.
// Quarks are numbered 1 = d, 2 = u, 3 = s, 4 = c, 5 = b, 6 = t; within a
// family the generations are 1..3. Vector bosons: 2 = Z, 3 = W. GeV units.
// Setters ignore negative values and out-of-range indices.
class SM {
public:
    SM();

    double get_alpha() const { return alpha; }
    double get_alpha0() const { return alpha0; }
    double get_alpha_s() const { return alpha_s; }
    double get_GF() const { return GF; }
    double get_MW() const { return MW; }
    double get_MZ() const { return MZ; }
    double get_gamma_W() const { return gamma_W; }
    double get_gamma_Z() const { return gamma_Z; }

    // Electroweak vacuum value v = 1/sqrt(sqrt(2) G_F) and its square.
    double get_v() const;
    double get_v2() const;
    double get_g() const;
    double get_sintw() const;
    double get_costw() const;
    double get_e() const;
    double get_gprime() const;
    double get_vmass(int v) const;
    double get_gamma_V(int v) const;

    double get_qmass_pole(int q) const;
    double get_dmass_pole(int i) const;
    double get_umass_pole(int i) const;
    double get_lmass_pole(int i) const;
    // MSbar mass m_q(m_q); light quarks return their pole mass. Fills the
    // heavy-quark cache on first request.
    double get_qmass_MSbar(int q) const;
    double get_dmass_MSbar(int i) const;
    double get_umass_MSbar(int i) const;

    double get_CKM_element(int i, int j) const;
    // Newly allocated matrices; the caller frees them with gsl_matrix_free.
    gsl_matrix* get_CKM_matrix() const;
    gsl_matrix* get_MD() const;
    gsl_matrix* get_MU() const;
    gsl_matrix* get_ML() const;

    // Number of quarks whose pole mass lies strictly below Q.
    int get_Nactivef(double Q) const;
    // Width of t -> W d_i at O(alpha_s).
    double get_gamma_tWd(int i) const;
    double get_gamma_top() const;

    static double QCD_beta(int order, int nf);
    // Mass-running function c(alpha_s) of the MSbar quark mass.
    static double RQ(double alpha_s, int nf, int loops);
    static double m_threshold(double alpha_s);
    // alpha_s(Q) in the MSbar scheme at three loops; mtop is not used (five
    // flavours above mbottom). NaN when the scale parameter cannot be found.
    double run_alphas_MSbar(double Q, double mtop, double mbottom) const;
    // The MSbar mass m given at Q_init, run to Q_fin across the thresholds.
    double run_qmass_MSbar(double m, double Q_init, double Q_fin, double mtop, double mbottom) const;

    void set_alpha(double a);
    void set_alpha0(double a);
    // alpha_s(MZ) must be positive: zero or a negative value is ignored.
    void set_alpha_s(double a);
    void set_GF(double g);
    void set_MZ(double m);
    void set_MW(double m);
    void set_gamma_Z(double w);
    void set_gamma_W(double w);
    void set_qmass_pole(int q, double m);
    void set_dmass_pole(int i, double m);
    void set_umass_pole(int i, double m);
    void set_lmass_pole(int i, double m);
    // Adjusts the pole mass of quark q until its MSbar mass is m. Returns false
    // (with a warning on standard error) when the adjustment does not converge
    // within a bounded number of rounds, or for a bad index or mass.
    bool set_qmass_msbar(int q, double m);
    void set_diagonal_CKM();
    // The CKM moduli, rows u, c, t and columns d, s, b; a matrix holding a
    // negative element is ignored.
    void set_CKM_matrix(const std::array<std::array<double, 3>, 3>& ckm);
    void clear_lookup();

private:
    double alpha = 0.00781653039848672;    // 1/127.934
    double alpha0 = 0.007297352536480967;  // 1/137.0359997
    double GF = 1.16637e-5;
    double alpha_s = 0.119;
    double dmass_pole[3] = {0.0, 0.1, 4.75};
    double umass_pole[3] = {0.0, 1.42, 172.5};
    double lmass_pole[3] = {0.000510998918, 0.105658367, 1.77684};
    double MW = 80.36951;
    double MZ = 91.15349;
    double gamma_W = 2.08856;
    double gamma_Z = 2.49581;
    double CKM[3][3] = {{0.97427, 0.22534, 0.00351},
                        {0.2252, 0.97334, 0.0412},
                        {0.00867, 0.0404, 0.999146}};
    // Cache of m_q(m_q) for c, b, t, filled on demand by the const getters;
    // -1 means not computed. Not safe to fill from two threads at once.
    mutable double qmass_msbar[7] = {-1, -1, -1, -1, -1, -1, -1};
};

}  // namespace tolvarin::thdm
