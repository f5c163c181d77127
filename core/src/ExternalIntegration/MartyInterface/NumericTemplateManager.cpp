/*
 * Prepares what a numeric MARTY program needs on disk: its CSV helper sources, its parameter list
 * and its main. generateTemplateImpl drives the sequence: it loads the example main into memory,
 * installs the helpers, publishes the parameter list and last rewrites the example through
 * numericModifier. Each of these files is written under a temporary name and takes its final name
 * only after its stream has closed without error. A step that fails throws std::runtime_error; the
 * steps finished before it stay on disk, and a later run goes over them again.
 */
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

// The whole file; `readable` false when it cannot be opened or read.
std::string read_file(const std::string& path, bool& readable) {
    // Binary mode keeps line endings byte for byte, so helpers are compared and copied by their
    // exact content.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Inserting an empty buffer sets failbit on `text`, so an empty file counts as unreadable,
    // just like a missing one.
    readable = static_cast<bool>(in) && static_cast<bool>(text << in.rdbuf());
    if (in.bad()) readable = false;
    return readable ? text.str() : std::string();
}

// Makes `installed` a copy of `packaged` unless it already is one, through a
// temporary file and a rename: a copy cut short by a kill is never taken for
// the helper, and the next build installs it again.
void install_helper(const std::string& packaged, const std::string& installed) {
    bool readable = false;
    const std::string text = read_file(packaged, readable);
    if (!readable) throw std::runtime_error("Cannot read the MARTY CSV helper: " + packaged);
    bool present = false;
    // The comparison is evaluated before `&&`, so read_file has already set `present` when it is
    // tested. A matching helper is left untouched and keeps its modification time.
    if (read_file(installed, present) == text && present) return;
    create_parent(installed);
    TemporaryFile temp(installed);
    if (!temp.created()) {
        throw std::runtime_error("Cannot write the MARTY CSV helper: " + installed + " (" +
                                 std::strerror(temp.error()) + ")");
    }
    // The content is written through a separate stream opened by path, so the descriptor is not
    // needed any more.
    temp.close_descriptor();
    {
        std::ofstream out(temp.path(), std::ios::out | std::ios::trunc | std::ios::binary);
        out << text;
        // close() flushes what is still buffered and sets failbit on an error, so a full disk
        // shows up here and the rename below is not reached.
        out.close();
        if (out.fail()) throw std::runtime_error("Failed while writing the MARTY CSV helper: " + temp.path());
    }
    if (!temp.move_into_place()) {
        throw std::runtime_error("Cannot publish the MARTY CSV helper: " + installed + " (" +
                                 std::strerror(temp.error()) + ")");
    }
}

}  // namespace numeric_template_manager_detail

NumericTemplateManager::NumericTemplateManager(std::string baseDir, std::string wilsonName, std::string modelName,
                                               std::string mode,
                                               std::unique_ptr<GeneralNumModelModifier> numericModifier)
    : TemplateManagerBase(std::move(baseDir), std::move(wilsonName), std::move(modelName), std::move(mode), nullptr,
                          std::move(numericModifier)) {}

// Writes the values held by numericModifier to `target`, replacing an existing list as a whole. An
// exception at any step before the rename leaves the previous list in place.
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
        // The classic locale fixes the number format whatever the global locale is: a decimal
        // point and no digit grouping, so 1234.5 cannot come out as 1.234,5.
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
    // The example is held whole in memory, so the rename at the end may replace the very file it
    // was read from.
    std::stringstream example;
    if (!generated) {
        std::ifstream in(examplePath);
        if (!in || !(example << in.rdbuf()) || in.bad()) {
            throw std::runtime_error("Cannot read MARTY numeric example: " + examplePath);
        }
    }

    // Each helper judged by itself: a kill between the two leaves the first
    // installed and the second missing.
    for (const char* extension : {"h", "cpp"}) {
        numeric_template_manager_detail::install_helper(layout->getBaseHelperFileName(extension),
                                                        layout->getHelperFileName(extension));
    }

    publishParameterList(layout->getParamFileName());

    create_parent(outputPath);
    // An already generated main stays as it is; its helpers and parameter list have been brought
    // up to date above all the same.
    if (generated) return;

    TemporaryFile temp(outputPath);
    if (!temp.created()) {
        throw std::runtime_error("Cannot write MARTY numeric main: " + outputPath + " (" +
                                 std::strerror(temp.error()) + ")");
    }
    temp.close_descriptor();
    {
        std::ofstream out(temp.path(), std::ios::out | std::ios::trunc);
        // The marker goes straight to the output and does not pass through the modifier. If the
        // line processor met it first, it would copy the rest of the example unchanged whenever
        // rewriteAfterMarker is off.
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
