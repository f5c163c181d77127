#pragma once

#include "Common/Mapper/Model.h"
#include "DataBase/domain/InterpretedParam.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/IncludeManager.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/Interpreter.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/LineProcessor.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/MartyFileWriter.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/ModelWriter.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/ParamWriter.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/SMParamSetter.h"
#include "PhysicalModel/domain/ICoreAPI.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>

// The parameters of one numeric library with their current values, and the
// writers of its numeric main. Complete when constructed: the parameter
// header of the task's library (which must exist: "Cannot open MARTY
// parameter header: <path>") is read, every parameter mapped and valued.
class GeneralNumModelModifier {
public:
    // mode: the task's generation mode, which names its library.
    GeneralNumModelModifier(const std::string& wilsonName, const std::string& modelName,
                            const std::string& mtyModelName, std::unique_ptr<SMParamSetter> setter,
                            std::shared_ptr<ICoreAPI<Model>> modelApi,
                            std::shared_ptr<IInterpreterPortsFactory> portsFactory, bool rewriteAfterMarker,
                            bool bsmOnly, bool targetModel, const std::string& mode);
    GeneralNumModelModifier(const GeneralNumModelModifier&) = delete;
    GeneralNumModelModifier& operator=(const GeneralNumModelModifier&) = delete;

    void modify(std::istream& in, std::ostream& out);
    void createparamfile(std::ostream& out, const std::unordered_map<std::string, double>& table) const;

    const std::unordered_map<std::string, double>& getValues() const { return values; }
    const std::unordered_map<std::string, InterpretedParam>& getInterpreted() const { return interpreted; }

private:
    void initializeParams();

    std::string wilsonName;
    std::string modelName;
    std::string mode;
    bool bsmOnly;
    bool targetModel;
    bool rewriteAfterMarker;
    Interpreter interpreter;
    std::unique_ptr<SMParamSetter> setter;
    IncludeManager includeManager;
    ParamWriter paramWriter;
    MartyFileWriter fileWriter;
    LineProcessor lineProcessor;
    ModelWriter modelWriter;
    std::unordered_map<std::string, double> values;
    std::unordered_map<std::string, InterpretedParam> interpreted;
};
