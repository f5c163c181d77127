/*
 * Builds, compares and hashes block shapes, which is what PrototypeSet needs to keep them as keys.
 */
#include "DataBase/domain/Prototype.h"

#include <string>
#include <utility>

Prototype::Prototype(BlockName name, std::uint64_t item_count, std::uint64_t value_idx, std::int32_t scale_idx,
                     std::int32_t rg_idx, std::int32_t bin_idx, bool global_scale)
    : block(std::move(name)),
      item_count(item_count),
      value_idx(value_idx),
      scale_idx(scale_idx),
      rg_idx(rg_idx),
      bin_idx(bin_idx),
      global_scale(global_scale) {}

bool Prototype::operator==(const Prototype& other) const {
    return block == other.block && item_count == other.item_count && value_idx == other.value_idx &&
           scale_idx == other.scale_idx && rg_idx == other.rg_idx && bin_idx == other.bin_idx &&
           global_scale == other.global_scale;
}

std::size_t std::hash<Prototype>::operator()(const Prototype& p) const noexcept {
    std::uint64_t h = 0;
    for (const auto& alias : p.block.get_alias()) {
        const std::uint64_t s = std::hash<std::string>{}(alias);
        h ^= s + 0x9e3779b9ULL + (h << 6) + (h >> 2);
    }
    // Sign extension turns the marker -1 into 64 one bits, and shifting the unsigned result is
    // well defined: -1 shifted by 3 gives 0xFFFFFFFFFFFFFFF8.
    const auto widen = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); };
    // Each field has its own shift so that equal numbers in different columns do not cancel in the
    // XOR, as scale_idx and rg_idx would when both are -1. Shapes differing only in bin_idx
    // collide and are told apart by operator==.
    return (p.item_count << 1) ^ (p.value_idx << 2) ^ (widen(p.scale_idx) << 3) ^ (widen(p.rg_idx) << 4) ^
           (static_cast<std::uint64_t>(p.global_scale) << 5) ^ h;
}
