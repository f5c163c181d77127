#include "Common/BlockName.h"
#include "Common/RecentBlockName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace block_name_test {

namespace {

std::string printed(const BlockName& name) {
    std::ostringstream out;
    out << name;
    return out.str();
}

std::vector<std::string> sorted(std::unordered_set<std::string> aliases) {
    std::vector<std::string> list(aliases.begin(), aliases.end());
    std::sort(list.begin(), list.end());
    return list;
}

TEST(BlockName, EqualWhenAnAliasIsShared) {
    EXPECT_EQ(BlockName("YU"), YU);
    EXPECT_EQ(BlockName("UCOUPL"), YU);
    EXPECT_EQ(YU, BlockName("UCOUPL"));
    EXPECT_NE(BlockName("YU"), BlockName("UCOUPL"));
    EXPECT_EQ(BlockName("YL"), YE);
    EXPECT_NE(BlockName("yu"), YU);  // aliases compare exactly
    EXPECT_TRUE(YU == std::string("UCOUPL"));
    EXPECT_TRUE(YU == "YU");
    EXPECT_TRUE(YU != std::string("YD"));
}

TEST(BlockName, NameWithoutAliasesEqualsNothing) {
    const char* null_text = nullptr;
    for (const BlockName& empty : {BlockName(null_text), BlockName(std::initializer_list<std::string>{}),
                                   BlockName()}) {
        EXPECT_FALSE(empty == empty);
        EXPECT_EQ(printed(empty), "");
        EXPECT_EQ(std::hash<BlockName>{}(empty), 0u);
        EXPECT_EQ(empty.canonical(), "");
        EXPECT_TRUE(empty.get_alias().empty());
    }
}

TEST(BlockName, EmptyStringIsAnAlias) {
    const BlockName empty_text(std::string{});
    EXPECT_EQ(empty_text.get_alias().size(), 1u);
    EXPECT_TRUE(empty_text == std::string{});
    EXPECT_EQ(empty_text, BlockName(""));
}

TEST(BlockName, NullTextComparisonIsAnInvalidArgument) {
    const char* null_text = nullptr;
    EXPECT_THROW((void)(YU == null_text), std::invalid_argument);
}

TEST(BlockName, CanonicalNameIsTheFirstGivenOrTheSmallestAlias) {
    EXPECT_EQ((BlockName{"B", "A"}).canonical(), "B");
    EXPECT_EQ(BlockName(std::unordered_set<std::string>{"B", "A"}).canonical(), "A");
    EXPECT_EQ(YE.canonical(), "YE");
    EXPECT_EQ(static_cast<std::string>(YD), "YD");
    EXPECT_EQ(YD.to_string(), "YD");
    // Bytewise: upper-case letters before lower-case, a prefix before the rest.
    EXPECT_EQ(BlockName(std::unordered_set<std::string>{"b", "Z", "ZZ"}).canonical(), "Z");
}

TEST(BlockName, AddAliasSetsTheCanonicalNameOnlyOnce) {
    BlockName name;
    name.addAlias("SECOND_IS_NOT").addAlias("A");
    EXPECT_EQ(name.canonical(), "SECOND_IS_NOT");
    EXPECT_EQ(sorted(name.get_alias()), (std::vector<std::string>{"A", "SECOND_IS_NOT"}));
    EXPECT_TRUE(name.hasAlias("A"));
}

TEST(BlockName, OrderingComparesSortedAliasLists) {
    // YU sorts as {UCOUPL, YU}, which is before {YU}.
    EXPECT_TRUE(YU < BlockName("YU"));
    EXPECT_FALSE(BlockName("YU") < YU);
    std::map<BlockName, int> by_name{{YU, 1}};
    EXPECT_EQ(by_name.count(BlockName("YU")), 0u);
    EXPECT_EQ(by_name.count(BlockName{"UCOUPL", "YU"}), 1u);  // same set, other canonical name
    // A prefix list orders first; single names order as their texts.
    EXPECT_TRUE(BlockName("A") < (BlockName{"A", "B"}));
    EXPECT_TRUE(BlockName("FLIFE") < BlockName("FMASS"));
    EXPECT_FALSE(BlockName("FMASS") < BlockName("FMASS"));
}

TEST(BlockName, OrderingIsAStrictWeakOrderOverMixedNames) {
    const std::vector<BlockName> names = {YU, BlockName("YU"), BlockName("UCOUPL"), YE,
                                          BlockName{"YL", "A"}, BlockName("A"), BlockName("")};
    for (const auto& a : names) {
        EXPECT_FALSE(a < a);
        for (const auto& b : names) {
            EXPECT_FALSE(a < b && b < a);
            for (const auto& c : names) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c);
                }
            }
        }
    }
}

