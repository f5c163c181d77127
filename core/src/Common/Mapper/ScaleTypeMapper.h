#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/ScaleType.h"

#include <string>

// Names of the two scales, which are also the scale parts of block names
// ("EW_SCALE", "B_SCALE").
class ScaleTypeMapper : public GenericMapperNoExt<ScaleTypeTag, ScaleType, scaletype_mapping> {
public:
    // The scale part of a block name: the same text as `str`.
    static std::string block(ScaleType type) { return str(type); }
};
