#include "ExternalIntegration/TwoHDMCalculator.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "ExternalIntegration/THDM/THDM.h"

namespace fs = std::filesystem;

void TwoHDMCalculator::calculateSpectrum(const std::string& input, const std::string& output) {
    const fs::path input_path = input;
    const fs::path output_path = output;

    // Only existence is tested; any other failure of the query propagates.
    if (!fs::exists(input_path)) {
        throw std::runtime_error("2HDMC input LHA file does not exist: " + input_path.string());
    }
    if (output_path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(output_path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("Cannot create 2HDMC output directory '" + output_path.parent_path().string() +
                                     "': " + ec.message());
        }
    }
    // A spectrum left by an earlier run must not be taken for this one's
    // when this run fails.
    std::error_code ec;
    const fs::file_status stale = fs::symlink_status(output_path, ec);
    if (!ec && fs::exists(stale) && !fs::is_directory(stale)) {
        fs::remove(output_path, ec);
        if (ec) {
            throw std::runtime_error("Cannot remove the earlier 2HDMC spectrum '" + output + "': " + ec.message());
        }
    }

    tolvarin::thdm::THDM model;
    std::string why;
    if (!model.read_LesHouches(input.c_str(), &why)) {
        throw std::runtime_error("Cannot read 2HDMC input LHA file '" + input + "': " + why);
    }
    if (!model.write_LesHouches(output.c_str(), true, true, true, nullptr, &why)) {
        throw std::runtime_error("Cannot write 2HDMC spectrum file '" + output + "': " + why);
    }
}
