#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// Hash of a coefficient's pair of FLHA codes: the usual hash-combining step
// with the 64-bit golden-ratio constant, over both codes widened with sign.
struct PairHash {
    std::size_t operator()(const std::pair<int, int>& codes) const noexcept {
        const auto f = static_cast<std::uint64_t>(static_cast<std::int64_t>(codes.first));
        const auto s = static_cast<std::uint64_t>(static_cast<std::int64_t>(codes.second));
        return static_cast<std::size_t>(f ^ (s + 0x9e3779b97f4a7c15ULL + (f << 6) + (f >> 2)));
    }
};
