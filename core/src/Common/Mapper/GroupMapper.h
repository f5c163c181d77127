#pragma once

#include "Common/Mapper/GenericMapperWithExt.h"
#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/WilsonBasis.h"

#include <functional>
#include <map>
#include <string>

// External identifiers of the built-in groups: there are none.
const std::map<WGroup, std::string>& group_external_mapping();

// Names and identifiers of coefficient groups, built-in and defined by
// scripts, and the names of the blocks that hold a group's values.
class GroupMapper : public GenericMapperWithExt<WGroupTag, WGroup, std::string, std::hash<std::string>,
                                                group_mapping, group_external_mapping> {
public:
    using GenericMapperWithExt::str;

    // The block of a group's values at a scale: group, "_", scale, and at the
    // hadronic scale "_" and the basis (BCoefficients_B_SCALE_STANDARD). The
    // basis is not read at the matching scale. std::out_of_range "map::at"
    // for a value without name.
    static std::string str(WGroup group, ScaleType scale, WilsonBasis basis);

    // The same storage-block name for a group given by identifier, built from
    // the identifier's name (groups registered at run time have no WGroup).
    static std::string str_id(const Id& group, ScaleType scale, WilsonBasis basis);
    static std::string str_impl(const std::string& group, ScaleType scale, WilsonBasis basis) {
        return str_id(Id(group), scale, basis);
    }
};
