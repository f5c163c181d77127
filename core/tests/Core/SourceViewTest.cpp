/*
 * Checks how parameters and blocks are looked up in maps of sources through two views, ParamSrc
 * and BlockSrc. Each test fills a map with shared pointers, puts a view over it and compares what
 * the view returns with what was stored. Lookups that fail are tried too, together with the error
 * text that lists what the map does hold. Copies of a ParamSrc share one map, so the tests keep
 * each map as a named object that outlives its views.
 */
#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/ParamSrc.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace source_view_test {

namespace {

// Builds a parameter whose id repeats the type, block and index it will be looked up by, so a map
// keyed by get_id() and an id spelled by hand must meet.
std::shared_ptr<Parameter> entry(ParameterType type, const BlockName& block, LhaID id, double v) {
    return std::make_shared<Parameter>(ParamId(type, block, id), v, 0.0, 0.0);
}

}  // namespace

TEST(ParamSrc, ShortFormsBuildTheSameIdentifiers) {
    ParamSrc::Map map;
    for (const auto& p : {entry(ParameterType::SM, "MASS", 25, 125.1), entry(ParameterType::SM, "MASS", -3, 7.0),
                          entry(ParameterType::SM, "YU", LhaID{1, 2}, 0.5)}) {
        map.emplace(p->get_id(), p);
    }
    const ParamSrc src(map, "SM::OUT");
    EXPECT_EQ(src.get_val(ParameterType::SM, "MASS", 25), scalar_t(125.1));
    EXPECT_EQ(src.get_val(ParameterType::SM, "MASS", -3), scalar_t(7.0));
    // A pair, a braced list of longs and an LhaID must all give the two-part index of the stored
    // YU entry.
    EXPECT_EQ(src.get_val(ParameterType::SM, "YU", std::pair{1, 2}), scalar_t(0.5));
    EXPECT_EQ(src.get_val(ParameterType::SM, "YU", {1L, 2L}), scalar_t(0.5));
    EXPECT_EQ(src.get_val(ParameterType::SM, "YU", LhaID{1, 2}), scalar_t(0.5));
    EXPECT_EQ(src.get_param(ParamId(ParameterType::SM, "YU", LhaID{1, 2})),
              map.at(ParamId(ParameterType::SM, "YU", LhaID{1, 2})));
    EXPECT_TRUE(src.has(ParamId(ParameterType::SM, "MASS", 25)));
    EXPECT_FALSE(src.has(ParamId(ParameterType::BSM, "MASS", 25))) << "the type is part of the identifier";
    // An id built without a type is a key of its own: it does not match the stored SM entry with
    // the same block and index.
    EXPECT_FALSE(src.has(ParamId("MASS", 25)));
}

// Whoever keeps what it found in a view keys it by the view's identity: a
// copy views the same map and keeps it; a new view, even of the same map or
// made where a destroyed one stood, never carries an identity seen before.
TEST(ParamSrc, EveryNewViewHasAnIdentityOfItsOwn) {
    ParamSrc::Map map;
    const ParamSrc first(map, "first");
    const ParamSrc copy = first;
    EXPECT_EQ(copy.identity(), first.identity());
    EXPECT_EQ(&copy.raw(), &first.raw());
    std::vector<std::uint64_t> seen{first.identity()};
    for (int i = 0; i < 3; ++i) {
        // Made and destroyed in turn, at the one address of the loop's body.
        const ParamSrc again(map, "again");
        seen.push_back(again.identity());
    }
    // Same map and same name as the first view, but constructed separately, so neither of them may
    // decide the identity.
    const ParamSrc other(map, "first");
    seen.push_back(other.identity());
    // Sorting puts equal numbers side by side, so one pass of adjacent_find finds a repeat among
    // all five identities: the first view, three from the loop and this last one.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_NE(first.identity(), 0u);
}

