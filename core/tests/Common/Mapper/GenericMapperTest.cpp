/*
 * Checks the mapper templates against a three-value enum and small tables defined here, so that
 * each expected result can be read beside its input. The table functions are passed as template
 * arguments, and a mapper combines its fixed table with a registry that starts out holding the
 * same names. Static lookups see only the table, while registry lookups also see names registered
 * later, and the tests check both sides and where they part. The registry belongs to the mapper
 * type, not to a test, so a name added by one test stays for those that follow in the same
 * process.
 */
#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/GenericMapperWithExt.h"
#include "Common/Mapper/PairHash.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace generic_mapper_test {

namespace {

// A small vocabulary of its own, so that these tests share no registry with
// the library's real mappers.
enum class Flavour : int { UP = 0, DOWN = 1, STRANGE = 2 };
// The tags are empty because they serve only as template arguments: identifiers with different
// tags are different types.
struct FlavourTag {};
struct ShadeTag {};

const std::map<Flavour, std::string>& flavour_names() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid. The map sorts by enumerator value, which fixes the order of
    // the name lists.
    static const std::map<Flavour, std::string> table{
        {Flavour::UP, "Up"}, {Flavour::DOWN, "Down"}, {Flavour::STRANGE, "Strange"}};
    return table;
}

const std::map<Flavour, std::pair<int, int>>& flavour_codes() {
    // STRANGE has no row here, which gives the tests a built-in name without an external
    // identifier.
    static const std::map<Flavour, std::pair<int, int>> table{{Flavour::UP, {2, 1}}, {Flavour::DOWN, {1, 1}}};
    return table;
}

// Two rows whose names differ only in letter case: the first row wins.
const std::map<Flavour, std::string>& clashing_names() {
    static const std::map<Flavour, std::string> table{{Flavour::UP, "Same"}, {Flavour::DOWN, "SAME"}};
    return table;
}

const std::map<Flavour, std::pair<int, int>>& clashing_codes() {
    // The two rows carry different pairs, so the test can tell from the pair alone which row was
    // registered.
    static const std::map<Flavour, std::pair<int, int>> table{{Flavour::UP, {1, 0}}, {Flavour::DOWN, {2, 0}}};
    return table;
}

struct ClashTag {};

using FlavourMapper =
    GenericMapperWithExt<FlavourTag, Flavour, std::pair<int, int>, PairHash, flavour_names, flavour_codes>;
using ShadeMapper = GenericMapperNoExt<ShadeTag, Flavour, flavour_names>;
using FlavourId = SymbolId<FlavourTag>;

// The values 3 and -1 lie just outside the enum's 0 to 2 and have no row, so the map's own at
// throws; map::at is part of the message that libstdc++ gives.
TEST(GenericMapper, StaticTableOperationsFollowValueOrder) {
    EXPECT_EQ(FlavourMapper::str(Flavour::DOWN), "Down");
    EXPECT_EQ(FlavourMapper::get_str(), (std::vector<std::string>{"Up", "Down", "Strange"}));
    EXPECT_EQ(FlavourMapper::get_enum(), (std::vector<Flavour>{Flavour::UP, Flavour::DOWN, Flavour::STRANGE}));
    EXPECT_EQ(FlavourMapper::to_id(Flavour::STRANGE).name, "Strange");
    expect_error<std::out_of_range>([] { FlavourMapper::str(static_cast<Flavour>(3)); }, "map::at");
    expect_error<std::out_of_range>([] { FlavourMapper::to_id(static_cast<Flavour>(-1)); }, "map::at");
}

// A missing enumerator is reported in two ways: enum_of returns an empty optional, while enum_elt
// throws and repeats the name as it was spelled.
TEST(GenericMapper, EnumeratorOfANameIgnoresCase) {
    EXPECT_EQ(FlavourMapper::enum_elt("sTRANGE"), Flavour::STRANGE);
    EXPECT_EQ(FlavourMapper::enum_of(FlavourId("DOWN")), Flavour::DOWN);
    EXPECT_EQ(FlavourMapper::enum_of(FlavourId("Charm")), std::nullopt);
    expect_error<std::out_of_range>([] { FlavourMapper::enum_elt("Charm"); }, "Unknown name: Charm");
}

