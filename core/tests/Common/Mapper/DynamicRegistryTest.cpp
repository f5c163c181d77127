/*
 * Exercises a registry that leads names, aliases and external code pairs to entries, ignoring
 * letter case. Each fixture test starts from a registry of its own with two built-in entries, one
 * with an external pair and one without, then registers more and checks which spelling comes back.
 * Between them the tests fix what a refused registration leaves behind, which keys outlive a
 * replaced entry, and that lookups may run beside a writer. The last test checks the hash that the
 * registry is given for code pairs.
 */
#include "Common/Mapper/DynamicRegistry.h"
#include "Common/Mapper/PairHash.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dynamic_registry_test {

namespace {

using Codes = std::pair<int, int>;
using Registry = DynamicRegistry<ObservableTag, Codes, PairHash>;
using ObsId = SymbolId<ObservableTag>;

// A registry holding two built-in names, as a mapper's one-time fill leaves it.
class DynamicRegistryTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a name registered in one test is
    // not seen by the next.
    void SetUp() override {
        ASSERT_TRUE(registry.register_id(ObsId("BR_B__Xs_gamma"), {}, Codes{521, 13}, true));
        ASSERT_TRUE(registry.register_id(ObsId("R_D"), {}, std::nullopt, true));
    }
    Registry registry;
};

// The name alone decides the refusal, and it must come before any write: neither the alias nor the
// pair offered along with it may become a key.
TEST_F(DynamicRegistryTest, BuiltinNameIsRefusedInAnyCaseAndLeavesNoTrace) {
    for (const char* spelling : {"BR_B__Xs_gamma", "br_b__xs_gamma", "BR_B__XS_GAMMA"}) {
        EXPECT_FALSE(registry.register_id(ObsId(spelling), {"my_alias"}, Codes{1, 2}, false)) << spelling;
    }
    EXPECT_EQ(registry.find("my_alias"), std::nullopt);
    EXPECT_EQ(registry.find_external(Codes{1, 2}), std::nullopt);
    EXPECT_EQ(registry.find("br_B__xs_GAMMA"), "BR_B__Xs_gamma");
    EXPECT_EQ(registry.find_external(Codes{521, 13}), "BR_B__Xs_gamma");
    EXPECT_TRUE(registry.lookup("BR_B__Xs_gamma")->builtin);
}

// The two kinds of old key age differently: the old alias still gives the old spelling MyObs,
// while the old external pair gives the new one, MYOBS.
TEST_F(DynamicRegistryTest, ReRegistrationReplacesTheEntryButKeepsOldAliasKeys) {
    EXPECT_TRUE(registry.register_id(ObsId("MyObs"), {"first"}, Codes{7, 1}, false));
    EXPECT_TRUE(registry.register_id(ObsId("MYOBS"), {"second"}, std::nullopt, false));

    EXPECT_EQ(registry.find("FIRST"), "MyObs");  // the key kept its first copy
    EXPECT_EQ(registry.find("myobs"), "MYOBS");
    EXPECT_EQ(registry.find("Second"), "MYOBS");
    // The external identifier given only before still leads to the name, whose
    // entry no longer carries it.
    EXPECT_EQ(registry.find_external(Codes{7, 1}), "MYOBS");
    EXPECT_EQ(registry.lookup("myobs")->external, std::nullopt);
}

// An alias equal to a built-in name is passed over without failing the call, whereas one equal to
// a custom name redirects that name, so other leads to Mine afterwards. The alias mine folds to
// the entry's own name and must not disturb it.
TEST_F(DynamicRegistryTest, AliasesSkipBuiltinNamesAndTakeOverCustomOnes) {
    ASSERT_TRUE(registry.register_id(ObsId("Other"), {}, std::nullopt, false));
    EXPECT_TRUE(registry.register_id(ObsId("Mine"), {"r_d", "OTHER", "mine", "extra"}, std::nullopt, false));

    EXPECT_EQ(registry.find("R_D"), "R_D");
    EXPECT_TRUE(registry.lookup("r_d")->builtin);
    EXPECT_EQ(registry.find("other"), "Mine");
    EXPECT_EQ(registry.find("EXTRA"), "Mine");
    const auto entry = registry.lookup("Mine");
    ASSERT_TRUE(entry);
    // The entry keeps its aliases as given, in order and spelling, even r_d, which never became a
    // key for Mine.
    EXPECT_EQ(entry->aliases, (std::vector<std::string>{"r_d", "OTHER", "mine", "extra"}));
    EXPECT_FALSE(entry->builtin);
}

