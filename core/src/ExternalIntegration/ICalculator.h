#pragma once

#include <cstdint>
#include <string>

// Selects the spectrum calculator of a command run.
enum class CalculatorType : std::int32_t {
    SOFTSUSY = 0,  // the outside program softpoint.x, for SUSY models
    TWOHDM = 1,    // the built-in two-Higgs-doublet calculator
};

// Turns an LHA file holding a model's input parameters into an SLHA spectrum
// file. Each run uses a fresh calculator.
class ICalculator {
public:
    // On return the spectrum file exists at `output`; every failure throws.
    virtual void calculateSpectrum(const std::string& input, const std::string& output) = 0;
    virtual ~ICalculator() = default;
};
