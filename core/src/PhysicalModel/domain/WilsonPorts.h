#pragma once

// The ports of the parameter-block layer that the Wilson layer calls.

#include "PhysicalModel/domain/IBlockComposer.h"
#include "PhysicalModel/domain/IParameterProxy.h"

#include "Common/Mapper/SymbolId.h"

// PROVISIONAL until the parameter helpers are merged in: what the manager's
// Builder calls of them.
class IWilsonParameterHelper {
public:
    virtual ~IWilsonParameterHelper() = default;
    virtual void init(int lepton, SymbolId<WGroupTag> group) = 0;
};
