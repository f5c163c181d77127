#pragma once

#include <complex>
#include <cstdio>
#include <vector>

#include "ExternalIntegration/THDM/SM.h"
#include "ExternalIntegration/THDM/THDM.h"

namespace tolvarin::thdm {

// Particle names of the plain decay listings (index 0 unused).
extern const char* const hnames[6];
extern const char* const vnames[5];
extern const char* const unames[4];
extern const char* const dnames[4];
extern const char* const lnames[4];
extern const char* const nnames[4];

// PDG codes of the DECAY blocks (index 0 unused).
extern const int pdg_vector[4];
extern const int pdg_higgs[5];
extern const int pdg_neutrino[4];
extern const int pdg_lepton[4];
extern const int pdg_up[4];
extern const int pdg_down[4];

// Kallen function lambda(a, b, c) / c^2.
double L(double a, double b, double c);
double sqrtlambda(double a, double b, double c);

// Integrand records; "slot" is filled by the outer integrand in a private copy.
struct htt_params {
    double M, MW, mb, mt, x1, Gamma_t;
    int h;
};
struct htb_params {
    double M, MW, mb, mu, s, Gamma_t, md, gR, gL;
};
struct hvv_offshell_params {
    double M, mV, mV2, Gamma_V;
};
struct hvv_params {
    double M, x1, mV, Gamma_V;
};
struct hvh_params {
    double Mh, Mm, mV, Gamma_V;
};

double htt_fcn1(double x1, void* params);
double htt_fcn2(double x2, void* params);
double htb_fcn1(double s, void* params);
double htb_fcn2(double t, void* params);
double hvv_fcn(double x, void* params);
double hvv_fcn1(double x1, void* params);
double hvv_fcn2(double x2, void* params);
double hvh_fcn(double x, void* params);
// Feynman-parameter integrands of the loop functions; params points to one
// double r. Not used by the table itself.
double Lint_s(double x, void* params);
double Lint_p(double x, void* params);
double Lint_c(double x, void* params);
double fint(double x, void* params);
double gint(double x, void* params);

// Partial and total widths (GeV) of the four Higgs bosons and of the top
// quark for one model, computed on first request and cached. Higgs 1 = h,
// 2 = H, 3 = A, 4 = H+; vector bosons 1 = photon, 2 = Z, 3 = W; fermion
// generations 1..3. Not safe for concurrent use: the caches are filled without
// locking.
class DecayTable {
public:
    using complex = std::complex<double>;

    explicit DecayTable(THDM model);

    // Replaces the model and discards every cached width.
    void set_model(THDM model);
    THDM get_model() const { return model; }
    // QCD corrections on or off; set it before the first width is requested,
    // cached widths are not recomputed.
    void set_qcd(bool on) { qcd = on; }

    double get_gamma_hdd(int h, int i, int j);
    double get_gamma_huu(int h, int i, int j);
    double get_gamma_hll(int h, int i, int j);
    double get_gamma_hln(int h, int l, int n);
    double get_gamma_hdu(int h, int d, int u);
    double get_gamma_uhd(int u, int h, int d);
    double get_gamma_uhu(int u, int h, int u2);
    double get_gammatot_top();
    double get_gammatot_h(int h);
    double get_gammatot_v(int V) const { return sm.get_gamma_V(V); }
    // width/total, 0 below 1e-12 or for a non-positive total.
    static double br(double width, double total);

    double get_gamma_hvv(int h, int V);
    double get_gamma_hvh(int h, int V, int m);
    double get_gamma_hhh(int h, int i, int j);
    double get_gamma_hgg(int h);
    double get_gamma_hgaga(int h);
    double get_gamma_hZga(int h);

    // Two-body width into a fermion pair with the QCD correction selected by h.
    double hff_onshell(double M, double m1, double m1run, double m2, double m2run, complex cs, complex cp, int Nc,
                       int h, bool skip_log);
    // Charged Higgs into quarks with the full mass-dependent QCD correction.
    double hpff_onshell(double M, double m1, double m1run, double m2, double m2run, complex cs, complex cp, int Nc,
                        int h);
    double htt_onshell(double M, double m1, double m2, int Nc, int h);
    double htt_offshell(double M, double m1, double m2, int Nc, int h);
    double htb_offshell(double M, double m1, double m1run, double m2, double m2run, complex cs, complex cp, int Nc);
    static double PS2(double M, double m1, double m2);
    static double interp(double x, double y_on, double y_run, double p);
    static double BHp(double a, double b, double x, double y, double k);
    static double DHp(double a, double b, double x, double y, double k);
    static double DHm(double a, double b, double x, double y, double k);

    double hvv_all(int h, int V, double M);
    double hvv_onshell(int h, int V, double M);
    double hvv_offshell(int h, int V, double M);
    double hvh_onshell(int h, int V, int m, double M);

    double hgg(int h);
    double hgaga(int h);
    double hZga(int h);
    static complex ftau(double t);
    static complex gtau(double t);
    static complex F_sf(double t);
    static complex F_pf(double t);
    static complex F_0(double t);
    static complex F_1(double t);
    static complex I_1(double a, double b);
    static complex I_2(double a, double b);
    static complex FF_s(double a, double b);
    static complex FF_p(double a, double b);
    complex FW(double a, double b) const;
    static complex FHp(double a, double b);

    // Listings on standard output (leshouches false) or as DECAY blocks in f;
    // a DECAY block without a file writes nothing.
    void print_decay(const char* parent, const char* d1, const char* d2, double width, double br) const;
    void print_decay_LesHouches(FILE* f, double br, int id1, int id2) const;
    void print_width(int h);
    void print_decays(FILE* f, int h, bool full, bool leshouches);
    void print_decays(int h) { print_decays(nullptr, h, true, false); }
    void print_decays_LesHouches(FILE* f, int h, bool full) { print_decays(f, h, full, true); }
    void print_top_decays();
    void print_top_decays_LesHouches(FILE* f, bool full);

private:
    // A quark in a loop-induced decay: down-type quarks first, then up-type,
    // each with a positive MSbar mass.
    struct QuarkLoop {
        bool up_type;
        int generation;
        double mbar, pole;
        complex cs, cp;
    };
    std::vector<QuarkLoop> quark_loops(int h) const;
    double alphas(double Q) const;
    // MSbar mass of a quark run from Q0 to Q with pole-mass thresholds.
    double run_mass(double mbar, double Q0, double Q) const;
    double down_running_mass(int i, double M) const;
    double up_running_mass(int i, double M) const;
    void print_neutral_channels(FILE* f, int h, double G, bool leshouches);
    void print_charged_channels(FILE* f, double G, bool leshouches);

    THDM model;
    SM sm;
    double gammatot_h[5];
    double gamma_uhd[5][5][5];
    double gamma_uhu[5][5][5];
    double gamma_hdd[5][5][5];
    double gamma_huu[5][5][5];
    double gamma_hdu[5][5][5];
    double gamma_hll[5][5][5];
    double gamma_hln[5][5][5];
    double gamma_hgg[5];
    double gamma_hgaga[5];
    double gamma_hZga[5];
    double gamma_hvv[5][5];
    double gamma_hvh[5][5][5];
    double gamma_hhh[5][5][5];
    bool qcd = true;
};

}  // namespace tolvarin::thdm