TEST(ParamSrc, MissingSourceListsWhatTheViewHolds) {
    ParamSrc::Map map;
    const auto p = entry(ParameterType::SM, "MASS", 5, 4.18);
    map.emplace(p->get_id(), p);
    expect_error<std::invalid_argument>([&] { ParamSrc(map, "WILSON::C7").get_val(ParameterType::SM, "MASS", 6); },
                                        "Missing source Parameter 'SM::MASS::6' in WILSON::C7. Available: [SM::MASS::5].");
    // The parts of an index are joined with an underscore in the message, so {3, 1} reads 3_1.
    expect_error<std::invalid_argument>([&] { ParamSrc(map, "").require(ParamId(ParameterType::FLAVOR, "FMASS", LhaID{3, 1})); },
                                        "Missing source Parameter 'FLAVOR::FMASS::3_1'. Available: [SM::MASS::5].");
    const ParamSrc::Map empty;
    expect_error<std::invalid_argument>([&] { as_param_src(empty, "").get_val(ParameterType::SM, "MASS", 5); },
                                        "Missing source Parameter 'SM::MASS::5'. Available: [].");
    // An id without a type raises std::bad_optional_access, which a handler for
    // std::invalid_argument does not catch.
    EXPECT_THROW(ParamSrc(map, "").require(ParamId("MASS", 6)), std::bad_optional_access);
}

TEST(BlockSrc, IndexFormsReadTheSameEntry) {
    auto yu = std::make_shared<Block>();
    yu->set_name("YU");
    yu->store(LhaID{1, 2}, entry(ParameterType::SM, "YU", LhaID{1, 2}, 0.5));
    yu->store(LhaID{-1}, entry(ParameterType::SM, "YU", LhaID{-1}, 3.0));
    const std::int64_t big = std::numeric_limits<std::int64_t>::min();
    yu->store(LhaID{big}, entry(ParameterType::SM, "YU", LhaID{big}, 9.0));
    const BlockSrc::Map map{{"YU", yu}};
    const BlockSrc src = as_block_src(map, "VCKM");
    EXPECT_EQ(src.get_val("YU", std::pair{1, 2}), scalar_t(0.5));
    EXPECT_EQ(src.get_val("YU", {1, 2}), scalar_t(0.5));
    EXPECT_EQ(src.get_val("YU", {1L, 2L}), scalar_t(0.5));
    EXPECT_EQ(src.get_val("YU", {1UL, 2UL}), scalar_t(0.5));
    EXPECT_EQ(src.get_val("YU", LhaID{1, 2}), scalar_t(0.5));
    EXPECT_EQ(src.get_val("YU", -1), scalar_t(3.0));
    // 2^63 keeps its bit pattern: the part -2^63.
    EXPECT_EQ(src.get_val("YU", {9223372036854775808UL}), scalar_t(9.0));
    // Compares pointers: the view hands back the stored object itself, not an equal one.
    EXPECT_EQ(src.get_param("YU", std::pair{1, 2}), yu->retrieve(LhaID{1, 2}));
    EXPECT_TRUE(src.has_block("YU"));
    EXPECT_FALSE(src.has_block("yu")) << "source names match exactly";
}

TEST(BlockSrc, MissingBlockListsTheSources) {
    auto mass = std::make_shared<Block>();
    mass->set_name("MASS");
    const BlockSrc::Map map{{"MASS", mass}};
    expect_error<std::invalid_argument>([&] { BlockSrc(map, "QCD").get_val("mass", 5); },
                                        "Missing source Block 'mass' in QCD. Available blocks: [MASS].");
    expect_error<std::invalid_argument>([&] { BlockSrc(map, "").block("SMINPUTS"); },
                                        "Missing source Block 'SMINPUTS'. Available blocks: [MASS].");
    // The block is there but holds no entry 5, so the error is std::out_of_range and not the
    // std::invalid_argument of a missing block, and no keys follow the block's name.
    expect_error<std::out_of_range>([&] { BlockSrc(map, "").get_val("MASS", 5); },
                                    "Block MASS doesn't contain parameter 5 . Available keys are Block MASS:\n\n");
}

TEST(ParamSrc, SourceUnderSeveralAliasesIsFoundByEachOfThem) {
    ParamSrc::Map map;
    // Stored once, under the id made from the YU constant; both "YU" and "UCOUPL" must lead to it,
    // while "YD" must not.
    const auto yukawa = entry(ParameterType::SM, YU, LhaID{3, 3}, 0.94);
    map.emplace(yukawa->get_id(), yukawa);
    const ParamSrc src(map, "");
    EXPECT_EQ(src.get_val(ParameterType::SM, "YU", {3L, 3L}), scalar_t(0.94));
    EXPECT_EQ(src.get_val(ParameterType::SM, "UCOUPL", {3L, 3L}), scalar_t(0.94));
    EXPECT_FALSE(src.has(ParamId(ParameterType::SM, "YD", LhaID{3, 3})));
}

}  // namespace source_view_test
