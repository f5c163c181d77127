/*
 * Turns quark and charged-Higgs masses from the source blocks into plain real entries of the
 * target block. The squared top ratio goes under id 1, the up-type masses under {2, g} and the
 * down-type masses under {3, g}, with g counted from 0. All inputs are read before the first entry
 * is written.
 */
#include "PhysicalModel/domain/Helper/BSM/SusyMatchingBlock.h"

#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"

void SusyMatchingBlock::compute(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const scalar_t m_t = src.get_val("WPARAM_MATCH_SM", LhaID{6});
    const scalar_t m_charged = src.get_val("MASS", LhaID{37});
    const double m_u = static_cast<double>(src.get_val("MASS", LhaID{2}));
    const double m_c = static_cast<double>(src.get_val("MASS", LhaID{4}));
    const double m_d = static_cast<double>(src.get_val("MASS", LhaID{1}));
    // At mu_W, as m_b: the right chargino couplings X_R(s) and X_R(b) carry
    // the two Yukawa couplings, whose ratio C7' and C8' scale with.
    const double m_s = static_cast<double>(src.get_val("MASS_EW_SCALE", LhaID{3}));
    const double m_b = static_cast<double>(src.get_val("WPARAM_MATCH_SM", LhaID{5, 1}));
    // The division comes first, then the square: m_t = 160 and m_charged = 400 give 0.4 and an
    // entry of 0.16.
    const double top_ratio = static_cast<double>(pow(m_t / m_charged, 2.0));

    const WilsonBlockEntry out(std::move(block));
    out.store(LhaID{1}, top_ratio);
    out.store(LhaID{2, 0}, m_u);
    out.store(LhaID{2, 1}, m_c);
    out.store(LhaID{2, 2}, static_cast<double>(m_t));
    out.store(LhaID{3, 0}, m_d);
    out.store(LhaID{3, 1}, m_s);
    out.store(LhaID{3, 2}, m_b);
}
