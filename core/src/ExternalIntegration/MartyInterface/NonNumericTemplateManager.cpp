/*
 * Copies a template source to the output path line by line, letting the optional modifier rewrite
 * and write the lines, and puts a marker line after the first one.
 */
#include "ExternalIntegration/MartyInterface/NonNumericTemplateManager.h"

#include <fstream>
#include <utility>

NonNumericTemplateManager::NonNumericTemplateManager(std::string baseDir, std::string wilsonName,
                                                     std::string modelName,
                                                     std::unique_ptr<ModelModifier> modelModifier)
    : TemplateManagerBase(std::move(baseDir), std::move(wilsonName), std::move(modelName), "full",
                          std::move(modelModifier), nullptr) {}

void NonNumericTemplateManager::generateTemplateImpl(const std::string& name, const std::string& outputPath) {
    std::ifstream in(baseDir + "/" + name + ".cpp");
    if (!in) return;
    // This test has to come before the output is opened, because opening truncates the existing
    // file.
    if (already_generated(outputPath)) return;
    std::ofstream out(outputPath, std::ios::out | std::ios::trunc);
    if (!out) return;
    const auto write = [this, &out](const std::string& line) {
        if (modelModifier) {
            modelModifier->addLine(out, line);
        } else {
            out << line << "\n";
        }
    };
    std::string line;
    // With an empty template this read leaves the string empty, so an empty line is still written
    // and the marker follows it.
    std::getline(in, line);
    write(line);
    out << "//42\n";
    while (std::getline(in, line)) {
        if (modelModifier) modelModifier->modifyLine(line);
        write(line);
    }
}
