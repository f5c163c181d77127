#include "Common/Mapper/ScaleType.h"

const std::map<ScaleType, std::string>& scaletype_mapping() {
    static const std::map<ScaleType, std::string> names{
        {ScaleType::MATCHING, "EW_SCALE"},
        {ScaleType::HADRONIC, "B_SCALE"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& scale_type_filled_at_load = scaletype_mapping();
}  // namespace
