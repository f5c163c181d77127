#include "Common/Mapper/MassType.h"

const std::map<MassType, std::string>& masstype_mapping() {
    static const std::map<MassType, std::string> names{
        {MassType::POLE,  "POLE"},
        {MassType::MSBAR, "MSBAR"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& mass_type_filled_at_load = masstype_mapping();
}  // namespace
