#include "PhysicalModel/domain/Helper/BSM/SusyScaleIndependentBlock.h"

#include "Common/Mapper/MassType.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace susy_scale_independent_block {

double mass(const BlockSrc& src, int pdg) { return static_cast<double>(src.get_val("MASS", LhaID{pdg})); }

template <std::size_t N>
std::array<double, N> masses(const BlockSrc& src, const std::array<int, N>& pdg) {
    std::array<double, N> values{};
    for (std::size_t n = 0; n < N; ++n) {
        values[n] = mass(src, pdg[n]);
    }
    return values;
}

// The up squarks mix in flavour unless the first row of USQMIX holds an
// exact zero; the row is read up to its first zero only.
bool up_squarks_mix(const BlockSrc& src) {
    for (int i = 1; i <= 6; ++i) {
        const scalar_t element = src.get_val("USQMIX", LhaID{1, i});
        if (element.real() == 0.0 && element.imag() == 0.0) {
            return false;
        }
    }
    return true;
}

}  // namespace susy_scale_independent_block

void SusyScaleIndependentBlock::compute(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    using std::numbers::pi;
    using susy_scale_independent_block::mass;
    using susy_scale_independent_block::masses;

    const double m_w = mass(src, 24);
    // SLHA gives a gluino mass eigenvalue with its sign as a phase: the
    // coupling runs to the physical mass, its modulus.
    const double m_gluino = std::fabs(mass(src, 1000021));
    const double alpha_s = QCDHelper::alpha_s(m_gluino, MassType::POLE, MassType::POLE);
    const scalar_t v_ts = src.get_val("VCKM", LhaID{2, 1});
    const scalar_t v_tb = src.get_val("VCKM", LhaID{2, 2});
    const scalar_t g = src.get_val("GAUGE", LhaID{2});
    const double tan_beta = static_cast<double>(src.get_val("HMIX", LhaID{2}));
    const double beta = std::atan(tan_beta);
    const scalar_t m_charged = src.get_val("MASS", LhaID{37});
    // The mixing angle comes from the t~1 row alone: SLHA fixes that row as
    // (t~L, t~R) content of t~1, but leaves the sign of the t~2 row free, and
    // spectrum generators write it either as a rotation or as a reflection
    // (SPS1a's O_22 = -O_11). Reading cos(theta) from O_22 flips the sign of
    // the left-right stop mixing for a reflection and, with it, the sign of
    // the chargino loops in C7 and C8.
    const double x11 = static_cast<double>(src.get_val("STOPMIX", LhaID{1, 1}));
    const double x12 = static_cast<double>(src.get_val("STOPMIX", LhaID{1, 2}));
    const auto leptons = masses<3>(src, {11, 13, 15});
    const auto charginos = masses<2>(src, {1000024, 1000037});
    auto up_squarks = masses<6>(src, {1000002, 1000004, 1000006, 2000002, 2000004, 2000006});
    const auto down_squarks = masses<6>(src, {1000001, 1000003, 1000005, 2000001, 2000003, 2000005});
    const auto sneutrinos = masses<3>(src, {1000012, 1000014, 1000016});

    const double ckm_product = (v_ts * v_tb).real();
    const double normalisation = (1.0 / (g * g * ckm_product)).real();
    const bool flavour_mixing = susy_scale_independent_block::up_squarks_mix(src);
    if (flavour_mixing) {
        std::sort(up_squarks.begin(), up_squarks.end());
    }

    const WilsonBlockEntry out(std::move(block));
    out.store(LhaID{1}, real(pow(m_charged / m_w, 2.0)));
    out.store(LhaID{2}, std::cos(beta));
    out.store(LhaID{3}, std::sin(beta));
    out.store(LhaID{4}, x11);
    out.store(LhaID{5}, x12);
    out.store(LhaID{6}, beta);
    out.store(LhaID{7}, 1.0 / tan_beta);
    out.store(LhaID{8}, -tan_beta);
    out.store(LhaID{9}, alpha_s);
    out.store(LhaID{10}, 1.0 - 7.0 * alpha_s / (12.0 * pi));
    out.store(LhaID{11}, 1.0 + alpha_s / (4.0 * pi));
    for (int j = 0; j < 3; ++j) out.store(LhaID{12, j}, leptons[j]);
    for (int k = 0; k < 2; ++k) out.store(LhaID{13, k}, charginos[k]);
    for (int a = 0; a < 6; ++a) out.store(LhaID{14, a}, up_squarks[a]);
    for (int a = 0; a < 6; ++a) out.store(LhaID{15, a}, down_squarks[a]);
    for (int m = 0; m < 3; ++m) out.store(LhaID{16, m}, sneutrinos[m]);
    out.store(LhaID{17}, flavour_mixing ? 1.0 : 0.0);
    out.store(LhaID{18}, -normalisation / 2.0);
    out.store(LhaID{19}, normalisation);
}
