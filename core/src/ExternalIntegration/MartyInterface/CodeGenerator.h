#pragma once

#include "ExternalIntegration/MartyInterface/TemplateManagerBase.h"

#include <memory>
#include <string>
#include <vector>

// Owns one template manager and forwards a generation request to it.
class CodeGenerator {
public:
    explicit CodeGenerator(std::unique_ptr<TemplateManagerBase>& manager);
    explicit CodeGenerator(std::unique_ptr<TemplateManagerBase>&& manager);
    void generate(const std::string& name, const std::string& outputPath);

private:
    std::unique_ptr<TemplateManagerBase> manager;
};

// Every text followed by a line feed.
std::string joinLines(const std::vector<std::string>& lines);
