#pragma once

#include "PhysicalModel/domain/Helper/IWilsonParameterHelper.h"

// The two-Higgs-doublet helper: composes, in WILSON, the scale-independent
// inputs of the two-Higgs-doublet matching (WPARAM_SI_BSM: Higgs mass ratios
// to the W mass, the charged-Higgs mass, beta, alpha, Yukawa couplings) and
// the one matching-scale input WPARAM_MATCH_BSM, (m_t(mu_W) / m_H+)^2. It
// composes both on the first init that returns normally and nothing after;
// it has no running blocks and writes no log line.
class THDMParameterHelper : public IWilsonParameterHelper {
public:
    explicit THDMParameterHelper(std::shared_ptr<IBlockComposer> composer);

    // `lepton` and `group` are not used: the lepton generation of entry 10
    // is read from WPARAM_SI_SM each time the block is computed.
    void init(int lepton, SymbolId<WGroupTag> group) override;
    void cleanup() override {}
    void init_scale_independent_block(int lepton) override;
    void init_matching_block() override;
    void init_running_block(SymbolId<WGroupTag>) override {}
};
