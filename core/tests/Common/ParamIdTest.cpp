/*
 * Checks the identifier of a parameter, made of an optional type, a block name that may carry
 * several aliases, and an entry. Each case builds its own identifiers and puts them through
 * printing, equality, ordering or hashing. Equality asks for one common alias, while ordering
 * tells different alias sets apart, so a std::map and operator== can disagree about the same two
 * identifiers. Hashing has to follow equality, or unordered containers miss entries looked up
 * under another alias.
 */
#include "Common/ParamId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace param_id_test {

namespace {

std::string printed(const ParamId& id) {
    std::ostringstream out;
    out << id;
    return out.str();
}

TEST(ParamId, DefaultIsUntypedNullZero) {
    const ParamId id;
    EXPECT_FALSE(id.parameter_type().has_value());
    EXPECT_EQ(printed(id), "NULL:0");
    EXPECT_EQ(id, ParamId());
    EXPECT_EQ(id.block().canonical(), "NULL");
    EXPECT_EQ(id.id(), LhaID(0));
}

// The type does not show in the text, so a typed and an untyped identifier of the same entry print
// alike. The parts of an entry are joined by underscores and keep their sign.
TEST(ParamId, PrintsBlockAndEntryWithoutType) {
    EXPECT_EQ(printed(ParamId(ParameterType::SM, SMINPUTS, LhaID{3})), "SMINPUTS:3");
    EXPECT_EQ(printed(ParamId(MASS, LhaID{5, -6})), "MASS:5_-6");
    const std::string yu = printed(ParamId(ParameterType::FLAVOR, YU, LhaID{1, 2}));
    EXPECT_TRUE(yu == "YU/UCOUPL:1_2" || yu == "UCOUPL/YU:1_2") << yu;
}

TEST(ParamId, EqualityNeedsSameTypeSharedAliasAndEntry) {
    struct Case {
        ParamId a, b;
        bool equal;
    };
    // One shared alias is enough: the constant YU carries both YU and UCOUPL, so either name alone
    // equals it. A missing type differs from SM, and entry {25, 0} differs from {25} because a
    // trailing zero counts.
    const std::vector<Case> cases = {
        {ParamId(ParameterType::SM, BlockName("YU"), LhaID{1}), ParamId(ParameterType::SM, YU, LhaID{1}), true},
        {ParamId(ParameterType::SM, BlockName("UCOUPL"), LhaID{1}), ParamId(ParameterType::SM, YU, LhaID{1}), true},
        {ParamId(ParameterType::SM, MASS, LhaID{25}), ParamId(MASS, LhaID{25}), false},
        {ParamId(ParameterType::SM, MASS, LhaID{25}), ParamId(ParameterType::BSM, MASS, LhaID{25}), false},
        {ParamId(MASS, LhaID{25}), ParamId(MASS, LhaID{25}), true},
        {ParamId(MASS, LhaID{25}), ParamId(MASS, LhaID{25, 0}), false},
        {ParamId(MASS, LhaID{25}), ParamId(SMINPUTS, LhaID{25}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << printed(c.a) << " vs " << printed(c.b);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(ParamId, SetParameterTypeMakesItTyped) {
    ParamId id(MASS, LhaID{6});
    id.set_parameter_type(ParameterType::BSM);
    EXPECT_EQ(id, ParamId(ParameterType::BSM, MASS, LhaID{6}));
    id.set_parameter_type(ParameterType::SM);
    EXPECT_EQ(*id.parameter_type(), ParameterType::SM);
}

TEST(ParamId, UntypedOrdersFirstThenByType) {
    const ParamId untyped(MASS, LhaID{25});
    const ParamId sm(ParameterType::SM, MASS, LhaID{25});
    const ParamId flavor(ParameterType::FLAVOR, AU, LhaID{1});
    EXPECT_TRUE(untyped < sm);
    EXPECT_FALSE(sm < untyped);
    EXPECT_TRUE(sm < flavor);  // the type decides before the block
    EXPECT_FALSE(flavor < sm);
}

// Blocks that share only some aliases (the constant YU, BlockName("YU"),
// BlockName("UCOUPL")) must still give a strict weak order, or ordered maps
// and sorts of identifiers misbehave.
TEST(ParamId, OrderingIsAStrictWeakOrder) {
    const std::vector<ParamId> ids = {
        ParamId(ParameterType::SM, YU, LhaID{2}),
        ParamId(ParameterType::SM, BlockName("YU"), LhaID{1}),
        ParamId(ParameterType::SM, BlockName("UCOUPL"), LhaID{3}),
        ParamId(ParameterType::SM, BlockName("UCOUPL"), LhaID{1}),
        ParamId(ParameterType::SM, YU, LhaID{1}),
        ParamId(ParameterType::SM, BlockName{"UCOUPL", "YU"}, LhaID{1}),
        ParamId(YU, LhaID{2}),
        ParamId(ParameterType::BSM, MASS, LhaID{25}),
        ParamId(),
    };
    const auto equivalent = [](const ParamId& a, const ParamId& b) { return !(a < b) && !(b < a); };
    for (const auto& a : ids) {
        EXPECT_FALSE(a < a) << printed(a);
        for (const auto& b : ids) {
            EXPECT_FALSE(a < b && b < a) << printed(a) << " / " << printed(b);
            for (const auto& c : ids) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c) << printed(a) << " < " << printed(b) << " < " << printed(c);
                }
                // If any shared alias made two names equivalent, this would fail: YU and UCOUPL
                // would each match the constant but not each other.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c)) << printed(a) << " ~ " << printed(b) << " ~ " << printed(c);
                }
            }
        }
    }
    // Keys with the same alias set are one key, whatever the canonical name.
    std::map<ParamId, int> by_id;
    for (const auto& id : ids) by_id[id] += 1;
    // Of the nine identifiers, only the constant YU and BlockName{"UCOUPL", "YU"} with entry 1
    // fall together, which leaves eight keys and a count of 2 for that one. YU alone and UCOUPL
    // alone with entry 1 stay separate keys, although each equals the constant.
    EXPECT_EQ(by_id.size(), ids.size() - 1);
    EXPECT_EQ((by_id[ParamId(ParameterType::SM, YU, LhaID{1})]), 2);
    std::vector<ParamId> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
}

TEST(ParamId, EqualIdentifiersHashAlike) {
    const std::hash<ParamId> hash;
    const ParamId constant(ParameterType::SM, YU, LhaID{1, 1});
    EXPECT_EQ(hash(ParamId(ParameterType::SM, BlockName("YU"), LhaID{1, 1})), hash(constant));
    EXPECT_EQ(hash(ParamId(ParameterType::SM, BlockName("UCOUPL"), LhaID{1, 1})), hash(constant));
    std::unordered_set<ParamId> ids{constant, ParamId(MASS, LhaID{25})};
    // The element was stored with both aliases; it is found under one of them only if hash and
    // equality agree.
    EXPECT_EQ(ids.count(ParamId(ParameterType::SM, BlockName("UCOUPL"), LhaID{1, 1})), 1u);
    EXPECT_EQ(ids.count(ParamId(MASS, LhaID{25})), 1u);
    EXPECT_EQ(ids.count(ParamId(ParameterType::SM, MASS, LhaID{25})), 0u);
}

TEST(ParamId, HashFoldsBlockEntryAndType) {
    // Hb xor (S << 1) xor (type << 2), S the hash of the entry.
    const std::size_t hb = std::hash<BlockName>{}(MASS);
    // The entry is built from text here and from numbers below, so both ways must hash alike.
    const std::size_t s = std::hash<LhaID>{}(LhaID("5_-6"));
    EXPECT_EQ(std::hash<ParamId>{}(ParamId(MASS, LhaID{5, -6})), hb ^ (s << 1));
    // OBSERVABLE enters as 6, which makes the last term 6 << 2 = 24; renumbering that enumerator
    // changes the hash.
    EXPECT_EQ(std::hash<ParamId>{}(ParamId(ParameterType::OBSERVABLE, MASS, LhaID{5, -6})),
              hb ^ (s << 1) ^ (std::size_t{6} << 2));
}

}  // namespace

}  // namespace param_id_test
