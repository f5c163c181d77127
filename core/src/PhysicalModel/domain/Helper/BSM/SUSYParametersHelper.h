#pragma once

#include "PhysicalModel/domain/Helper/IWilsonParameterHelper.h"

// The SUSY helper: composes, in WILSON, the four blocks the SUSY coefficient
// formulas read: WPARAM_SI_BSM (scale-independent quantities), then
// WPARAM_MATCH_BSM and MATRIX_BSM (matching-scale quark masses, couplings
// and chargino loop sums), then EPSILON_SUSY (loop factors). The Standard-
// Model helper must have composed its blocks first. All four are composed by
// the first init that returns normally, whatever its arguments; later calls
// do nothing. No running blocks of its own.
class SUSYParameterHelper : public IWilsonParameterHelper {
public:
    explicit SUSYParameterHelper(std::shared_ptr<IBlockComposer> composer);

    void init(int level, SymbolId<WGroupTag> group) override;
    void cleanup() override {}
    // The integer is not used.
    void init_scale_independent_block(int level) override;
    void init_matching_block() override;
    void init_running_block(SymbolId<WGroupTag>) override {}
    // Reads the spectrum's block set now: the neutralino mixing is NMNMIX
    // when the spectrum has it, else NMIX, and YU, YD are sources only when
    // present. A later change of the block set needs a new composition.
    void init_epsilon_block();
};
