#pragma once

// The MSbar electromagnetic coupling below the Z mass: run down from M_Z to
// the hadronic scale mu_b with five quark flavours, matched to four flavours
// across the b threshold, and run on to the charm scale mu_c. The results are
// published as the dependent block "EW" of the Standard-Model parameters,
// the only source of alpha in the library. Scales and masses are in GeV,
// unsquared; the operations square them where a logarithm or a bound needs it.
class EWHelper {
public:
    EWHelper() = delete;

    // Integral over s from mu1^2 to mu2^2 of a_s(sqrt(s))^n / s, a_s = alpha_s/pi
    // with pole thresholds: the order-n QCD correction of the hadronic vacuum
    // polarisation per unit of charge.
    static double I_s(int n, double mu1, double mu2);
    static double delta_lept(double mu1, double mu2, double alpha);
    static double delta_part(double mu1, double mu2, int n, double alpha);
    static double delta_had(double mu1, double mu2, int n, double alpha);
    static double pi_heavy(double scale, double charge, double mass, double n_light, double alpha);
    static double pi_light_heavy(double scale, double mass, double n_light);

    static double alpha_5_mu_b(double inverse_alpha_mz, double mz, double mu_b);
    static double alpha_4_mu_b(double inverse_alpha_mz, double mz, double m_b, double mu_b);
    static double alpha_4_mu_c(double inverse_alpha_mz, double mz, double m_b, double mu_b, double mu_c);

    // The coupling has no running of its own: always throws std::logic_error.
    [[noreturn]] static double alpha_em(double scale);

    // Registers the dependent block "EW"; its entries are computed on their first read.
    static void Init();
};
