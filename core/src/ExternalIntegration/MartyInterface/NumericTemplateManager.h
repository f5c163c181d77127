#pragma once

#include "ExternalIntegration/MartyInterface/TemplateManagerBase.h"

// Turns the example main that MARTY wrote into the numeric main (in place),
// installs each CSV helper source that is not a copy of the packaged one and
// publishes the library's default parameter list. Files are replaced through
// fresh temporary files created beside them and renamed into place.
class NumericTemplateManager : public TemplateManagerBase {
public:
    NumericTemplateManager(std::string baseDir, std::string wilsonName, std::string modelName, std::string mode,
                           std::unique_ptr<GeneralNumModelModifier> numericModifier);
    // name is not used. Fails with "Cannot read MARTY numeric example:
    // <path>" when the example cannot be read; nothing is written then.
    void generateTemplateImpl(const std::string& name, const std::string& outputPath) override;

private:
    void publishParameterList(const std::string& target) const;
};
