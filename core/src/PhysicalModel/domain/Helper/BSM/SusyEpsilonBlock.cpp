/*
 * Computes the epsilon loop factors of the SUSY corrections from the spectrum and some
 * Standard-Model inputs. Masses, mixings and couplings are read first, with fallbacks for an
 * optional fifth neutralino and for missing Yukawa couplings. Sbottom and stop sums are then
 * combined into the factors. Two of these, eps_02 and eps_4, are complete only after the loop over
 * neutralinos, and eps_3 and eps_5 are built from earlier ones before everything is stored.
 */
#include "PhysicalModel/domain/Helper/BSM/SusyEpsilonBlock.h"

#include "Common/Logger.h"
#include "Common/Mapper/MassType.h"
#include "Common/Mapper/ParameterType.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/adapters/ParameterProxy.h"
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace susy_epsilon_block {

double re(const BlockSrc& src, const char* block, const LhaID& id) {
    return static_cast<double>(src.get_val(block, id));
}

double mass(const BlockSrc& src, int pdg) { return re(src, "MASS", LhaID{pdg}); }

// The block is tested before it is opened, because YU and YD are listed as sources only when the
// spectrum has them.
bool holds(const BlockSrc& src, const std::string& block, const LhaID& id) {
    return src.has_block(block) && src.block(block)->contains(id);
}

// The scale at which the strong coupling of the gluino terms is taken.
constexpr double kGluinoCouplingScale = 2448.0;

}  // namespace susy_epsilon_block

