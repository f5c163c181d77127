/*
 * Answers who owns a block or an entry by scanning the block tables type by type. A name alone may
 * have several owners, whereas a name with an index is resolved to one, the first rule that
 * matches deciding. No state is kept here, so the answers follow the tables as they stand at the
 * call.
 */
#include "Core/domain/ParamRouter.h"

#include "Common/Logger.h"
#include "Core/domain/ParameterBlockRepartition.h"

#include <stdexcept>

namespace {

// The scan order: for an entry, the first type whose table holds the block wins.
constexpr ParameterType kAllTypes[] = {
    ParameterType::SM,     ParameterType::BSM,         ParameterType::FLAVOR,
    ParameterType::WILSON, ParameterType::DECAY,       ParameterType::PASSTHROUGH,
    ParameterType::OBSERVABLE,
};

}  // namespace

std::vector<ParameterType> ParamRouter::GetType(const BlockName& name) {
    std::vector<ParameterType> types;
    for (ParameterType type : kAllTypes) {
        if (ParameterBlockRepartition::holds(ParameterBlockRepartition::get_blocks(type), name)) {
            types.push_back(type);
        }
    }
    return types;
}

// A shared block is settled here at once: an index outside its SM list goes to BSM, even one that
// no model defines, and never reaches the failure below.
ParameterType ParamRouter::GetType(const BlockName& name, const LhaID& id) {
    for (const auto& [shared_block, sm_ids] : ParameterBlockRepartition::sm_allowed_ids()) {
        if (shared_block == name) {
            const long first_index = static_cast<long>(id);
            return sm_ids.count(first_index) != 0 ? ParameterType::SM : ParameterType::BSM;
        }
    }
    if (ParameterBlockRepartition::is_custom_bsm_block(name)) {
        return ParameterType::BSM;
    }
    for (ParameterType type : kAllTypes) {
        if (ParameterBlockRepartition::holds(ParameterBlockRepartition::repartition().at(type), name)) {
            return type;
        }
    }
    TOLVARIN_FAIL(std::out_of_range, "Invalid Parameter", "Parameter", name, ",", id, "is undefined.");
}

std::unordered_set<BlockName> ParamRouter::GetOwnedBlocks(ParameterType type) {
    return ParameterBlockRepartition::get_blocks(type);
}
