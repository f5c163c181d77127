/*
 * Checks the names of a task once, in the constructor, and fixes the two root directories and the
 * mapping files there; the getters then only join strings. The roots come from the path port
 * unless the static testing roots are set, and those are read only during construction, so
 * changing them later leaves existing objects as they are. Most names build on getLibDir, which
 * itself builds on the output directory and the library name.
 */
#include "ExternalIntegration/MartyInterface/FileNameManager.h"

#include "Common/StringUtils.h"
#include "Core/adapters/MartyAdapter.h"
#include "Core/infrastructure/PrivateDirectory.h"
#include "ExternalIntegration/MartyInterface/MartyGenerationMode.h"
#include "ExternalIntegration/MartyInterface/adapters/MartyPathProxy.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace file_name_manager_detail {

// Control bytes are shown as \xNN: a NUL would end the message.
[[noreturn]] void invalid_name(const std::string& name) {
    throw std::invalid_argument("Invalid MARTY name: '" + escape_control_bytes(name) + "'");
}

// Coefficient names become C++ identifiers of the generated programs.
void check_wilson_name(const std::string& name) {
    // The cast matters: the character functions are undefined for negative values, which a plain
    // char above 0x7f can have.
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    if (name.empty() || !letter(name.front())) invalid_name(name);
    for (char c : name) {
        if (!letter(c) && std::isdigit(static_cast<unsigned char>(c)) == 0) invalid_name(name);
    }
}

// Model names become path components; a removal of the task's library must
// never leave the cache.
void check_model_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") invalid_name(name);
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so a model name may hold UTF-8 letters.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) invalid_name(name);
    }
}

}  // namespace file_name_manager_detail

// An empty root means that the port's answer is used; each of the three is looked at separately.
std::string FileNameManager::testingOutputRoot;
std::string FileNameManager::testingTemplateRoot;
std::string FileNameManager::testingAssetsRoot;

FileNameManager::FileNameManager(const std::string& wilson, const std::string& model,
                                 std::shared_ptr<IMartyPathProxy> proxy, const std::string& mode)
    : pathProxy(std::move(proxy)), wilsonName(wilson), modelName(model), mode(mode) {
    // The checks come before any path is composed, so a refused name leaves nothing on disk.
    file_name_manager_detail::check_wilson_name(wilsonName);
    file_name_manager_detail::check_model_name(modelName);
    if (!marty_generation_mode::isKnownMode(mode)) {
        throw std::invalid_argument("Unknown MARTY generation mode: '" + mode + "'");
    }
    // Must precede the lower-case form below, which is derived from it.
    taskModelName = modeQualifiedName(modelName, mode);
    wilsonNameLower = toLowercase(wilsonName);
    taskModelNameLower = toLowercase(taskModelName);
    // The port is required even when the testing roots would answer in its place.
    if (!pathProxy) {
        throw std::invalid_argument("FileNameManager requires a non-null IMartyPathProxy.");
    }
    const std::filesystem::path outputRoot =
        !testingOutputRoot.empty() ? std::filesystem::path(testingOutputRoot) : pathProxy->get_path(MartyPath::MARTY_TEMP_DIR);
    const std::filesystem::path templateRoot = !testingTemplateRoot.empty()
                                                   ? std::filesystem::path(testingTemplateRoot)
                                                   : pathProxy->get_path(MartyPath::TEMPLATE_DIR);
    outputDir = ensureTrailingSlash(outputRoot.native());
    templateDir = ensureTrailingSlash(templateRoot.native());
    if (!testingAssetsRoot.empty()) {
        // With a testing assets root the model's mapping file is always set, whether or not it
        // exists: model "SM" gives "sm.json", the same file as the Standard Model's.
        const std::filesystem::path mappingDir =
            std::filesystem::path(testingAssetsRoot) / "input_files" / "marty_mapping";
        smMappingFile = (mappingDir / "sm.json").native();
        bsmMappingFile = (mappingDir / (toLowercase(modelName) + ".json")).native();
    } else {
        smMappingFile = pathProxy->get_path(MartyPath::SM_MAPPING_FILE).native();
        // Without an answer the member stays empty, and getjsondbmodel falls back to the Standard
        // Model mapping.
        if (auto bsm = pathProxy->get_optional_path(MartyPath::BSM_MAPPING_FILE)) {
            bsmMappingFile = bsm->native();
        }
    }
    // Done last, so that a failure in any step above creates no directory.
    ensure_private_directory(outputDir);
}

