#include "ExternalIntegration/MartyInterface/NumericTemplateManager.h"

#include "Common/TemporaryFile.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace numeric_template_manager_detail {

namespace fs = std::filesystem;

void create_parent(const std::string& path) { fs::create_directories(fs::path(path).parent_path()); }

}  // namespace numeric_template_manager_detail

NumericTemplateManager::NumericTemplateManager(std::string baseDir, std::string wilsonName, std::string modelName,
                                               std::string mode,
                                               std::unique_ptr<GeneralNumModelModifier> numericModifier)
    : TemplateManagerBase(std::move(baseDir), std::move(wilsonName), std::move(modelName), std::move(mode), nullptr,
                          std::move(numericModifier)) {}

void NumericTemplateManager::publishParameterList(const std::string& target) const {
    numeric_template_manager_detail::create_parent(target);
    TemporaryFile temp(target);
    if (!temp.created()) {
        throw std::runtime_error("Cannot write MARTY parameter file: " + target + " (" + std::strerror(temp.error()) +
                                 ")");
    }
    temp.close_descriptor();
    {
        std::ofstream out(temp.path(), std::ios::out | std::ios::trunc);
        out.imbue(std::locale::classic());
        numericModifier->createparamfile(out, numericModifier->getValues());
        out.flush();
        if (!out) {
            throw std::runtime_error("Failed while writing MARTY parameter file: " + temp.path());
        }
        out.close();
        if (out.fail()) {
            throw std::runtime_error("Failed while writing MARTY parameter file: " + temp.path());
        }
    }
    if (!temp.move_into_place()) {
        throw std::runtime_error(std::string("Cannot atomically publish MARTY parameter file: ") +
                                 std::strerror(temp.error()));
    }
}

void NumericTemplateManager::generateTemplateImpl(const std::string&, const std::string& outputPath) {
    namespace fs = std::filesystem;
    using numeric_template_manager_detail::create_parent;
    const auto layout = FileNameManager::getInstance(wilsonName, modelName, mode);

    // The example is read before anything is written, so that an unreadable
    // one leaves the library as it was.
    const bool generated = already_generated(outputPath);
    const std::string examplePath = layout->getNumGeneratedFileName();
    std::stringstream example;
    if (!generated) {
        std::ifstream in(examplePath);
        if (!in || !(example << in.rdbuf()) || in.bad()) {
            throw std::runtime_error("Cannot read MARTY numeric example: " + examplePath);
        }
    }

    const std::string installedCpp = layout->getHelperFileName("cpp");
    const std::string installedH = layout->getHelperFileName("h");
    create_parent(installedCpp);
    create_parent(installedH);
    if (!already_generated(installedCpp)) {
        fs::copy_file(layout->getBaseHelperFileName("cpp"), installedCpp, fs::copy_options::overwrite_existing);
        fs::copy_file(layout->getBaseHelperFileName("h"), installedH, fs::copy_options::overwrite_existing);
    }

    publishParameterList(layout->getParamFileName());

    create_parent(outputPath);
    if (generated) return;

    TemporaryFile temp(outputPath);
    if (!temp.created()) {
        throw std::runtime_error("Cannot write MARTY numeric main: " + outputPath + " (" +
                                 std::strerror(temp.error()) + ")");
    }
    temp.close_descriptor();
    {
        std::ofstream out(temp.path(), std::ios::out | std::ios::trunc);
        out << "//42\n";
        numericModifier->modify(example, out);
        out.flush();
        out.close();
        if (out.fail()) {
            throw std::runtime_error("Failed while writing MARTY numeric main: " + temp.path());
        }
    }
    if (!temp.move_into_place()) {
        throw std::runtime_error(std::string("Cannot atomically publish MARTY numeric main: ") +
                                 std::strerror(temp.error()));
    }
}
