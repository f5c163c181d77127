/*
 * Passes generation requests to the one template manager it owns, and joins lines into text.
 */
#include "ExternalIntegration/MartyInterface/CodeGenerator.h"

#include <utility>

// This overload also empties the caller's pointer, although it takes an lvalue.
CodeGenerator::CodeGenerator(std::unique_ptr<TemplateManagerBase>& manager) : manager(std::move(manager)) {}
CodeGenerator::CodeGenerator(std::unique_ptr<TemplateManagerBase>&& manager) : manager(std::move(manager)) {}

void CodeGenerator::generate(const std::string& name, const std::string& outputPath) {
    manager->generateTemplateImpl(name, outputPath);
}

// {"a", "b"} gives "a\nb\n"; an empty list gives an empty text.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}
