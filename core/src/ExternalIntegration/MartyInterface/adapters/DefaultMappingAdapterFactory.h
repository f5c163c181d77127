#pragma once

#include "ExternalIntegration/MartyInterface/adapters/IMappingAdapterFactory.h"

// Loads a mapping file into a MappingDatabase at once; a null source reads
// JSON.
class DefaultMappingAdapterFactory : public IMappingAdapterFactory {
public:
    std::shared_ptr<IMappingDatabaseAdapter> create(const std::string& name, const std::string& path,
                                                    std::shared_ptr<IParamMappingSource> source) const override;
};
