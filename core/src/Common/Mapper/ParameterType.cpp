/*
 * Keeps one constant table from parameter type to name, which callers share by reference and a
 * namespace-scope initialiser fills through the same accessor.
 */
#include "Common/Mapper/ParameterType.h"

const std::map<ParameterType, std::string>& parametertype_mapping() {
    // Local to the function so that another file's static initialiser calling first still gets a
    // filled table.
    static const std::map<ParameterType, std::string> names{
        {ParameterType::SM,          "SM"},
        {ParameterType::BSM,         "BSM"},
        {ParameterType::FLAVOR,      "FLAVOR"},
        {ParameterType::WILSON,      "WILSON"},
        {ParameterType::DECAY,       "DECAY"},
        {ParameterType::PASSTHROUGH, "PASSTHROUGH"},
        {ParameterType::OBSERVABLE,  "OBSERVABLE"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& parameter_type_filled_at_load = parametertype_mapping();
}  // namespace
