/*
 * Holds the names of a task and decides from an executable's size whether it has to be built.
 */
#include "ExternalIntegration/MartyInterface/CompilerStrategy.h"

#include "Common/Logger.h"

#include <filesystem>
#include <system_error>
#include <utility>

CompilerStrategy::CompilerStrategy(std::string modelName, std::string wilsonName)
    : modelName(std::move(modelName)), wilsonName(std::move(wilsonName)) {}

bool CompilerStrategy::check_if_compile(const std::string& executable) {
    std::error_code error;
    const auto size = std::filesystem::file_size(executable, error);
    // The error_code overload reports a missing file through error instead of throwing, so it
    // counts as not built.
    if (error || size == 0) return false;
    TOLVARIN_LOG(DEBUG, "", "Already compiled !");
    return true;
}
