#pragma once

#include <cstdint>
#include <string>

#include "Common/StandardModelInputs.h"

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
    // The same for a run on behalf of the parameter database: a calculator
    // that computes with Standard-Model inputs takes those the card does not
    // give from `database`, and returns those the card gave, in the
    // database's conventions (a pole mass given on the card comes back as the
    // MS-bar mass the database reads). Otherwise `database` is not used and
    // nothing is returned.
    virtual StandardModelInputs calculateSpectrumFor(const std::string& input, const std::string& output,
                                                     const StandardModelInputs& database) {
        (void)database;
        calculateSpectrum(input, output);
        return {};
    }
    virtual ~ICalculator() = default;
};
