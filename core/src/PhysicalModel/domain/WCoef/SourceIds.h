#pragma once

#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/domain/ParamSrc.h"
#include "Math/domain/linalg/scalar.h"

#include <array>
#include <string>

// The typed identifiers of one block's entries that the matching formulas
// read, made once. Making the block name, the entry and the identifier at
// every read costs several times the look-up itself, and the formulas run
// again at every change of an input they read. Entries of one part from 0
// to 63 and of two parts from 0 to 7 each are kept; any other entry is made
// at its read, as a read by block text does. A read through these
// identifiers finds the same entry and fails with the same message as the
// read by text.
class SourceIds {
public:
    SourceIds(ParameterType type, const char* block);

    scalar_t read(const ParamSrc& src, long entry) const;
    scalar_t read(const ParamSrc& src, long entry, long sub) const;

private:
    static constexpr long kOnePart = 64;
    static constexpr long kTwoParts = 8;

    ParameterType type;
    std::string block;
    std::array<ParamId, kOnePart> one_part;
    std::array<ParamId, kTwoParts * kTwoParts> two_parts;
};
