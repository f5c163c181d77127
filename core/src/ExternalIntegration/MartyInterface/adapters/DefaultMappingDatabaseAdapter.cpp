/*
 * Answers mapping queries from a shared database, which must not be null because the lookups
 * dereference it.
 */
#include "ExternalIntegration/MartyInterface/adapters/DefaultMappingDatabaseAdapter.h"

#include <utility>

DefaultMappingDatabaseAdapter::DefaultMappingDatabaseAdapter(std::string name, std::shared_ptr<MappingDatabase> database)
    : name(std::move(name)), database(std::move(database)) {}

std::unordered_map<std::string, InterpretedParam> DefaultMappingDatabaseAdapter::getParams() const {
    return database->getParams();
}

std::optional<InterpretedParam> DefaultMappingDatabaseAdapter::getParam(const std::string& key) const {
    // The local copy keeps the iterator valid until the entry is returned. Each lookup copies the
    // whole map, so getParams suits many lookups better.
    const auto params = database->getParams();
    const auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

std::string DefaultMappingDatabaseAdapter::instanceName() const { return name; }
