/*
 * Joins the parameter names found in a library with their database blocks and ids. The constructor
 * picks the mapping files and has the factory build a resolver from them; interpret asks that
 * resolver and repacks its answers as InterpretedParam.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/Interpreter.h"

#include "ExternalIntegration/MartyInterface/FileNameManager.h"

#include <utility>

Interpreter::Interpreter(const std::string& model, std::shared_ptr<ICoreAPI<Model>> modelApi,
                         std::shared_ptr<IInterpreterPortsFactory> factory)
    : modelApi(std::move(modelApi)) {
    // Only the mapping files are used; they do not depend on the coefficient.
    const auto layout = FileNameManager::getInstance("C1", model);
    const std::string smMapping = layout->getSmMappingFileName();
    // Only the exact spellings "SM" and "sm" use the SM mapping for both roles; "Sm" would go to
    // the model's own file.
    const std::string modelMapping = model == "SM" || model == "sm" ? smMapping : layout->getjsondbmodel();
    resolver = factory->makeResolver(model, modelMapping, smMapping);
}

// The resolver is owned by one interpreter, so a copy gets its own clone, while modelApi stays
// shared.
Interpreter::Interpreter(const Interpreter& other)
    : resolver(other.resolver ? other.resolver->clone() : nullptr), modelApi(other.modelApi) {}

Interpreter& Interpreter::operator=(const Interpreter& other) {
    if (this != &other) {
        resolver = other.resolver ? other.resolver->clone() : nullptr;
        modelApi = other.modelApi;
    }
    return *this;
}

std::unordered_map<std::string, InterpretedParam> Interpreter::interpret(
    const std::vector<Extractor::Parameter>& parameters) {
    // Asked on each call, so a model loaded after construction is taken into account.
    const bool smOnly = modelApi->get() == Model::SM;
    const auto resolved = resolver->resolve(parameters, smOnly);
    std::unordered_map<std::string, InterpretedParam> result;
    result.reserve(resolved.size());
    for (const auto& [name, param] : resolved) {
        result[name] = InterpretedParam{param.block, param.lhaId, param.isBsm, param.isComplex};
    }
    return result;
}
