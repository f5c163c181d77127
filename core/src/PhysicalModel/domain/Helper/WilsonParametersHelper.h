#pragma once

#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/Helper/IWilsonParameterHelper.h"

#include <memory>
#include <unordered_set>

// The Standard-Model helper: composes, in WILSON, the scale-independent
// inputs WPARAM_SI_SM and the matching-scale inputs WPARAM_MATCH_SM on the
// first init, the running inputs WPARAM_RUN_SM with the first group, and the
// evolution matrices ETA_POWS, U_MATRIX and V_MATRIX with the first of the
// B, BPrime and BScalar groups. The Standard-Model blocks exist in every
// model.
//
// A flag is set, and a group recorded, only once the compositions before it
// have returned, so a failed init is tried again from the same step.
class WilsonParameterHelper : public IWilsonParameterHelper {
public:
    explicit WilsonParameterHelper(std::shared_ptr<IBlockComposer> composer);

    // The lepton of a call after the first has no effect: WPARAM_SI_SM keeps
    // the generation it was composed with.
    void init(int lepton, SymbolId<WGroupTag> group) override;
    // Forgets what was composed (the blocks stay): the next init composes
    // everything again.
    void cleanup() override;
    void init_scale_independent_block(int lepton) override;
    void init_matching_block() override;
    void init_running_block(SymbolId<WGroupTag> group) override;

    // ETA_POWS, U_MATRIX and V_MATRIX, unconditionally.
    void init_running_parameter_blocks_B();
    void init_running_parameter_blocks_MM();
    // ETA_POWS_MIXING, UM_MATRIX_5 and UM_MATRIX_4, unless the composer
    // records all three already. They read EW_SCALE, B_SCALE and the
    // Standard-Model QCD and MASS blocks.
    static void compose_meson_mixing_running_blocks(const std::shared_ptr<IBlockComposer>& composer);

    bool running_block_initialized = false;
    bool b_running_blocks_initialized = false;
    // Case-insensitive, as group names are.
    std::unordered_set<SymbolId<WGroupTag>> initialized_groups;
};
