#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Math/domain/linalg/scalar.h"

#include <map>
#include <unordered_set>
#include <vector>

// Read-only questions about the blocks the parameter database holds.
class IDataMonitor {
public:
    virtual ~IDataMonitor() = default;
    // Every block of every active parameter type, each name once.
    virtual std::unordered_set<BlockName> get_all_blocks() = 0;
    virtual std::unordered_set<BlockName> get_blocks_list(ParameterType type) = 0;
    // Every entry of the block in the type's instance, with its current value.
    virtual std::map<LhaID, scalar_t> get_block_infos(const BlockName& block, ParameterType type) = 0;
    // The active types whose instance holds the block, in the database's order.
    virtual std::vector<ParameterType> get_type_of_block(const BlockName& block) = 0;
};
