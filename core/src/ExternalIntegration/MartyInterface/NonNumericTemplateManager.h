#pragma once

#include "ExternalIntegration/MartyInterface/TemplateManagerBase.h"

// Writes the symbolic program of a task from its model template
// (<baseDir>/<name>.cpp) through the model modifier. A missing template or
// an output already generated leaves everything as it is.
class NonNumericTemplateManager : public TemplateManagerBase {
public:
    NonNumericTemplateManager(std::string baseDir, std::string wilsonName, std::string modelName,
                              std::unique_ptr<ModelModifier> modelModifier);
    void generateTemplateImpl(const std::string& name, const std::string& outputPath) override;
};
