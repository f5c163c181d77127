#include "Common/Mapper/GroupMapper.h"

namespace {

// Scripts may use the group names from any thread once the library is
// loaded; enter the built-in names before that.
[[maybe_unused]] const bool group_builtins_entered = (GroupMapper::ensure_builtin_registered(), true);

}  // namespace

const std::map<WGroup, std::string>& group_external_mapping() {
    static const std::map<WGroup, std::string> none;
    return none;
}

std::string GroupMapper::str(WGroup group, ScaleType scale, WilsonBasis basis) {
    return str_id(Id(group_mapping().at(group)), scale, basis);
}

std::string GroupMapper::str_id(const Id& group, ScaleType scale, WilsonBasis basis) {
    std::string block = group.name + "_" + scaletype_mapping().at(scale);
    if (scale == ScaleType::HADRONIC) {
        block += "_" + wilsonbasis_mapping().at(basis);
    }
    return block;
}
