#pragma once

#include "Core/adapters/IMassCalculator.h"

// Runs the spectrum calculator that fits the model: the built-in
// two-Higgs-doublet calculator for THDM, SOFTSUSY for every other model.
// Stateless; the call blocks until the calculator has finished. It is the
// port that make_spectrum_calculator gives.
class SpectrumCalculator : public ISpectrumCalculator {
public:
    ~SpectrumCalculator() override {}
    // Neither checks the input nor creates the output's directory: that is
    // the calculator's business. Its errors pass through unchanged.
    void calculate_spectrum(std::filesystem::path input, std::filesystem::path output, Model model) override;
    StandardModelInputs calculate_spectrum_with_inputs(std::filesystem::path input, std::filesystem::path output,
                                                       Model model, const StandardModelInputs& database) override;
};