TEST(GenericMapper, RegistryHoldsBuiltinsWithTheirExternalIdentifiers) {
    EXPECT_EQ(FlavourMapper::id_of("up").name, "Up");
    EXPECT_EQ(FlavourMapper::from_external({1, 1})->name, "Down");
    EXPECT_EQ(FlavourMapper::from_external({9, 9}), std::nullopt);
    // The identifier is built by hand with another spelling than the table's, so the lookup has to
    // fold its name. A known name without a pair and an unknown name both give an empty result.
    EXPECT_EQ(FlavourMapper::external_of(FlavourId("UP")), (std::pair<int, int>{2, 1}));
    EXPECT_EQ(FlavourMapper::external_of(FlavourId("strange")), std::nullopt);
    EXPECT_EQ(FlavourMapper::external_of(FlavourId("never_registered")), std::nullopt);
    expect_error<std::runtime_error>([] { FlavourMapper::id_of("never_registered"); }, "unknown");
    EXPECT_FALSE(FlavourMapper::registry().register_id(FlavourId("UP"), {}, std::nullopt, false));
}

// Enumerators come from the static table alone, so a registered name resolves by name, alias and
// pair but has none. Charm stays in this registry for the rest of the process.
TEST(GenericMapper, CustomNamesJoinTheRegistryButHaveNoEnumerator) {
    ASSERT_TRUE(FlavourMapper::registry().register_id(FlavourId("Charm"), {"c", "CHARMED"}, std::pair{4, 4}, false));
    EXPECT_EQ(FlavourMapper::id_of("charmed").name, "Charm");
    EXPECT_EQ(FlavourMapper::canonical(FlavourMapper::id_of("C")), "Charm");
    EXPECT_EQ(FlavourMapper::from_external({4, 4})->name, "Charm");
    EXPECT_EQ(FlavourMapper::enum_of(FlavourMapper::id_of("c")), std::nullopt);
    std::vector<std::string> all = FlavourMapper::get_str_all();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"Charm", "Down", "Strange", "Up"}));
    // The static tables are not affected.
    EXPECT_EQ(FlavourMapper::get_str().size(), 3u);
}

// Both names fold to same, so the DOWN row is dropped as a whole: its spelling and also its pair
// {2, 0}, which leads nowhere.
TEST(GenericMapper, NameMetTwiceKeepsItsFirstRow) {
    using ClashMapper =
        GenericMapperWithExt<ClashTag, Flavour, std::pair<int, int>, PairHash, clashing_names, clashing_codes>;
    EXPECT_EQ(ClashMapper::enum_elt("same"), Flavour::UP);
    EXPECT_EQ(ClashMapper::id_of("same").name, "Same");
    EXPECT_EQ(ClashMapper::from_external({1, 0})->name, "Same");
    EXPECT_EQ(ClashMapper::from_external({2, 0}), std::nullopt);
    EXPECT_EQ(ClashMapper::get_str_all(), std::vector<std::string>{"Same"});
}

// This mapper reuses the Flavour names under another tag. The exact list also fails if Charm,
// which another test adds to the FlavourMapper registry, were to show up here.
TEST(GenericMapper, NamesOnlyMapperResolvesItsTableNames) {
    EXPECT_EQ(ShadeMapper::id_of("STRANGE").name, "Strange");
    expect_error<std::runtime_error>([] { ShadeMapper::id_of("Charm"); }, "unknown");
    std::vector<std::string> all = ShadeMapper::get_str_all();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"Down", "Strange", "Up"}));
    EXPECT_EQ(ShadeMapper::enum_elt("up"), Flavour::UP);
}

}  // namespace

}  // namespace generic_mapper_test
