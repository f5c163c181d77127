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
    // directory cannot be made, a stale output cannot be removed, the card
    // cannot be read as a two-Higgs-doublet model, or the spectrum cannot be
    // written. After any failure no spectrum lies at `output`.
    void calculateSpectrum(const std::string& input, const std::string& output) override;
};
