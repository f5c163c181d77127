#pragma once

#include "Common/Mapper/Model.h"

#include <filesystem>

// Port of the spectrum calculation: writes the spectrum computed from the
// input card to the output path. The parameter database then reads the
// output; it consults no result.
class ISpectrumCalculator {
public:
    virtual ~ISpectrumCalculator() = default;
    virtual void calculate_spectrum(std::filesystem::path input, std::filesystem::path output, Model model) = 0;
};