std::shared_ptr<FileNameManager> FileNameManager::getInstance(const std::string& wilson, const std::string& model,
                                                              const std::string& mode) {
    // An empty model name is refused by the constructor, as every other
    // name that cannot be a path component is.
    if (wilson.empty()) {
        throw std::runtime_error("FileNameManager must be initialized with Wilson and model parameters.");
    }
    // Nothing is cached: every call builds its own port and object, and objects share only the
    // static testing roots.
    auto proxy = std::make_shared<MartyPathProxy>(std::make_shared<MartyAdapter>());
    return std::make_shared<FileNameManager>(wilson, model, std::move(proxy), mode);
}

void FileNameManager::setTestingRoots(const std::string& outputRoot, const std::string& templateRoot,
                                      const std::string& assetsRoot) {
    testingOutputRoot = outputRoot;
    testingTemplateRoot = templateRoot;
    testingAssetsRoot = assetsRoot;
}

// Empty texts switch all three roots back to the port.
void FileNameManager::clearTestingRoots() { setTestingRoots("", "", ""); }

std::string FileNameManager::toLowercase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// An empty text stays empty, since adding a slash would turn it into the root directory.
std::string FileNameManager::ensureTrailingSlash(const std::string& text) {
    if (text.empty() || text.back() == '/' || text.back() == '\\') return text;
    return text + "/";
}

// Model "SM" with mode "x-y" gives "SM__x_y". The mode is not checked here; the constructor does
// that before calling.
std::string FileNameManager::modeQualifiedName(const std::string& model, const std::string& mode) {
    if (mode == "full") return model;
    std::string suffix = mode;
    for (char& c : suffix) {
        if (c == '-') c = '_';
    }
    return model + "__" + suffix;
}

std::string FileNameManager::getOutputDir() const { return outputDir; }
std::string FileNameManager::getTemplateDir() const { return templateDir; }
// For coefficient "C9", model "SM" and mode "full" this is "generated_SM_C9.cpp" in the output
// directory; the executable has the same name without the extension.
std::string FileNameManager::getGeneratedFileName() const {
    return outputDir + "generated_" + taskModelName + "_" + wilsonName + ".cpp";
}
std::string FileNameManager::getExecutableFileName() const {
    return outputDir + "generated_" + taskModelName + "_" + wilsonName;
}
// The coefficient comes first here, the reverse of the generated program's name: "C9_SM".
std::string FileNameManager::getLibraryName() const { return wilsonName + "_" + taskModelName; }
// Ends in a slash because the getters below append relative paths directly.
std::string FileNameManager::getLibDir() const { return outputDir + "libs/" + getLibraryName() + "/"; }
std::string FileNameManager::getNumParamFileName() const { return getLibDir() + "include/params.h"; }
std::string FileNameManager::getParamFileName() const { return getLibDir() + "bin/paramlist.csv"; }
// Only the file name is lower-case; the directory keeps the case of the names, as in
// "libs/C9_SM/script/example_c9_sm.cpp".
std::string FileNameManager::getNumGeneratedFileName() const {
    return getLibDir() + "script/example_" + wilsonNameLower + "_" + taskModelNameLower + ".cpp";
}
std::string FileNameManager::getNumExecutableFileName() const {
    return getLibDir() + "bin/example_" + wilsonNameLower + "_" + taskModelNameLower + ".x";
}
// The helper's place inside the task's library, with header and source in separate directories;
// getBaseHelperFileName gives the counterpart in the template directory, where both lie side by
// side.
std::string FileNameManager::getHelperFileName(const std::string& extension) const {
    if (extension == "h") return getLibDir() + "include/csv_helper.h";
    if (extension == "cpp") return getLibDir() + "src/csv_helper.cpp";
    throw std::runtime_error("Unsupported extension");
}
std::string FileNameManager::getBaseHelperFileName(const std::string& extension) const {
    if (extension != "h" && extension != "cpp") throw std::runtime_error("Unsupported extension");
    return templateDir + "csv_helper." + extension;
}
// Built from the plain model name without the coefficient, so all coefficients and modes of a
// model share this file.
std::string FileNameManager::getCsvWilsonFileName() const { return outputDir + modelName + "_wilson.csv"; }
std::string FileNameManager::getSmMappingFileName() const { return smMappingFile; }
std::optional<std::string> FileNameManager::getBsmMappingFileName() const { return bsmMappingFile; }
std::string FileNameManager::getjsondbmodel() const { return bsmMappingFile ? *bsmMappingFile : smMappingFile; }