void SusyEpsilonBlock::compute(const std::string& neutralino_mixing, const BlockSrc& src,
                               std::shared_ptr<DependentBlock> block) {
    using std::numbers::pi;
    using susy_epsilon_block::holds;
    using susy_epsilon_block::mass;
    using susy_epsilon_block::re;

    // 1. Couplings and masses.
    const double g = re(src, "GAUGE", LhaID{2});
    // SMINPUTS 1 holds the inverse of the electromagnetic coupling, hence the reciprocal.
    const double alpha = 1.0 / re(src, "SMINPUTS", LhaID{1});
    const double m_sbottom1 = mass(src, 1000005);
    const double m_sbottom2 = mass(src, 2000005);
    const double m_stop1 = mass(src, 1000006);
    const double m_stop2 = mass(src, 2000006);
    const double m_sstrange = mass(src, 1000003);
    const double m_gluino = mass(src, 1000021);
    const double m_chargino1 = mass(src, 1000024);
    const double m_chargino2 = mass(src, 1000037);
    const double mu = re(src, "HMIX", LhaID{1});
    const double m_q3 = re(src, "MSOFT", LhaID{43});
    const double m_d3 = re(src, "MSOFT", LhaID{49});
    // The position in this list fixes the mixing row used later: element n belongs to row n + 1,
    // so the order must not change.
    std::vector<double> neutralinos{mass(src, 1000022), mass(src, 1000023), mass(src, 1000025), mass(src, 1000035)};

    // 2. A fifth neutralino counts only with its mixing row.
    const double m5 = holds(src, "MASS", LhaID{1000045}) ? mass(src, 1000045) : 0.0;
    // Columns 3 and 4 are the ones the neutralino loop reads, so these two elements decide whether
    // row 5 is usable. If either is missing while the mass is nonzero, the warning is logged and
    // four neutralinos are used.
    const bool row5_started = holds(src, neutralino_mixing, LhaID{5, 3});
    const char* const kIgnoredFifth =
        "EPSILON_SUSY: MASS(1000045) is present but NMIX/NMNMIX row 5 is incomplete; ignoring neutralino 5.";
    if (!row5_started) {
        if (m5 != 0.0) {
            TOLVARIN_LOG(WARN, "", kIgnoredFifth);
        }
    } else if (m5 != 0.0) {
        if (holds(src, neutralino_mixing, LhaID{5, 4})) {
            neutralinos.push_back(m5);
        } else {
            TOLVARIN_LOG(WARN, "", kIgnoredFifth);
        }
    }

    // 3. Trilinear couplings, tan(beta) and the third-generation Yukawas.
    const double a_b = re(src, "AD", LhaID{3, 3});
    const double a_t = re(src, "AU", LhaID{3, 3});
    const double t = re(src, "HMIX", LhaID{2});
    const double m_w = mass(src, 24);
    // With t = tan(beta), t / root is sin(beta) and 1 / root is cos(beta). For t = 0.75 root is
    // 1.25, giving 0.6 and 0.8.
    const double root = std::sqrt(1.0 + t * t);
    bool rebuilt = false;
    double y_t = 0.0;
    if (holds(src, "YU", LhaID{3, 3})) {
        y_t = re(src, "YU", LhaID{3, 3});
    } else {
        // Inverts the tree-level mass relation: the running top mass times g over sqrt(2) times
        // the W mass times sin(beta). The bottom coupling below uses cos(beta) instead.
        y_t = g * re(src, "WPARAM_MATCH_SM", LhaID{6}) / (std::numbers::sqrt2 * m_w * t / root);
        rebuilt = true;
    }
    double y_b = 0.0;
    if (holds(src, "YD", LhaID{3, 3})) {
        y_b = re(src, "YD", LhaID{3, 3});
    } else {
        y_b = g * re(src, "WPARAM_MATCH_SM", LhaID{5, 1}) / (std::numbers::sqrt2 * m_w / root);
        rebuilt = true;
    }
    // One warning serves both couplings, whichever of them had to be rebuilt.
    if (rebuilt) {
        TOLVARIN_LOG(WARN, "",
                     "EPSILON_SUSY: YU(3,3)/YD(3,3) missing; using Yukawas reconstructed from running quark masses.");
    }

    // 4. Mixing, the weak mixing angle, the coupling and the soft scale.
    const double b11 = re(src, "SBOTMIX", LhaID{1, 1});
    const double b12 = re(src, "SBOTMIX", LhaID{1, 2});
    const double t11 = re(src, "STOPMIX", LhaID{1, 1});
    const double t12 = re(src, "STOPMIX", LhaID{1, 2});
    const double u12 = re(src, "UMIX", LhaID{1, 2});
    const double u22 = re(src, "UMIX", LhaID{2, 2});
    const double v12 = re(src, "VMIX", LhaID{1, 2});
    const double v22 = re(src, "VMIX", LhaID{2, 2});
    const double sin2_theta_w = re(src, "WPARAM_SI_SM", LhaID{4});
    // Taken at a fixed scale, whatever the gluino mass of the spectrum, while q below follows the
    // scale of MSOFT.
    const double alpha_s = QCDHelper::alpha_s(susy_epsilon_block::kGluinoCouplingScale, MassType::POLE, MassType::POLE);
    const double q = ParameterProxy(ParameterType::BSM).get_scale("MSOFT");
    const double m2 = re(src, "MSOFT", LhaID{2});

    // 5. Loop factors.
    const double k_g = 2.0 * alpha_s / (3.0 * pi);
    const double k_w = alpha * mu * m2 / (4.0 * pi * sin2_theta_w);
    const double k_t = y_t * y_t / (16.0 * pi * pi);
    const double k_b = y_b * y_b / (16.0 * pi * pi);
    const double p1 = b11 * b11;
    const double p2 = b12 * b12;
    const double q1 = t11 * t11;
    const double q2 = t12 * t12;
    // Dividing by the squared squark mass offsets the product mu * m2 in k_w, so that k_w times
    // this term is dimensionless.
    const auto wino = [&](double m) { return H2(m2 * m2 / (m * m), mu * mu / (m * m)) / (m * m); };
    // Both masses are squared, so the sign of a neutralino mass does not matter here; it survives
    // in the division by m_n further down.
    const auto ratio = [](double m, double over) { return m * m / (over * over); };
    // Stop-sbottom sums: gluino and neutralino G pair t1 with b2 first, the
    // neutralino S pairs t2 with b1 first.
    const auto g_sum = [&](double over) {
        const double xt1 = ratio(m_stop1, over), xt2 = ratio(m_stop2, over);
        const double xb1 = ratio(m_sbottom1, over), xb2 = ratio(m_sbottom2, over);
        return q1 * p1 * H2(xt1, xb2) + q1 * p2 * H2(xt1, xb1) + q2 * p1 * H2(xt2, xb2) + q2 * p2 * H2(xt2, xb1);
    };
    // The weights are the same as in g_sum, but the stop and sbottom labels are swapped: q1 * p1
    // goes with t2 and b1 here, with t1 and b2 there.
    const auto s_sum = [&](double over) {
        const double zt1 = ratio(m_stop1, over), zt2 = ratio(m_stop2, over);
        const double zb1 = ratio(m_sbottom1, over), zb2 = ratio(m_sbottom2, over);
        return q1 * p1 * H2(zt2, zb1) + q1 * p2 * H2(zt2, zb2) + q2 * p1 * H2(zt1, zb1) + q2 * p2 * H2(zt1, zb2);
    };

    const double w_sbottom = p1 * wino(m_sbottom1) + p2 * wino(m_sbottom2);
    const double w_stop = q1 * wino(m_stop1) + q2 * wino(m_stop2);
    const double gluino_sbottom = (a_b / t - mu) / m_gluino;

    const double eps_01 =
        0.5 * k_w * w_sbottom +
        k_g * (gluino_sbottom * H2(ratio(m_sbottom1, m_gluino), ratio(m_sbottom2, m_gluino)) -
               (B(m_gluino, m_sbottom1, q) + B(m_gluino, m_sbottom2, q)) / (2.0 * t));
    // Not const, because the neutralino loop adds its bottom-Yukawa part. The mixing weights are
    // crossed: q2 goes with the first stop, q1 with the second.
    double eps_02 = -k_g * (a_t / t + mu) / m_gluino *
                    (q2 * H2(ratio(m_stop1, m_gluino), ratio(m_sstrange, m_gluino)) +
                     q1 * H2(ratio(m_stop2, m_gluino), ratio(m_sstrange, m_gluino)));
    const double eps_1 = (-g * g * m2 / mu * H2(m_q3 * m_q3 / (mu * mu), m2 * m2 / (mu * mu)) +
                          a_b * y_b * y_b / mu * H2(m_q3 * m_q3 / (mu * mu), m_d3 * m_d3 / (mu * mu))) /
                         (16.0 * pi * pi);
    // The chargino masses divide with their sign, while the arguments of H2 contain only their
    // squares.
    const double eps_2 =
        k_w * w_stop +
        k_t * (mu / t - a_t) *
            (u12 * v12 / m_chargino1 * H2(ratio(m_stop1, m_chargino1), ratio(m_stop2, m_chargino1)) +
             u22 * v22 / m_chargino2 * H2(ratio(m_stop1, m_chargino2), ratio(m_stop2, m_chargino2)));
    double eps_4 = k_w * (w_sbottom + 0.5 * w_stop) + k_g * gluino_sbottom * g_sum(m_gluino);
    for (std::size_t n = 0; n < neutralinos.size(); ++n) {
        const int row = static_cast<int>(n) + 1;
        const std::complex<double> n3 = src.get_val(neutralino_mixing, LhaID{row, 3});
        const std::complex<double> n4 = src.get_val(neutralino_mixing, LhaID{row, 4});
        // The real part is taken after multiplying. A row with both elements equal to 0.5i gives
        // -0.25, whereas the product of the separate real parts would be zero.
        const double mixing = (n3 * n4).real();
        const double m_n = neutralinos[n];
        // The top-Yukawa part goes to eps_4 with the stop-sbottom sum s_sum, the bottom-Yukawa
        // part to eps_02 with g_sum.
        eps_4 += k_t * (a_t - mu / t) * mixing * s_sum(m_n) / m_n;
        eps_02 += k_b * (mu / t) * mixing * g_sum(m_n) / m_n;
    }
    const double eps_3 = eps_01 + eps_2;
    // The square of the tan(beta)-enhanced correction: t = 10 and eps_3 = 0.01 give 1.1 squared,
    // or 1.21.
    const double eps_5 = (1.0 + t * eps_3) * (1.0 + t * eps_3);

    // 6. Entries.
    const WilsonBlockEntry out(std::move(block));
    // The two parts numbered 01 and 02 are stored under two-index codes beginning with 0, the
    // others under their single number.
    out.store(LhaID{0, 1}, eps_01);
    out.store(LhaID{0, 2}, eps_02);
    out.store(LhaID{1}, eps_1);
    out.store(LhaID{2}, eps_2);
    out.store(LhaID{3}, eps_3);
    out.store(LhaID{4}, eps_4);
    out.store(LhaID{5}, eps_5);
}