TEST(BlockName, PrefixMakesANameOfPrefixedAliases) {
    const BlockName prefixed = "X" + YU;
    EXPECT_EQ(sorted(prefixed.get_alias()), (std::vector<std::string>{"XUCOUPL", "XYU"}));
    EXPECT_EQ(prefixed.canonical(), "XUCOUPL");
    EXPECT_EQ(static_cast<std::string>("Unknown block " + BlockName("FOO")), "Unknown block FOO");
}

TEST(BlockName, ToUpperConvertsAliasesAndCanonicalName) {
    BlockName name{"yu", "YU", "ucoupl_1"};
    name.to_upper();
    EXPECT_EQ(sorted(name.get_alias()), (std::vector<std::string>{"UCOUPL_1", "YU"}));
    EXPECT_EQ(name.canonical(), "YU");
    // Bytes from 0x80 on are left alone.
    BlockName high(std::string("a\xE9"));
    high.to_upper();
    EXPECT_TRUE(high.hasAlias("A\xE9"));
}

TEST(BlockName, PrintsAliasesJoinedBySlash) {
    EXPECT_EQ(printed(MASS), "MASS");
    const std::string yu = printed(YU);
    EXPECT_TRUE(yu == "YU/UCOUPL" || yu == "UCOUPL/YU") << yu;
    EXPECT_EQ(printed(YE).size(), std::string("YE/LCOUPL/YL").size());
}

TEST(BlockName, MoveLeavesTheSourceEmpty) {
    BlockName source{"YU", "UCOUPL"};
    BlockName target(std::move(source));
    EXPECT_TRUE(source.get_alias().empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.canonical(), "");
    EXPECT_EQ(target, YU);
}

