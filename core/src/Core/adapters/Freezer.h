#pragma once

#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/adapters/IFreezer.h"

#include <string>

// Freezes and unfreezes one parameter or one whole block in the calling
// thread's instance of its type: a frozen dependent value keeps what it has
// and recomputes at its first read after unfreezing when a source changed in
// between. What is frozen is first brought up to date, so that it keeps the
// values its sources give at the freeze. Plain values are unaffected.
class Freezer : public IFreezer<ParameterType, std::string, ParamId> {
public:
    // An id without a type throws std::bad_optional_access.
    static void freeze(const ParamId& id);
    static void unfreeze(const ParamId& id);
    // The block is looked up under any of its aliases.
    static void freeze(const ParameterType& type, const std::string& block);
    static void unfreeze(const ParameterType& type, const std::string& block);
};
