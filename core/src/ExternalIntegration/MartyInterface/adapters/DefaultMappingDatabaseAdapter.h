/*
 * Declares the adapter that gives a shared mapping database a name and the common query interface.
 */
#pragma once

#include "DataBase/domain/MappingDatabase.h"
#include "ExternalIntegration/MartyInterface/adapters/IMappingDatabaseAdapter.h"

#include <memory>
#include <string>

// A MappingDatabase under a name.
class DefaultMappingDatabaseAdapter : public IMappingDatabaseAdapter {
public:
    DefaultMappingDatabaseAdapter(std::string name, std::shared_ptr<MappingDatabase> database);
    std::unordered_map<std::string, InterpretedParam> getParams() const override;
    // An unknown name gives an empty optional, not an error.
    std::optional<InterpretedParam> getParam(const std::string& name) const override;
    std::string instanceName() const override;

private:
    std::string name;
    // Shared ownership keeps the database alive as long as the adapter.
    std::shared_ptr<MappingDatabase> database;
};
