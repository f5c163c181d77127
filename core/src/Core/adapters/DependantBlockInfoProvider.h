#pragma once

#include "Common/Mapper/ParameterType.h"

#include <string>
#include <vector>

// Tells which blocks of a parameter type are computed from others, and from
// which. Holds nothing and takes no lock; each query looks the type's
// instance up again. Lists are canonical names, each once, in ascending
// order.
class DependantBlockInfoProvider {
public:
    bool is_dependent_block(ParameterType type, const std::string& name) const;
    // The blocks the named block reads directly.
    std::vector<std::string> get_source_blocks(ParameterType type, const std::string& name) const;
    // The blocks that read the named block directly.
    std::vector<std::string> get_dependent_blocks(ParameterType type, const std::string& name) const;
    std::vector<std::string> get_all_source_blocks(ParameterType type, const std::string& name) const;
    std::vector<std::string> get_all_dependent_blocks(ParameterType type, const std::string& name) const;
};
