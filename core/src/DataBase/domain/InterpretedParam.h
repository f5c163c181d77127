#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Common/LhaID.h"

// One MARTY parameter mapped onto an entry of the parameter database.
struct InterpretedParam {
    std::string block;       // the block holding the parameter, compared as plain text
    LhaID lhaId;             // the entry's indices inside that block
    bool isBsm = false;      // found only in the model's own mapping
    bool isComplex = false;  // declared complex by the generated code

    bool operator==(const InterpretedParam& other) const {
        return block == other.block && lhaId == other.lhaId && isBsm == other.isBsm && isComplex == other.isComplex;
    }
};

template <>
struct std::hash<InterpretedParam> {
    std::size_t operator()(const InterpretedParam& param) const {
        std::uint64_t seed = 0;
        auto combine = [&seed](std::uint64_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        combine(std::hash<std::string>{}(param.block));
        combine(std::hash<std::string>{}(param.lhaId.to_string()));
        combine(param.isBsm ? 1 : 0);
        combine(param.isComplex ? 1 : 0);
        return static_cast<std::size_t>(seed);
    }
};
