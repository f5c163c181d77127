#pragma once

#include <memory>

class BlockSrc;
class DependentBlock;

// WPARAM_MATCH_BSM of a SUSY spectrum: (m_t(mu_W) / m_H+)^2 and the up- and
// down-type quark masses by generation, the third at the matching scale.
// No value is guarded (m_H+ = 0 gives an infinite entry).
struct SusyMatchingBlock {
    static void compute(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
};
