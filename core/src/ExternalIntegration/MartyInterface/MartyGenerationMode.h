#pragma once

#include <string>

// The generation mode of a MARTY task: what a coefficient's symbolic program
// computes under the three generation flags. Tasks of one coefficient and
// model in different modes keep separate files (see FileNameManager).
namespace marty_generation_mode {

// "C9", "CP9" and "CP10", compared exactly.
bool isSplitCoefficient(const std::string& wilsonName);

// "sm-like", "target-regprop-split", "target-full", "bsm-regprop-split",
// "bsm-only" or "full": the first that the flags select.
std::string generationMode(const std::string& wilsonName, bool smLikeFilter, bool bsmOnly, bool targetModel);

// True for the six texts above.
bool isKnownMode(const std::string& mode);

}  // namespace marty_generation_mode
