/*
 * Picks a spectrum calculator from the model and runs it by name through GeneralCalculatorFactory,
 * with debug messages around the call. The two methods make the same choice; the second also hands
 * over the caller's Standard Model inputs and returns the set that the calculator gives back. When
 * the calculator throws, the completion message is not logged.
 */
#include "ExternalIntegration/MassCalculator.h"

#include "Common/Logger.h"
#include "ExternalIntegration/GeneralCalculatorFactory.h"

#include <memory>

void SpectrumCalculator::calculate_spectrum(std::filesystem::path input, std::filesystem::path output, Model model) {
    TOLVARIN_LOG(DEBUG, "", "Starting spectrum calculation...");
    // The same choice stands in calculate_spectrum_with_inputs, and the two must stay in step, or
    // one model would be run by different programs depending on the entry point.
    const CalculatorType type = model == Model::THDM ? CalculatorType::TWOHDM : CalculatorType::SOFTSUSY;
    GeneralCalculatorFactory::executeCommand(type, "calculateSpectrum", input.native(), output.native());
    TOLVARIN_LOG(DEBUG, "", "Spectrum calculation completed successfully");
}

StandardModelInputs SpectrumCalculator::calculate_spectrum_with_inputs(std::filesystem::path input,
                                                                       std::filesystem::path output, Model model,
                                                                       const StandardModelInputs& database) {
    TOLVARIN_LOG(DEBUG, "", "Starting spectrum calculation...");
    const CalculatorType type = model == Model::THDM ? CalculatorType::TWOHDM : CalculatorType::SOFTSUSY;
    // The extra database argument selects the overload of executeCommand that has a result.
    StandardModelInputs card_given =
        GeneralCalculatorFactory::executeCommand(type, "calculateSpectrum", input.native(), output.native(), database);
    TOLVARIN_LOG(DEBUG, "", "Spectrum calculation completed successfully");
    return card_given;
}

std::shared_ptr<ISpectrumCalculator> make_spectrum_calculator() { return std::make_shared<SpectrumCalculator>(); }
