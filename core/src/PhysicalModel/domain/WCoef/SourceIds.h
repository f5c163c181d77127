#pragma once

#include "Common/BlockName.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/domain/ParamSrc.h"
#include "Math/domain/linalg/scalar.h"

#include <array>
#include <atomic>
#include <string>

// The typed identifiers of one block's entries that the matching formulas
// read, each made at its first read and kept. Making the block name, the
// entry and the identifier at every read costs several times the look-up
// itself, and the formulas run again at every change of an input they read.
// Entries of one part from 0 to 63 and of two parts from 0 to 7 each are
// kept; any other entry is made at its read, as a read by text does. A read
// through these identifiers finds the same entry and fails with the same
// message as the read by text.
//
// The formulas read a handful of the entries kept, and the first
// computation of a process made all of them (some nine hundred identifiers)
// before its first read: each is therefore made when first read, by whichever
// thread reads it first; a thread that loses the race to store it takes the
// one stored.
class SourceIds {
public:
    SourceIds(ParameterType type, const char* block);
    ~SourceIds();
    SourceIds(const SourceIds&) = delete;
    SourceIds& operator=(const SourceIds&) = delete;

    scalar_t read(const ParamSrc& src, long entry) const;
    scalar_t read(const ParamSrc& src, long entry, long sub) const;

private:
    static constexpr long kOnePart = 64;
    static constexpr long kTwoParts = 8;

    // The identifier held in `slot`, made from make_key() and stored first
    // when none is held yet.
    template <class MakeKey>
    const ParamId& kept(std::atomic<const ParamId*>& slot, MakeKey make_key) const;

    ParameterType type;
    std::string block;
    BlockName name;
    mutable std::array<std::atomic<const ParamId*>, kOnePart> one_part{};
    mutable std::array<std::atomic<const ParamId*>, kTwoParts * kTwoParts> two_parts{};
};
