/*
 * Computes the top-box LO value of operator 1 for B_d, B_s and K mixing. Each constructor declares
 * its sources with a pair of down-type column indices, and its compute_LO reads the same pair. The
 * two B systems share b_meson_box, while K forms its own real product.
 */
#include "PhysicalModel/domain/WCoef/MesonMixingCoefficients.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

namespace meson_mixing_coefficients {

constexpr double kTwoPi = 6.283185307179586;

// x_t, G_F, M_W and two CKM elements of the top row, in the order read.
std::unordered_set<ParamId> top_box_sources(long first_down, long second_down) {
    using namespace sm_matching;
    // Indices count from 0: row 2 is top, and columns 0, 1 and 2 are d, s and b. The pair (0, 2)
    // therefore means V_td and V_tb.
    return {x_t_source(), sm_source("SMINPUTS", 2), m_w_source(), sm_source("VCKM", 2, first_down),
            sm_source("VCKM", 2, second_down)};
}

// read takes the same column pair as top_box_sources; a different pair would read elements that
// were not declared.
struct TopBoxInputs {
    double x;
    double g_f;
    double m_w;
    std::complex<double> v_first;
    std::complex<double> v_second;

    static TopBoxInputs read(const ParamSrc& src, long first_down, long second_down) {
        TopBoxInputs in{};
        in.x = sm_matching::x_t(src);
        in.g_f = sm_matching::source_ids().sminputs.read(src, 2);
        in.m_w = sm_matching::w_mass(src);
        in.v_first = sm_matching::source_ids().vckm.read(src, 2, first_down);
        in.v_second = sm_matching::source_ids().vckm.read(src, 2, second_down);
        return in;
    }
};

// (G_F M_W conj(V_tq) V_tb / 2 pi)^2 S0(x_t) for q = d (0) or s (1).
std::complex<double> b_meson_box(const ParamSrc& src, long light_down) {
    const TopBoxInputs in = TopBoxInputs::read(src, light_down, 2);
    const double S = S0(in.x);
    const double a = in.g_f * in.m_w;
    const std::complex<double> w = (a * std::conj(in.v_first)) * in.v_second;
    const std::complex<double> z = w / kTwoPi;
    // Squaring z itself, not its modulus, keeps the CKM phase and doubles it: a phase of 0.4 in w
    // becomes 0.8 here.
    return z * z * S;
}

}  // namespace meson_mixing_coefficients

C_mix_bd_1::C_mix_bd_1() : StandardModelCoefficient<C_mix_bd_1>("C_BD_1", WGroup::MESON_MIXING) {
    set_formula(QCDOrder::LO, meson_mixing_coefficients::top_box_sources(0, 2), compute_LO);
}

std::complex<double> C_mix_bd_1::compute_LO(const ParamSrc& src) {
    return meson_mixing_coefficients::b_meson_box(src, 0);
}

C_mix_bs_1::C_mix_bs_1() : StandardModelCoefficient<C_mix_bs_1>("C_BS_1", WGroup::MESON_MIXING) {
    set_formula(QCDOrder::LO, meson_mixing_coefficients::top_box_sources(1, 2), compute_LO);
}

std::complex<double> C_mix_bs_1::compute_LO(const ParamSrc& src) {
    return meson_mixing_coefficients::b_meson_box(src, 1);
}

C_mix_sd_1::C_mix_sd_1() : StandardModelCoefficient<C_mix_sd_1>("C_SD_1", WGroup::MESON_MIXING) {
    set_formula(QCDOrder::LO, meson_mixing_coefficients::top_box_sources(0, 1), compute_LO);
}

std::complex<double> C_mix_sd_1::compute_LO(const ParamSrc& src) {
    const auto in = meson_mixing_coefficients::TopBoxInputs::read(src, 0, 1);
    // Taking the modulus first drops the phase, so the imaginary part is exactly 0.
    const double m = std::abs(in.v_second * std::conj(in.v_first));
    // r is the square of one factor, written out as a product.
    const double r = (m * in.g_f * in.m_w / meson_mixing_coefficients::kTwoPi) *
                     (m * in.g_f * in.m_w / meson_mixing_coefficients::kTwoPi);
    return {S0(in.x) * r, 0.0};
}
