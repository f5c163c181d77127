#pragma once

#include "Common/LhaID.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

// An LhaID written into a constant table. Tables of these are constant data
// that the compiler lays out directly; a table of LhaID objects would be
// built by code, one constructor call per row, which makes a long table slow
// to compile. Converted to an LhaID when the table is first read.
struct LhaIDLiteral {
    static constexpr std::size_t capacity = 8;

    constexpr LhaIDLiteral(std::initializer_list<std::int64_t> parts) : size(parts.size()) {
        if (parts.size() > capacity) throw std::length_error("LhaIDLiteral: too many parts");
        std::size_t i = 0;
        for (const std::int64_t part : parts) values[i++] = part;
    }

    LhaID to_lha_id() const { return LhaID(std::vector<std::int64_t>(values.begin(), values.begin() + size)); }

    std::array<std::int64_t, capacity> values{};
    std::size_t size;
};
