#include "Common/Mapper/WilsonBasis.h"

const std::map<WilsonBasis, std::string>& wilsonbasis_mapping() {
    static const std::map<WilsonBasis, std::string> names{
        {WilsonBasis::STANDARD,    "STANDARD"},
        {WilsonBasis::TRADITIONAL, "TRADITIONAL"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& wilson_basis_filled_at_load = wilsonbasis_mapping();
}  // namespace
