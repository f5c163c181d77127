/*
 * Declares the read-only queries on a loaded mapping: the whole map, one entry or the instance
 * name.
 */
#pragma once

#include "DataBase/domain/InterpretedParam.h"

#include <optional>
#include <string>
#include <unordered_map>

// One loaded MARTY parameter mapping.
class IMappingDatabaseAdapter {
public:
    virtual ~IMappingDatabaseAdapter() = default;
    virtual std::unordered_map<std::string, InterpretedParam> getParams() const = 0;
    // Callers must test the optional, which is how a missing name is reported.
    virtual std::optional<InterpretedParam> getParam(const std::string& name) const = 0;
    virtual std::string instanceName() const = 0;
};
