/*
 * Gives each Wilson coefficient group its text name through one map that lives inside a function.
 * A reference at namespace scope calls that function during static initialisation, and later
 * callers share the same read-only object.
 */
#include "Common/Mapper/WGroup.h"

const std::map<WGroup, std::string>& group_mapping() {
    // The compiler does not notice a missing row, so a new enumerator needs its name added here by
    // hand.
    static const std::map<WGroup, std::string> names{
        {WGroup::B,            "BCoefficients"},
        {WGroup::BPrime,       "BPrimeCoefficients"},
        {WGroup::BScalar,      "BScalarCoefficients"},
        {WGroup::CC_bc,        "BcChargedCurrentCoefficients"},
        {WGroup::CC_bu,        "BuChargedCurrentCoefficients"},
        {WGroup::CC_cs,        "DsChargedCurrentCoefficients"},
        {WGroup::CC_cd,        "DdChargedCurrentCoefficiens"},
        {WGroup::CC_su,        "KuChargedCurrentCoefficients"},
        {WGroup::CC_du,        "PIuChargedCurrentCoefficients"},
        {WGroup::MESON_MIXING, "MesonMixing"},
        {WGroup::K,            "K"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& wgroup_filled_at_load = group_mapping();
}  // namespace
