#pragma once

#include <string>

#include "ExternalIntegration/ICalculator.h"

// The spectrum calculator of the two-Higgs-doublet model: reads the input
// card into the built-in calculator and writes its SLHA spectrum with the
// DECAY blocks (QCD-corrected widths and branching ratios) and the MGUSER
// couplings. Nothing runs outside the process.
class TwoHDMCalculator : public ICalculator {
public:
    // Throws std::runtime_error when the input is missing, the output
    // directory cannot be made, the card cannot be read as a
    // two-Higgs-doublet model, or the spectrum cannot be written. The
    // spectrum replaces the output whole or not at all: after a failure the
    // output is as it was. The Standard-Model inputs the card lacks keep the
    // calculator's own values.
    void calculateSpectrum(const std::string& input, const std::string& output) override;
    // The same with the Standard-Model inputs the card lacks taken from the
    // database (SlhaCardReader::read); returns those the card gave.
    StandardModelInputs calculateSpectrumFor(const std::string& input, const std::string& output,
                                             const StandardModelInputs& database) override;
};
