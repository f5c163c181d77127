/*
 * Maps the three generation flags and a coefficient's name to one mode text, and tests whether a
 * text is such a mode; the texts returned and the list in isKnownMode must change together.
 */
#include "ExternalIntegration/MartyInterface/MartyGenerationMode.h"

#include <array>

namespace marty_generation_mode {

bool isSplitCoefficient(const std::string& wilsonName) {
    return wilsonName == "C9" || wilsonName == "CP9" || wilsonName == "CP10";
}

std::string generationMode(const std::string& wilsonName, bool smLikeFilter, bool bsmOnly, bool targetModel) {
    // The order decides when several flags are set: with smLikeFilter the other two flags and the
    // name are ignored.
    if (smLikeFilter) return "sm-like";
    if (targetModel) return bsmOnly && isSplitCoefficient(wilsonName) ? "target-regprop-split" : "target-full";
    if (bsmOnly) return isSplitCoefficient(wilsonName) ? "bsm-regprop-split" : "bsm-only";
    return "full";
}

bool isKnownMode(const std::string& mode) {
    static const std::array<const char*, 6> modes{"sm-like",           "target-regprop-split", "target-full",
                                                  "bsm-regprop-split", "bsm-only",             "full"};
    for (const char* known : modes) {
        if (mode == known) return true;
    }
    return false;
}

}  // namespace marty_generation_mode
