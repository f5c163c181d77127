/*
 * Loads a table of named parameters from a file through an interchangeable source and hands out
 * copies of it. Construction and later reloads share load, the single place that fills the table.
 */
#include "DataBase/domain/MappingDatabase.h"

#include <exception>
#include <stdexcept>

#include "Common/Logger.h"
#include "DataBase/adapters/JsonParamMappingAdapter.h"
#include "DataBase/adapters/JsonParser.h"

MappingDatabase::MappingDatabase(const std::string& name, const std::string& path,
                                 std::shared_ptr<IParamMappingSource> source) {
    // An empty path is refused even when a source is given.
    if (path.empty())
        TOLVARIN_FAIL(std::runtime_error, "MappingDatabase", "Instance", name,
                      "was not found and no JSON path was provided.");
    if (!source) source = std::make_shared<JsonParamMappingAdapter>(std::make_shared<JSONParser>());
    load(path, source);
}

void MappingDatabase::load(const std::string& path, const std::shared_ptr<IParamMappingSource>& source) {
    if (!source) throw std::invalid_argument("MappingDatabase: mapping source is null");
    try {
        params_ = source->loadFromFile(path);
    } catch (const std::exception& e) {
        // When the source throws, the assignment above has not happened, so without this the
        // previous table would still be there.
        params_.clear();
        TOLVARIN_FAIL(std::runtime_error, "MappingDatabase", "Failed to load mapping from " + path + " : " + e.what());
    }
}

std::unordered_map<std::string, InterpretedParam> MappingDatabase::getParams() const { return params_; }
