#pragma once

#include "DataBase/domain/InterpretedParam.h"
#include "ExternalIntegration/MartyInterface/ModelModifier.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/GeneralNumModelModifier.h"

#include <memory>
#include <string>
#include <unordered_set>

// Writes one generated source of a MARTY task. Every generated source holds
// the marker "//42" in one of its first 16 lines and is then never written
// again by a manager.
class TemplateManagerBase {
public:
    TemplateManagerBase(std::string baseDir, std::string wilsonName, std::string modelName, std::string mode,
                        std::unique_ptr<ModelModifier> modelModifier,
                        std::unique_ptr<GeneralNumModelModifier> numericModifier);
    virtual ~TemplateManagerBase() = default;
    virtual void generateTemplateImpl(const std::string& name, const std::string& outputPath) = 0;

    // True when one of the first 16 lines of the file holds "//42".
    bool already_generated(const std::string& path) const;
    // The database entries the numeric modifier mapped the parameters to;
    // empty without a numeric modifier.
    std::unordered_set<InterpretedParam> get_dependencies() const;

protected:
    std::string baseDir;
    std::string wilsonName;
    std::string modelName;
    std::string mode;
    std::unique_ptr<ModelModifier> modelModifier;
    std::unique_ptr<GeneralNumModelModifier> numericModifier;
};
