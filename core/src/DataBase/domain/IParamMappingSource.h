#pragma once

#include <string>
#include <unordered_map>

#include "DataBase/domain/InterpretedParam.h"

// Where a parameter-mapping table comes from. Failures are thrown as
// exceptions derived from std::exception.
class IParamMappingSource {
public:
    virtual ~IParamMappingSource() = default;

    // The table of one mapping file, keyed by MARTY parameter name.
    virtual std::unordered_map<std::string, InterpretedParam> loadFromFile(const std::string& path) const = 0;
};
