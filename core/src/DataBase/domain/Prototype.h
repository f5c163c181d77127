#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include "Common/BlockName.h"

// The shape of one LHA-family block: which column of a row holds the value,
// the entry's own scale, its renormalisation-scheme code and its bin; the
// remaining integer columns form the entry's id. Columns count over the
// cells the reader delivers, so for a global-scale block column 0 is the
// block's "Q=" value (or -1) that the reader puts in front of every row.
struct Prototype {
    BlockName block;
    std::uint64_t item_count = 2;
    std::uint64_t value_idx = 1;
    std::int32_t scale_idx = -1;  // -1: no per-entry scale
    std::int32_t rg_idx = -1;     // -1: no scheme code
    std::int32_t bin_idx = -1;    // -1: no bin; else lower edge, upper edge next
    bool global_scale = false;

    Prototype() = default;
    explicit Prototype(BlockName name, std::uint64_t item_count = 2, std::uint64_t value_idx = 1,
                       std::int32_t scale_idx = -1, std::int32_t rg_idx = -1, std::int32_t bin_idx = -1,
                       bool global_scale = false);

    // Same name (a shared alias) and same columns.
    bool operator==(const Prototype& other) const;
};

template <>
struct std::hash<Prototype> {
    // bin_idx is left out on purpose: it only refines equality.
    std::size_t operator()(const Prototype& p) const noexcept;
};

using PrototypeSet = std::unordered_set<Prototype>;
