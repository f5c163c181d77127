/*
 * Holds the state shared by the managers of generated sources, and tells whether a file already
 * carries the marker and which database entries its parameters need.
 */
#include "ExternalIntegration/MartyInterface/TemplateManagerBase.h"

#include <fstream>
#include <utility>

TemplateManagerBase::TemplateManagerBase(std::string baseDir, std::string wilsonName, std::string modelName,
                                         std::string mode, std::unique_ptr<ModelModifier> modelModifier,
                                         std::unique_ptr<GeneralNumModelModifier> numericModifier)
    : baseDir(std::move(baseDir)),
      wilsonName(std::move(wilsonName)),
      modelName(std::move(modelName)),
      mode(std::move(mode)),
      modelModifier(std::move(modelModifier)),
      numericModifier(std::move(numericModifier)) {}

bool TemplateManagerBase::already_generated(const std::string& path) const {
    std::ifstream in(path);
    std::string line;
    for (int count = 0; count < 16 && std::getline(in, line); ++count) {
        if (line.find("//42") != std::string::npos) return true;
    }
    return false;
}

std::unordered_set<InterpretedParam> TemplateManagerBase::get_dependencies() const {
    std::unordered_set<InterpretedParam> dependencies;
    if (!numericModifier) return dependencies;
    // Names mapped to equal entries collapse into one here.
    for (const auto& [name, param] : numericModifier->getInterpreted()) {
        dependencies.insert(param);
    }
    return dependencies;
}
