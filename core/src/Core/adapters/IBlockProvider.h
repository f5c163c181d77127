#pragma once

#include "Common/LhaID.h"
#include "Math/domain/linalg/scalar.h"

#include <map>
#include <string>
#include <unordered_set>

// Read port on the blocks of one kind of parameter: existence, names,
// content and printing, without handing out the blocks themselves.
template <typename Kind, typename Name>
class IBlockProvider {
public:
    virtual bool exists(Name name, Kind kind) const = 0;
    virtual void log_all_blocks(Kind kind) const = 0;
    virtual void log_block(Kind kind, Name name) const = 0;
    // Every entry of the block with its present value, in entry order.
    virtual std::map<LhaID, scalar_t> get_block(Kind kind, Name name) const = 0;
    // The canonical names of the kind's blocks.
    virtual std::unordered_set<std::string> get_all_blocks(Kind kind) const = 0;
    virtual ~IBlockProvider() = default;
};
