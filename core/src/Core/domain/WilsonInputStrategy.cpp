#include "Core/domain/WilsonInputStrategy.h"

#include "Common/Logger.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

#include <stdexcept>

std::unordered_set<BlockName> WilsonInputStrategy::initializeParameters(Parameters& p) {
    return p.init_blocks(ParameterType::WILSON);
}

void WilsonInputStrategy::postInitialization(Parameters& p) {
    IParameterDatabase& database = ParameterServices::database();
    database.check_if_ready();
    const std::optional<bool> has_input = database.flag(DatabaseFlag::HAS_WILSON_INPUT);
    if (!has_input) {
        throw std::out_of_range("map::at");
    }
    if (!*has_input) {
        return;
    }
    // A card without the block, read with the flag, would otherwise fail
    // with the lookup's bare "Block not found FWCOEF".
    if (p.get_accessor()->find(FWCOEF) == nullptr) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Block not found FWCOEF:",
                      "the database was initialised with HAS_WILSON_INPUT, which takes the Wilson coefficients from "
                      "the card's FWCOEF block, and the card has none. Give the block in the card (as "
                      "input_files/np_c9_c10.flha does), or initialise without HAS_WILSON_INPUT.");
    }
    // The coefficients given in the input hold at the scale of their block,
    // so that scale is the matching scale.
    const double scale = p.get_block_scale(FWCOEF);
    if (p.exist(BlockName("EW_SCALE"), LhaID{1})) {
        p.setBlockValue(BlockName("EW_SCALE"), LhaID{1}, scalar_t(scale, 0.0));
        return;
    }
    DependentBlockManager::addDependentBlock(
        "EW_SCALE", {}, ParameterType::WILSON, [scale](const BlockSrc&, std::shared_ptr<DependentBlock> block) {
            const ParamId id(ParameterType::WILSON, block->get_name(), LhaID{1});
            block->store_or_assign(LhaID{1}, std::make_shared<Parameter>(id, scale, 0.0, 0.0));
        });
}
