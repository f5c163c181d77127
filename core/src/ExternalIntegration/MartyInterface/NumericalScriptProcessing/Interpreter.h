#pragma once

#include "Common/Mapper/Model.h"
#include "DataBase/domain/InterpretedParam.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/Extractor.h"
#include "ExternalIntegration/MartyInterface/adapters/IInterpreterPortsFactory.h"
#include "ExternalIntegration/MartyInterface/adapters/IParameterResolver.h"
#include "PhysicalModel/domain/ICoreAPI.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Maps the parameters of a numeric library onto parameter-database entries
// through the SM mapping and the model's mapping, both read once at
// construction.
class Interpreter {
public:
    Interpreter(const std::string& model, std::shared_ptr<ICoreAPI<Model>> modelApi,
                std::shared_ptr<IInterpreterPortsFactory> factory);
    Interpreter(const Interpreter& other);
    Interpreter& operator=(const Interpreter& other);

    // With the Standard Model loaded, a name only the model maps fails.
    std::unordered_map<std::string, InterpretedParam> interpret(const std::vector<Extractor::Parameter>& parameters);

private:
    std::unique_ptr<IParameterResolver> resolver;
    std::shared_ptr<ICoreAPI<Model>> modelApi;
};
