#pragma once

#include <memory>
#include <string>

#include "ExternalIntegration/ICalculator.h"

// The single entry into the spectrum calculators: runs a named command with
// a calculator of the requested type.
class GeneralCalculatorFactory {
public:
    // A new calculator; std::invalid_argument "Invalid Calculator Type" for a
    // type that names none.
    static std::shared_ptr<ICalculator> createCalculator(CalculatorType type);

    // Runs `command` ("calculateSpectrum" is the only one) with a calculator
    // of `type` made for this call alone. An unknown command throws
    // std::invalid_argument before any calculator is made; the calculator's
    // exceptions pass through unchanged.
    static void executeCommand(CalculatorType type, const std::string& command, const std::string& input,
                               const std::string& output);
    // The same on behalf of the parameter database: the calculator computes
    // with the database's Standard-Model inputs where the card gives none
    // and returns those the card gave (ICalculator::calculateSpectrumFor).
    static StandardModelInputs executeCommand(CalculatorType type, const std::string& command,
                                              const std::string& input, const std::string& output,
                                              const StandardModelInputs& database);
};
