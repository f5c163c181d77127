/*
 * Marks the value blocks of one Wilson group as frozen or releases them again. Both directions
 * build block names with the same two helpers, so they address the same blocks, and both hold one
 * exclusive lock from before the first block changes until they return.
 */
#include "BusinessLogic/adapters/WilsonFreezer.h"

#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Core/adapters/Freezer.h"
#include "Core/domain/WilsonBlocksLock.h"

#include <string>
#include <utility>

namespace wilson_freezer_blocks {

std::string matching_block(const SymbolId<WGroupTag>& group) {
    return group.name + "_" + scaletype_mapping().at(ScaleType::MATCHING);
}

std::string hadronic_block(const SymbolId<WGroupTag>& group, WilsonBasis basis) {
    return group.name + "_" + scaletype_mapping().at(ScaleType::HADRONIC) + "_" + wilsonbasis_mapping().at(basis);
}

}  // namespace wilson_freezer_blocks

WilsonFreezer::WilsonFreezer(std::shared_ptr<IObsWilsonProxy> proxy) : proxy(std::move(proxy)) {}

// The blocks are shared with every facade's reads: they change state under
// the Wilson blocks' lock.
void WilsonFreezer::freeze(SymbolId<WGroupTag> group) {
    // The lock also covers the proxy's answer, so the loop over the bases runs under it too.
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    Freezer::freeze(ParameterType::WILSON, wilson_freezer_blocks::matching_block(group));
    for (WilsonBasis basis : proxy->get_bases(group)) {
        Freezer::freeze(ParameterType::WILSON, wilson_freezer_blocks::hadronic_block(group, basis));
    }
}

void WilsonFreezer::unfreeze(SymbolId<WGroupTag> group) {
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    Freezer::unfreeze(ParameterType::WILSON, wilson_freezer_blocks::matching_block(group));
    // The bases are asked for afresh, not remembered from freeze(): a hadronic block is released
    // here if the proxy still lists its basis.
    for (WilsonBasis basis : proxy->get_bases(group)) {
        Freezer::unfreeze(ParameterType::WILSON, wilson_freezer_blocks::hadronic_block(group, basis));
    }
}
