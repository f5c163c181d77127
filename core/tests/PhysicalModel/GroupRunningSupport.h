#pragma once

// Inputs of the groups' running functions made by hand: plain blocks behind
// a block view, and matched values by coefficient name.

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/Parameter.h"
#include "PhysicalModel/domain/CoefficientGroupSources.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace group_running_test {

using Values = CoefficientGroupSources::Values;
using Matched = CoefficientGroupSources::MatchedValues;
using Running = Values (*)(const Matched&, const BlockSrc&);

// Plain WILSON blocks, each entry a parameter of its own.
class Blocks {
public:
    Blocks& set(const std::string& name, const LhaID& id, scalar_t value) {
        std::shared_ptr<Block>& block = map[name];
        if (!block) {
            block = std::make_shared<Block>();
            block->set_name(BlockName(name));
        }
        block->store_or_assign(id, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, BlockName(name), id),
                                                               value, scalar_t(0.0), scalar_t(0.0)));
        return *this;
    }
    // Entries {k, i, j} of an evolution matrix for k = 0 ... orders - 1 and
    // i, j = 0 ... size - 1: the unit matrix at the orders in `unit`, zero
    // elsewhere.
    Blocks& matrix(const std::string& name, int orders, int size, std::initializer_list<int> unit) {
        for (int k = 0; k < orders; ++k) {
            bool is_unit = false;
            for (int u : unit) is_unit = is_unit || u == k;
            for (int i = 0; i < size; ++i) {
                for (int j = 0; j < size; ++j) {
                    set(name, LhaID{k, i, j}, scalar_t(is_unit && i == j ? 1.0 : 0.0));
                }
            }
        }
        return *this;
    }
    BlockSrc view() const { return BlockSrc(map, "running test"); }

    BlockSrc::Map map;
};

// Values of one order by coefficient name.
inline Values values(std::initializer_list<std::pair<const char*, scalar_t>> entries) {
    Values out;
    for (const auto& [name, value] : entries) out[SymbolId<WCoefTag>(name)] = value;
    return out;
}

// The value under `name` (any letter case); fails the test when absent.
inline scalar_t at(const Values& result, const std::string& name) {
    const auto it = result.find(SymbolId<WCoefTag>(name));
    if (it == result.end()) {
        ADD_FAILURE() << name << " missing from the result";
        return scalar_t(0.0);
    }
    return it->second;
}

inline void expect_near(scalar_t actual, scalar_t expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.real(), expected.real(), tolerance) << what << " (real part)";
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance) << what << " (imaginary part)";
}

}  // namespace group_running_test
