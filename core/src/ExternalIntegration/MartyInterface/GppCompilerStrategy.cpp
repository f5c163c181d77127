/*
 * Builds and runs one task's symbolic C++ program with g++. compile_run is the entry point: it
 * calls compile when check_if_compile does not accept the executable, then runs that executable
 * inside the task's output directory. compile first needs a configured MARTY installation and a
 * libgfortran found on disk, so a broken setup stops with a message before g++ starts on the
 * source.
 */
#include "ExternalIntegration/MartyInterface/GppCompilerStrategy.h"

#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace gpp_compiler_strategy_detail {

const char* const kMissingLibgfortran =
    "MARTY generated-code compilation requires libgfortran, but the linker cannot find libgfortran.so.\n"
    "Install the Fortran development package, for example on Ubuntu/Debian:\n"
    "  sudo apt update && sudo apt install gfortran\n"
    "Then verify with:\n"
    "  g++ -print-file-name=libgfortran.so\n"
    "The command must print an absolute path, not just 'libgfortran.so'.";

// With -print-file-name the compiler echoes the bare name when it finds no such file, so
// "libgfortran.so" coming back means not found. The path must also exist; the error_code overload
// turns a failed lookup into false instead of an exception.
bool usable_answer(const std::string& answer) {
    std::error_code error;
    return !answer.empty() && answer != "libgfortran.so" && std::filesystem::exists(answer, error);
}

}  // namespace gpp_compiler_strategy_detail

GppCompilerStrategy::GppCompilerStrategy(std::string modelName, std::string wilsonName, std::string modeName)
    : CompilerStrategy(std::move(modelName), std::move(wilsonName)), modeName(std::move(modeName)) {}

std::string GppCompilerStrategy::captureCommandOutput(const std::string& tool) {
    // The leading :: picks the free function; unqualified, the name would resolve to this member.
    return ::captureCommandOutput(
        MartyCommand{{tool, "-print-file-name=libgfortran.so"}, {}, tool + " -print-file-name=libgfortran.so"});
}

std::string GppCompilerStrategy::locateLibgfortran() {
    // g++ is asked first since it also does the linking; gfortran is asked only when the answer of
    // g++ is unusable.
    for (const char* tool : {"g++", "gfortran"}) {
        const std::string answer = captureCommandOutput(tool);
        if (gpp_compiler_strategy_detail::usable_answer(answer)) return answer;
    }
    return "";
}

void GppCompilerStrategy::compile(const std::string& source, const std::string& executable) {
    const MartyRuntimeConfig::InstallInfo install = MartyRuntimeConfig::require_available("GppCompilerStrategy::compile");
    const std::string libgfortran = locateLibgfortran();
    if (libgfortran.empty()) {
        throw std::runtime_error(gpp_compiler_strategy_detail::kMissingLibgfortran);
    }
    const std::string include = install.include_dir.native();
    const std::string lib = install.lib_dir.native();
    using Q = MartyRuntimeConfig;
    // The argument list holds raw paths, one per element, while the last member spells the same
    // command as text and so needs the quoting. Keep both in step. The source stands before
    // -lmarty because a linker can resolve symbols from left to right, and the rpath lets the
    // program find the library at run time without LD_LIBRARY_PATH.
    MartyCommand command{{"g++", "-o", executable, source, "-I" + include, "-L" + lib, "-Wl,-rpath," + lib,
                          "-lmarty", libgfortran},
                         {},
                         "g++ -o " + Q::shell_quote(executable) + " " + Q::shell_quote(source) + " -I" +
                             Q::shell_quote(include) + " -L" + Q::shell_quote(lib) + " -Wl,-rpath," +
                             Q::shell_quote(lib) + " -lmarty " + Q::shell_quote(libgfortran)};
    executeCommand(command);
}

void GppCompilerStrategy::compile_run(const std::string& source, const std::string& executable) {
    // An accepted executable is reused as it is; source is not compared with it here.
    if (!check_if_compile(executable)) {
        compile(source, executable);
    }
    const std::string outputDir = FileNameManager::getInstance(wilsonName, modelName, modeName)->getOutputDir();
    executeCommand(MartyCommand{{executable},
                                outputDir,
                                "cd " + MartyRuntimeConfig::shell_quote(outputDir) + " && " +
                                    MartyRuntimeConfig::shell_quote(executable)});
}