TEST_F(DynamicRegistryTest, UnknownNameIsAbsentAndIdOfThrowsUnknown) {
    EXPECT_EQ(registry.find("never_registered"), std::nullopt);
    EXPECT_EQ(registry.lookup("never_registered"), std::nullopt);
    expect_error<std::runtime_error>([&] { registry.id_of("never_registered"); }, "unknown");
    EXPECT_EQ(registry.id_of("r_d").name, "R_D");
}

// Unlike a name, the external pair of a built-in entry can be claimed by a custom one; the reverse
// lookup then gives the later name.
TEST_F(DynamicRegistryTest, ExternalTakenOverFromBuiltinLeadsToTheCustomName) {
    EXPECT_TRUE(registry.register_id(ObsId("CustomRate"), {}, Codes{521, 13}, false));
    EXPECT_EQ(registry.find_external(Codes{521, 13}), "CustomRate");
    // The built-in entry itself is untouched.
    EXPECT_EQ(registry.lookup("BR_B__Xs_gamma")->external, (Codes{521, 13}));
}

TEST_F(DynamicRegistryTest, NamesListsEachEntryOnce) {
    ASSERT_TRUE(registry.register_id(ObsId("Multi"), {"m1", "m2", "M3"}, std::nullopt, false));
    ASSERT_TRUE(registry.register_id(ObsId("MULTI"), {"m4"}, std::nullopt, false));
    // Multi is reachable under its name and four aliases but may be listed only once. Folding and
    // sorting keep the comparison independent of the listing order and of which spelling is
    // returned.
    std::vector<std::string> names = registry.names();
    std::vector<std::string> folded;
    for (const auto& name : names) {
        folded.push_back(symbol_case::folded(name));
    }
    std::sort(folded.begin(), folded.end());
    EXPECT_EQ(folded, (std::vector<std::string>{"br_b__xs_gamma", "multi", "r_d"}));
}

// The name key and the alias key hold separate copies of the entry, so dec carries {2, 2}
// afterwards while dec_alias still carries {1, 1}. The old pair stays a valid way to reach Dec.
TEST_F(DynamicRegistryTest, SetExternalChangesOnlyTheEntryUnderThatKey) {
    ASSERT_TRUE(registry.register_id(ObsId("Dec"), {"dec_alias"}, Codes{1, 1}, false));
    EXPECT_TRUE(registry.set_external("DEC", Codes{2, 2}));
    EXPECT_EQ(registry.lookup("dec")->external, (Codes{2, 2}));
    EXPECT_EQ(registry.lookup("dec_alias")->external, (Codes{1, 1}));
    EXPECT_EQ(registry.find_external(Codes{2, 2}), "Dec");
    EXPECT_EQ(registry.find_external(Codes{1, 1}), "Dec");
    EXPECT_FALSE(registry.set_external("no_such_name", Codes{3, 3}));
    EXPECT_EQ(registry.find_external(Codes{3, 3}), std::nullopt);
    // Built-in entries take an external identifier too.
    EXPECT_TRUE(registry.set_external("r_d", Codes{4, 4}));
    EXPECT_EQ(registry.find_external(Codes{4, 4}), "R_D");
}

TEST_F(DynamicRegistryTest, ReadersRunWhileAScriptRegisters) {
    // Both variables are atomic because the readers and the main thread use them at the same time;
    // a plain bool here would be a data race.
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!done) {
                if (registry.find("br_b__xs_gamma") != "BR_B__Xs_gamma") {
                    ++misses;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        registry.register_id(ObsId("custom_" + std::to_string(i)), {"alias_" + std::to_string(i)},
                             Codes{1000, i}, false);
    }
    // The readers loop until they see this flag, so it has to be set before the joins or they
    // would never return.
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(registry.find("ALIAS_1999"), "custom_1999");
    // The 2000 custom names plus the two from SetUp; aliases are not counted.
    EXPECT_EQ(registry.names().size(), 2002u);
}

// Values of the combining formula evaluated independently in Python with
// arbitrary-precision integers reduced modulo 2^64.
TEST(PairHash, CombinesBothCodesWithTheGoldenRatioConstant) {
    struct Case {
        int first, second;
        std::size_t expected;
    };
    // With both codes 0 the result is the constant alone. The expected values need more than 32
    // bits, so the test assumes a 64-bit std::size_t.
    const Case cases[] = {
        {305, 4422, 11400714819323222230ULL},
        {4051516, 55555, 11400714819585870491ULL},
        {-1, -2, 2434343235958965293ULL},
        {0, 0, 11400714819323198485ULL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PairHash{}(Codes{c.first, c.second}), c.expected) << c.first << "," << c.second;
    }
}

}  // namespace

}  // namespace dynamic_registry_test
