#include "PhysicalModel/adapters/MartyWilsonPathProxy.h"

#include "Core/adapters/MartyAdapter.h"

#include <stdexcept>
#include <system_error>

std::filesystem::path MartyWilsonPathProxy::marty_temp_dir() const {
    const std::filesystem::path directory = MartyAdapter().get_path(MartyPath::MARTY_TEMP_DIR);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error && !std::filesystem::is_directory(directory)) {
        // Something other than a directory in its place.
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error) {
        throw std::runtime_error("Cannot create MARTY temp directory: " + directory.string() + " (" +
                                 error.message() + ")");
    }
    return directory;
}

std::filesystem::path MartyWilsonPathProxy::wilson_csv_path(const std::string& model_name) const {
    const std::string file = model_name + "_wilson.csv";
    return marty_temp_dir() / file;
}
