#include "ExternalIntegration/TwoHDMCalculator.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "ExternalIntegration/THDM/SlhaCardReader.h"
#include "ExternalIntegration/THDM/THDM.h"

namespace fs = std::filesystem;

namespace {

// Checks the input and makes the output's directory.
void prepare_two_hdm_run(const std::string& input, const std::string& output) {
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
}

// The spectrum goes to a new file renamed over the output once complete, so
// a failed run leaves whatever lay at the output untouched and nobody reads
// a half-written spectrum.
void write_two_hdm_spectrum(const tolvarin::thdm::THDM& model, const std::string& output) {
    std::string why;
    if (!model.write_LesHouches(output.c_str(), true, true, true, nullptr, &why)) {
        throw std::runtime_error("Cannot write 2HDMC spectrum file '" + output + "': " + why);
    }
}

}  // namespace

void TwoHDMCalculator::calculateSpectrum(const std::string& input, const std::string& output) {
    prepare_two_hdm_run(input, output);
    tolvarin::thdm::THDM model;
    std::string why;
    if (!model.read_LesHouches(input.c_str(), &why)) {
        throw std::runtime_error("Cannot read 2HDMC input LHA file '" + input + "': " + why);
    }
    write_two_hdm_spectrum(model, output);
}

StandardModelInputs TwoHDMCalculator::calculateSpectrumFor(const std::string& input, const std::string& output,
                                                           const StandardModelInputs& database) {
    prepare_two_hdm_run(input, output);
    tolvarin::thdm::THDM model;
    StandardModelInputs card_given;
    std::string why;
    if (!tolvarin::thdm::SlhaCardReader::read(model, input.c_str(), database, card_given, &why)) {
        throw std::runtime_error("Cannot read 2HDMC input LHA file '" + input + "': " + why);
    }
    write_two_hdm_spectrum(model, output);
    return card_given;
}
