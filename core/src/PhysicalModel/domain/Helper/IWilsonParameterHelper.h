#pragma once

#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/IBlockComposer.h"

#include <memory>
#include <utility>

// Creates, per physics model, the WILSON input blocks that the matching
// formulas and the running functions read, through the build's composer.
// The Wilson builder calls init(2, group) for every requested group, the
// Standard-Model helper first.
//
// Used by the thread that builds the Wilson groups; nothing is guarded.
class IWilsonParameterHelper {
public:
    explicit IWilsonParameterHelper(std::shared_ptr<IBlockComposer> composer_) : composer(std::move(composer_)) {}
    virtual ~IWilsonParameterHelper() = default;

    // `lepton` is a charged-lepton generation (1 electron, 2 muon, 3 tau).
    virtual void init(int lepton, SymbolId<WGroupTag> group) = 0;
    virtual void cleanup() = 0;
    virtual void init_scale_independent_block(int lepton) = 0;
    virtual void init_matching_block() = 0;
    virtual void init_running_block(SymbolId<WGroupTag> group) = 0;

    // Shared with the builder, the other helpers and the groups; every block
    // of every helper is composed through it.
    std::shared_ptr<IBlockComposer> composer;
    // Set once init has composed the helper's core blocks.
    bool initialized = false;
};
