#pragma once

#include "Common/Mapper/ParameterType.h"
#include "Core/adapters/IBlockProvider.h"

#include <map>
#include <string>
#include <unordered_set>

// Answers questions about the blocks of a parameter type. Holds nothing and
// takes no lock: every call looks the type's instance up again, so a worker
// thread with a runtime context sees its own copy.
class BlockProvider : public IBlockProvider<ParameterType, const std::string&> {
public:
    // True when a block of the type carries the name among its aliases
    // (exact, case-sensitive).
    bool exists(const std::string& name, ParameterType type) const override;
    // One INFO line with every block of the type.
    void log_all_blocks(ParameterType type) const override;
    // Writes the block to standard output, whatever the log level.
    void log_block(ParameterType type, const std::string& name) const override;
    std::map<LhaID, scalar_t> get_block(ParameterType type, const std::string& name) const override;
    std::unordered_set<std::string> get_all_blocks(ParameterType type) const override;
    ~BlockProvider() override {}
};
