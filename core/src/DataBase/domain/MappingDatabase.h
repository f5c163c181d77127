#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "DataBase/domain/IParamMappingSource.h"
#include "DataBase/domain/InterpretedParam.h"

// The table mapping the parameter names of one MARTY model onto entries of
// the parameter database. Filled at construction and afterwards only read
// (through copies); a caller that reloads while others read must serialise
// the two itself.
class MappingDatabase {
public:
    // Loads `path` through `source`, or through a JSON mapping source when
    // `source` is null. A mapping that cannot be loaded is logged at ERROR
    // and thrown as std::runtime_error: a model must not run on a silently
    // empty mapping.
    MappingDatabase(const std::string& name, const std::string& path, std::shared_ptr<IParamMappingSource> source);

    // Replaces the whole table by the one `source` reads from `path`. On
    // failure the table is left empty, the failure logged at ERROR and
    // thrown as std::runtime_error "Failed to load mapping from <path> :
    // <reason>"; exceptions not derived from std::exception pass unchanged.
    void load(const std::string& path, const std::shared_ptr<IParamMappingSource>& source);

    // A copy of the whole table.
    std::unordered_map<std::string, InterpretedParam> getParams() const;

private:
    std::unordered_map<std::string, InterpretedParam> params_;
};
