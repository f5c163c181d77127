/*
 * Builds the resolver of a model from two mapping files. It settles which file serves as the SM
 * mapping, loads both through the adapter factory, checks their names against each other and only
 * then hands both ports to the resolver.
 */
#include "ExternalIntegration/MartyInterface/adapters/DefaultInterpreterPortsFactory.h"

#include "DataBase/adapters/JsonParamMappingAdapter.h"
#include "DataBase/adapters/JsonParser.h"
#include "ExternalIntegration/MartyInterface/adapters/DefaultMappingAdapterFactory.h"
#include "ExternalIntegration/MartyInterface/adapters/MappingDatabaseProxy.h"
#include "ExternalIntegration/MartyInterface/adapters/ParameterResolverProxy.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

DefaultInterpreterPortsFactory::DefaultInterpreterPortsFactory(std::shared_ptr<IMappingAdapterFactory> adapterFactory,
                                                               std::shared_ptr<IParamMappingSource> mappingSource)
    : adapterFactory(std::move(adapterFactory)), mappingSource(std::move(mappingSource)) {}

// Existing files are compared by identity, so a link equals its target. Otherwise the normalized
// absolute paths decide, which also works for files that do not exist: "maps/../sm.json" equals
// "sm.json".
bool DefaultInterpreterPortsFactory::sameMappingFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    if (a == b) return true;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error) && fs::equivalent(a, b, error) && !error) return true;
    return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
}

std::unique_ptr<IParameterResolver> DefaultInterpreterPortsFactory::makeResolver(const std::string& model,
                                                                                 const std::string& modelPath,
                                                                                 const std::string& smPath) const {
    // A null factory or source is replaced by a default for this call only; the members stay null.
    const std::shared_ptr<IMappingAdapterFactory> factory =
        adapterFactory ? adapterFactory : std::make_shared<DefaultMappingAdapterFactory>();
    const std::shared_ptr<IParamMappingSource> source =
        mappingSource ? mappingSource : std::make_shared<JsonParamMappingAdapter>(std::make_shared<JSONParser>());
    std::string smFile = smPath;
    // A caller may pass one file for both roles. A non-SM model then takes the SM names from an
    // sm.json beside its own file, if that exists and is a different file; otherwise both ports
    // load the same file.
    if (model != "SM" && sameMappingFile(modelPath, smPath)) {
        const std::string candidate = (std::filesystem::path(modelPath).parent_path() / "sm.json").native();
        std::error_code error;
        if (std::filesystem::exists(candidate, error) && !sameMappingFile(candidate, modelPath)) smFile = candidate;
    }
    auto bsmPort = MappingDatabaseProxy::fromFactory(*factory, model, modelPath, source);
    auto smPort = MappingDatabaseProxy::fromFactory(*factory, "SM", smFile, source);
    // With one file in both roles each name would collide with itself, so the check is skipped.
    if (!sameMappingFile(modelPath, smFile)) {
        // The map is fetched once, before the loop, because getParams returns it by value. The
        // first shared name met ends the load.
        const auto sm = smPort->getParams();
        for (const auto& [name, param] : bsmPort->getParams()) {
            if (sm.count(name) != 0) {
                throw std::runtime_error("MARTY mapping collision for key '" + name + "' while loading model '" + model +
                                         "'. The key exists in both the read-only SM mapping '" + smFile +
                                         "' and the user/model mapping '" + modelPath +
                                         "'. Rename the BSM key or remove the duplicate entry.");
            }
        }
    }
    return std::make_unique<ParameterResolverProxy>(std::move(smPort), std::move(bsmPort));
}
