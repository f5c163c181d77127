#include "Common/Mapper/ContributionType.h"

const std::map<ContributionType, std::string>& contributiontype_mapping() {
    static const std::map<ContributionType, std::string> names{
        {ContributionType::SM,    "SM"},
        {ContributionType::BSM,   "BSM"},
        {ContributionType::TOTAL, "TOTAL"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& contribution_type_filled_at_load = contributiontype_mapping();
}  // namespace
