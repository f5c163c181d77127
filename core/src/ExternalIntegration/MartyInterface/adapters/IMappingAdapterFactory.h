/*
 * Declares the step that turns a file path and a mapping source into a queryable adapter, so that
 * callers need not know the concrete loader.
 */
#pragma once

#include "DataBase/domain/IParamMappingSource.h"
#include "ExternalIntegration/MartyInterface/adapters/IMappingDatabaseAdapter.h"

#include <memory>
#include <string>

// Loads one mapping file.
class IMappingAdapterFactory {
public:
    virtual ~IMappingAdapterFactory() = default;
    virtual std::shared_ptr<IMappingDatabaseAdapter> create(const std::string& name, const std::string& path,
                                                            std::shared_ptr<IParamMappingSource> source) const = 0;
};
