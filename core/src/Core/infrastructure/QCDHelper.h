#pragma once

#include "Common/Mapper/MassType.h"
#include "Core/infrastructure/QCDConstants.h"

#include <array>
#include <vector>

// The strong coupling and the quark masses in the MSbar scheme, with the
// flavour thresholds and the QCD scales of the Standard-Model parameters,
// and the heavy-quark scheme conversions that fill the block "QCD". Every
// mass, scale and Lambda is in GeV; a scale is mu, never mu^2.
//
// The thresholds and Lambdas are read once and kept by each thread for the
// Standard-Model instance it reads (its runtime context's, else the
// process-wide one) until SMINPUTS, MASS or QCD changes, so a changed input
// is seen at the next call. Nothing kept is shared between threads.
//
// Of the two MassType arguments the first picks the bottom threshold (pole
// mass or mb(mb)) and the second the top threshold (pole mass or mt(mt)).
class QCDHelper {
public:
    QCDHelper() = delete;

    static const QCDConstants _static_constants;
    static const QCDConstants* const constants;

    // Registers the dependent block "QCD" of the Standard-Model parameters;
    // its entries are computed on their first read.
    static void Init();

    static double alpha_s(double scale, MassType m_b_type, MassType m_t_type);
    // alpha_s(scale, m_b_type, m_t_type) at many scales, the calling thread's
    // inputs looked up once when it is made: a quadrature reads the coupling
    // at hundreds of nodes while nothing writes the database. Lives on the
    // stack of the thread that made it, within one computation.
    class CouplingOnThread {
    public:
        CouplingOnThread(MassType m_b_type, MassType m_t_type);
        double operator()(double scale) const;

    private:
        const void* inputs;
        MassType m_b_type;
        MassType m_t_type;
    };
    // Every number alpha_s(scale, m_b_type, m_t_type) reads besides the scale,
    // on the calling thread: where they are the same, so is the coupling at
    // every scale (and so is whether it fails). Light masses ordered so that
    // fewer than three flavours are active at or above m_s would also read a
    // Lambda no block holds, and fail.
    static std::vector<double> alpha_s_inputs(MassType m_b_type, MassType m_t_type);
    // Every number msbar_mass(pdg, scale, m_b_type, m_t_type) reads besides
    // its arguments, on the calling thread: those of alpha_s_inputs, in its
    // order, then the MS-bar bottom and top masses the runs of b and t start
    // from.
    static std::array<double, 13> msbar_mass_inputs(MassType m_b_type, MassType m_t_type);
    // Three-loop coupling for the given Lambda and nf (1 to 6), no thresholds.
    static double alpha_s_explicit(double scale, double lambda, int nf);
    static int get_nf(double scale, MassType m_b_type, MassType m_t_type);
    static double get_lambda(double scale, MassType m_b_type, MassType m_t_type);
    // d, u, s, c, b and t threshold masses, in PDG order.
    static std::vector<double> getOrderedMasses(MassType m_b_type, MassType m_t_type);
    // The Lambda in [0.001, 1] GeV for which alpha_s(scale; Lambda, nf) is
    // target_alpha, to full double precision.
    static double match_lambda(double target_alpha, double scale, int nf);

    static double R(double alpha, int nf);
    static double runMass(double mass, double scale_from, double scale_to, int nf, MassType m_b_type,
                          MassType m_t_type);
    static double msbar_mass(int pdg, double scale, MassType m_b_type, MassType m_t_type);

    static double calc_mb_pole(double lambda5);
    static double calc_mb_pole_one_loop(double lambda5);
    static double calc_mc_pole(double lambda4);
    static double calc_mc_pole_one_loop(double lambda4);
    static double calc_mb_1S(double lambda4, double mb_pole);
    static double calc_mb_kinematic(double mb_msbar, double lambda3);
    static double calc_mt_mt(double lambda6_pole, double lambda5);
};
