#pragma once

#include "Common/Mapper/SymbolId.h"

#include <string>

// Names of the blocks that hold a group's values beside its matching block.
struct WilsonBlockNames {
    // The Standard-Model twin's block, which is also the twin's name in the
    // manager: the group text, "_EW_SCALE", then "_SM".
    static std::string sm_matching(const SymbolId<WGroupTag>& group);
};