// Copies of a name share their aliases until one of them changes: the change
// must reach that copy alone, and put the aliases in the order an insertion
// into the set itself gives (printing, lookups by the first alias that
// resolves and the walks over a database's blocks follow that order).
TEST(BlockName, ACopyChangesAloneAndInTheOrderOfItsOwnSet) {
    BlockName original{"COPYA", "COPYB"};
    const std::unordered_set<std::string>& before = original.aliases();
    BlockName copy = original;
    copy.addAlias("COPYC");
    EXPECT_EQ(sorted(original.get_alias()), (std::vector<std::string>{"COPYA", "COPYB"}));
    EXPECT_EQ(before.size(), 2U) << "what the original lent stays as it was";
    EXPECT_EQ(original.hash(), BlockName({"COPYA", "COPYB"}).hash());
    EXPECT_EQ(sorted(copy.get_alias()), (std::vector<std::string>{"COPYA", "COPYB", "COPYC"}));

    BlockName lower{"copyx", "copyy"};
    BlockName upper = lower;
    upper.to_upper();
    EXPECT_EQ(sorted(lower.get_alias()), (std::vector<std::string>{"copyx", "copyy"}));
    EXPECT_EQ(sorted(upper.get_alias()), (std::vector<std::string>{"COPYX", "COPYY"}));

    // Enough aliases that the set grows its buckets along the way.
    std::unordered_set<std::string> expected;
    BlockName grown{"ORDER0"};
    expected.insert("ORDER0");
    for (int i = 1; i < 40; ++i) {
        const BlockName shared = grown;
        grown.addAlias("ORDER" + std::to_string(i));
        expected.insert("ORDER" + std::to_string(i));
        EXPECT_EQ(shared.aliases().size(), static_cast<std::size_t>(i));
    }
    EXPECT_EQ(std::vector<std::string>(grown.aliases().begin(), grown.aliases().end()),
              std::vector<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(printed(grown), printed(BlockName(expected)));
}

// Equal names (one shared alias) must hash alike, or hash containers keyed
// by names miss. Each case builds its names in the order given; the alias
// texts are the case's own, since families live for the whole process.
TEST(BlockName, EqualNamesHashAlike) {
    const std::hash<BlockName> hash;
    struct Case {
        const char* name;
        std::vector<BlockName> names;  // built in this order, all equal to the first
    };
    std::unordered_set<std::string> many;
    for (int i = 0; i < 40; ++i) many.insert("ALIAS" + std::to_string(i));
    std::unordered_set<std::string> reversed;
    for (int i = 39; i >= 0; --i) reversed.insert("ALIAS" + std::to_string(i));
    const std::vector<Case> cases = {
        {"PredefinedFamily", {YU, BlockName("YU"), BlockName("UCOUPL")}},
        {"PredefinedFamilyOfThree", {YE, BlockName("YL"), BlockName("LCOUPL"), BlockName{"YL", "YE"}}},
        {"TwoAliasesAndEach", {BlockName{"FCONST", "FDECAYCONST"}, BlockName("FCONST"), BlockName("FDECAYCONST")}},
        {"AliasesInAnotherOrder", {BlockName{"A", "B", "C"}, BlockName{"C", "A", "B"}, BlockName("B")}},
        {"ManyAliases", {BlockName(many), BlockName(reversed), BlockName("ALIAS17")}},
        // Equality is not transitive: {P,Q} == {Q,R} == {R}, {P,Q} != {R}.
        // The three form one family, so each equal pair hashes alike.
        {"ChainedThroughSharedAliases", {BlockName{"CHAIN_P", "CHAIN_Q"}, BlockName{"CHAIN_Q", "CHAIN_R"}}},
        {"ChainEnd", {BlockName{"CHAIN_Q", "CHAIN_R"}, BlockName("CHAIN_R")}},
        {"GrownByAddAlias", {BlockName("GROWN").addAlias("GROWN_EXTRA"), BlockName("GROWN_EXTRA")}},
        {"PrefixedFamily", {"P_" + YU, BlockName{"P_UCOUPL", "P_YU"}, BlockName("P_UCOUPL")}},
    };
    for (const auto& c : cases) {
        for (const BlockName& other : c.names) {
            ASSERT_TRUE(other == c.names.front()) << c.name << ": " << printed(other);
            EXPECT_EQ(hash(other), hash(c.names.front())) << c.name << ": " << printed(other);
        }
    }
    // The hash of a name with one alias outside every family is the fold
    // h ^= S(a) + 0x9e3779b9 + (h << 6) + (h >> 2) from h = 0, S the
    // standard string hash; a family hashes as its representative.
    const std::hash<std::string> text;
    EXPECT_EQ(hash(BlockName("LONE")), 0 ^ (text("LONE") + 0x9e3779b9ULL));
    EXPECT_EQ(hash(YU), 0 ^ (text("YU") + 0x9e3779b9ULL));
    // Different names still spread.
    EXPECT_NE(hash(BlockName("YU")), hash(BlockName("YD")));
    EXPECT_NE(hash(MASS), hash(SMINPUTS));
}

// A family, once formed, never changes its representative, so no hash
// already stored in a container goes stale: a later name joining two
// families hashes as the first of them, and each family's own names keep
// hashing as before.
TEST(BlockName, FamiliesNeverChangeOnceFormed) {
    const std::hash<BlockName> hash;
    const BlockName first{"KEEP_A1", "KEEP_A2"};
    const BlockName second{"KEEP_B1", "KEEP_B2"};
    const std::size_t a = hash(first), b = hash(second);
    const std::size_t d = hash(YD);
    std::unordered_set<BlockName> stored{first, second, YD};
    const BlockName bridge{"KEEP_A2", "KEEP_B2"};
    EXPECT_EQ(hash(bridge), a);
    // A bridge to a predefined family hashes as that family.
    EXPECT_EQ(hash(BlockName{"KEEP_A1", "DCOUPL"}), d);
    EXPECT_EQ(hash(BlockName("KEEP_A1")), a);
    EXPECT_EQ(hash(BlockName("KEEP_B1")), b);
    EXPECT_EQ(hash(BlockName("KEEP_B2")), b);
    EXPECT_EQ(hash(BlockName("DCOUPL")), d);
    EXPECT_EQ(stored.count(BlockName("KEEP_B2")), 1u);
    EXPECT_EQ(stored.count(BlockName("KEEP_A1")), 1u);
    EXPECT_EQ(stored.count(BlockName("DCOUPL")), 1u);
}

// Names are built on worker threads too: families formed at the same time
// from several threads agree on one representative.
TEST(BlockName, FamiliesFormedFromManyThreadsAgree) {
    const std::hash<BlockName> hash;
    constexpr int kThreads = 8;
    constexpr int kNames = 200;
    std::vector<std::vector<std::size_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) {
                const std::string a = "THREAD_A" + std::to_string(i), b = "THREAD_B" + std::to_string(i);
                // Half the threads give the aliases in the other order.
                const BlockName pair = t % 2 == 0 ? BlockName{a, b} : BlockName{b, a};
                seen[t].push_back(hash(pair));
                if (hash(BlockName(b)) != hash(pair) || hash(BlockName(a)) != hash(pair)) seen[t].push_back(0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    EXPECT_EQ(seen[0].size(), static_cast<std::size_t>(kNames));
}

// The hash is kept with the aliases: every way of changing them leaves the
// name hashing as a name built directly with the final aliases.
TEST(BlockName, HashFollowsEveryChangeOfTheAliases) {
    const std::hash<BlockName> hash;
    BlockName grown("MASS");
    grown.addAlias("EXTRA").addAlias("MASS");
    EXPECT_EQ(hash(grown), hash(BlockName{"EXTRA", "MASS"}));
    BlockName joined("FOO");
    joined.addAlias("UCOUPL");
    EXPECT_EQ(hash(joined), hash(BlockName{"FOO", "YU", "UCOUPL"}));
    EXPECT_EQ(hash(joined), hash(YU)) << "it shares UCOUPL with YU";

    BlockName lower{"ucoupl", "lowered"};
    lower.to_upper();
    EXPECT_EQ(hash(lower), hash(YU));
    EXPECT_EQ(hash(BlockName("LOWERED")), hash(YU));
    BlockName single("yl");
    single.to_upper();
    EXPECT_EQ(hash(single), hash(YE));

    BlockName source{"YD", "DCOUPL"};
    const BlockName moved(std::move(source));
    EXPECT_EQ(hash(moved), hash(YD));
    EXPECT_EQ(hash(source), 0u);  // NOLINT(bugprone-use-after-move)
    BlockName assigned("MASS");
    assigned = BlockName("DCOUPL");
    EXPECT_EQ(hash(assigned), hash(YD));
    BlockName move_assigned("MASS");
    BlockName donor("LCOUPL");
    move_assigned = std::move(donor);
    EXPECT_EQ(hash(move_assigned), hash(YE));
    EXPECT_EQ(hash(donor), 0u);  // NOLINT(bugprone-use-after-move)
}

TEST(BlockName, HashContainersFindAnyAliasOfAFamily) {
    std::unordered_map<BlockName, int> by_name{{YU, 1}, {MASS, 2}};
    EXPECT_EQ(by_name.at(BlockName("UCOUPL")), 1);
    EXPECT_EQ(by_name.at(BlockName("YU")), 1);
    EXPECT_EQ(by_name.count(BlockName("YD")), 0u);
}

// The kept name follows both its inputs, the text and the families
// registered since it was built, and one handed out stays whole while the
// next is asked for.
TEST(BlockName, RecentNameIsTheNameBuiltNow) {
    const std::hash<BlockName> hash;
    const std::shared_ptr<const BlockName> first = recent_block_name("RECENT_B");
    EXPECT_EQ(first->canonical(), "RECENT_B");
    EXPECT_EQ(hash(*first), hash(BlockName("RECENT_B")));
    EXPECT_EQ(recent_block_name("RECENT_B"), first) << "the same text is not built again";

    const std::shared_ptr<const BlockName> other = recent_block_name("RECENT_C");
    EXPECT_EQ(other->canonical(), "RECENT_C");
    EXPECT_EQ(first->canonical(), "RECENT_B") << "a name handed out stays as it was";
    EXPECT_EQ(recent_block_name("RECENT_B")->canonical(), "RECENT_B");

    // RECENT_B joins a family represented by RECENT_A: a name built now
    // hashes as RECENT_A, and so must the kept one.
    const BlockName family{"RECENT_A", "RECENT_B"};
    const std::shared_ptr<const BlockName> after = recent_block_name("RECENT_B");
    EXPECT_NE(hash(BlockName("RECENT_B")), hash(*first)) << "the family moved the hash of a name built now";
    EXPECT_EQ(hash(*after), hash(BlockName("RECENT_B")));
    EXPECT_EQ(hash(*after), hash(family));

    // Another thread keeps its own.
    std::shared_ptr<const BlockName> there;
    std::thread([&] { there = recent_block_name("RECENT_B"); }).join();
    EXPECT_NE(there, after);
    EXPECT_EQ(hash(*there), hash(family));
}

TEST(BlockName, PredefinedConstants) {
    const std::vector<const BlockName*> single = {
        &MODSEL, &SMINPUTS, &VCKMIN, &UPMNSIN, &MINPAR, &THDM, &MGCKM, &MGUSER, &EXTPAR,
        &MASS, &NMIX, &NMNMIX, &UMIX, &VMIX, &NMAMIX, &NMHMIX, &NMSSMRUN, &STOPMIX, &SBOTMIX,
        &STAUMIX, &ALPHA, &HMIX, &GAUGE, &MSOFT, &AU, &AD, &AE, &FCINFO, &FMODSEL, &FMASS,
        &FLIFE, &FCONST, &FCONSTRATIO, &FBAG, &FWCOEF, &IMFWCOEF, &FOBS, &FOBSERR, &FOBSSM,
        &FDIPOLE, &FPARAM};
    const std::vector<std::string> names = {
        "MODSEL", "SMINPUTS", "VCKMIN", "UPMNSIN", "MINPAR", "THDM", "MGCKM", "MGUSER",
        "EXTPAR", "MASS", "NMIX", "NMNMIX", "UMIX", "VMIX", "NMAMIX", "NMHMIX", "NMSSMRUN",
        "STOPMIX", "SBOTMIX", "STAUMIX", "ALPHA", "HMIX", "GAUGE", "MSOFT", "AU", "AD", "AE",
        "FCINFO", "FMODSEL", "FMASS", "FLIFE", "FCONST", "FCONSTRATIO", "FBAG", "FWCOEF",
        "IMFWCOEF", "FOBS", "FOBSERR", "FOBSSM", "FDIPOLE", "FPARAM"};
    ASSERT_EQ(single.size(), 41u);
    for (std::size_t i = 0; i < single.size(); ++i) {
        EXPECT_EQ(single[i]->get_alias(), std::unordered_set<std::string>{names[i]});
        EXPECT_EQ(single[i]->canonical(), names[i]);
    }
    EXPECT_EQ(sorted(YU.get_alias()), (std::vector<std::string>{"UCOUPL", "YU"}));
    EXPECT_EQ(sorted(YD.get_alias()), (std::vector<std::string>{"DCOUPL", "YD"}));
    EXPECT_EQ(sorted(YE.get_alias()), (std::vector<std::string>{"LCOUPL", "YE", "YL"}));
    EXPECT_EQ(YU.canonical(), "YU");
    EXPECT_EQ(YD.canonical(), "YD");
}

}  // namespace

}  // namespace block_name_test
