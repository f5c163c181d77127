#pragma once

#include "Common/Mapper/Model.h"
#include "Common/StandardModelInputs.h"

#include <filesystem>
#include <memory>
#include <utility>

// Port of the spectrum calculation: writes the spectrum computed from the
// input card to the output path. The parameter database then reads the
// output; it consults no result.
class ISpectrumCalculator {
public:
    virtual ~ISpectrumCalculator() = default;
    virtual void calculate_spectrum(std::filesystem::path input, std::filesystem::path output, Model model) = 0;
    // The same for a calculator that computes with Standard-Model inputs:
    // those the card lacks are taken from `database`, and those the card
    // gave come back in the database's conventions. A port that knows no
    // such calculator runs the plain calculation and returns nothing.
    virtual StandardModelInputs calculate_spectrum_with_inputs(std::filesystem::path input,
                                                               std::filesystem::path output, Model model,
                                                               const StandardModelInputs& database) {
        (void)database;
        calculate_spectrum(std::move(input), std::move(output), model);
        return {};
    }
};

// The calculators' own port, which TolvarinMaster hands to the database.
// Defined beside the calculators (ExternalIntegration/MassCalculator.cpp),
// so that this layer names only the port and never the calculators.
std::shared_ptr<ISpectrumCalculator> make_spectrum_calculator();
