#pragma once

#include <string>

#include "ExternalIntegration/ICalculator.h"

// Runs SOFTSUSY's softpoint.x in its "leshouches" mode with the input file on
// standard input and the spectrum file on standard output. The program is
// started directly, without a shell, so no path can change what runs.
class SoftsusyCalculator : public ICalculator {
public:
    // A relative `input` is taken under the build-time assets root. Throws
    // std::runtime_error when softpoint.x cannot be located, the output
    // directory cannot be created, or the run ends with a status other than
    // 0 (the message shows the wait status and the equivalent shell command).
    void calculateSpectrum(const std::string& input, const std::string& output) override;
};
