#pragma once

#include "DataBase/domain/IParamMappingSource.h"
#include "ExternalIntegration/MartyInterface/adapters/IInterpreterPortsFactory.h"
#include "ExternalIntegration/MartyInterface/adapters/IMappingAdapterFactory.h"

#include <memory>

// Loads the SM and model mappings (JSON by default) and refuses a name that
// both define when they are different files.
class DefaultInterpreterPortsFactory : public IInterpreterPortsFactory {
public:
    DefaultInterpreterPortsFactory(std::shared_ptr<IMappingAdapterFactory> adapterFactory,
                                   std::shared_ptr<IParamMappingSource> mappingSource);
    std::unique_ptr<IParameterResolver> makeResolver(const std::string& model, const std::string& modelPath,
                                                     const std::string& smPath) const override;

private:
    static bool sameMappingFile(const std::string& a, const std::string& b);
    std::shared_ptr<IMappingAdapterFactory> adapterFactory;
    std::shared_ptr<IParamMappingSource> mappingSource;
};
