#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "DataBase/domain/IParamMappingSource.h"
#include "DataBase/domain/IParser.h"

// Reads a MARTY parameter-mapping file: one JSON object whose members map a
// parameter name to an object holding at least "block" (the block name) and
// "pdgCode" (the entry's indices: an integer, or integers joined by "_").
class JsonParamMappingAdapter : public IParamMappingSource {
public:
    explicit JsonParamMappingAdapter(std::shared_ptr<IParser> parser);

    // Both flags of every record are false; the MARTY side sets them. A
    // member that cannot be converted fails the whole load, logged at ERROR
    // under "JSON mapping" as "Key '<name>': <reason>".
    std::unordered_map<std::string, InterpretedParam> loadFromFile(const std::string& path) const override;

private:
    std::shared_ptr<IParser> parser_;
};
