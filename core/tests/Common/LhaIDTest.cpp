/*
 * Fixes how an LhaID is read from text, written back, ordered, hashed and turned into an integer.
 * The tests treat an identifier as a list of signed 64-bit parts joined by underscores, and most
 * are tables of cases run through one loop. Text that cannot be read must throw with an exact
 * message, while narrowing several parts to one integer succeeds but prints a warning, which is
 * caught by capturing standard output.
 */
#include "Common/LhaID.h"
#include "Common/Logger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace lha_id_test {

namespace {

using Parts = std::vector<std::int64_t>;

TEST(LhaID, ReadsTextAsStolReadsEachPart) {
    struct Case {
        std::string text;
        Parts parts;
    };
    // The empty text gives an identifier without parts and not an error. The last case holds both
    // ends of the 64-bit range, which must be read without overflow.
    const std::vector<Case> cases = {
        {"", {}},
        {"1_2", {1, 2}},
        {"-3_4", {-3, 4}},
        {"+7", {7}},
        {"  5_\t6", {5, 6}},  // leading blanks of a part are skipped
        {"7abc", {7}},        // whatever follows the digits is ignored
        {"0x10", {0}},        // base 10 only
        {"511_1", {511, 1}},
        {"9223372036854775807_-9223372036854775808",
         {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LhaID(c.text).parts(), c.parts) << "text '" << c.text << "'";
    }
}

// The error names the whole text and the part at fault, and says what is
// wrong with it.
TEST(LhaID, RejectsPartsThatAreNotNumbers) {
    struct Case {
        std::string text;
        bool out_of_range;
        std::string piece;
    };
    // An empty part is an error wherever it stands: at the front, in the middle or at the end. A
    // lone blank fails because no digit follows it, and -9223372036854775809 is one below the
    // smallest 64-bit value.
    const std::vector<Case> cases = {
        {"1__2", false, ""},  {"_1", false, ""},    {"1_", false, ""},
        {"abc", false, "abc"}, {"1_x", false, "x"}, {" ", false, " "},
        {"99999999999999999999", true, "99999999999999999999"},
        {"1_-9223372036854775809", true, "-9223372036854775809"},
    };
    for (const auto& c : cases) {
        // For "1_x" this gives "Invalid LhaID '1_x': the part 'x' does not begin with an integer"
        // and the hint about the form, so the good part 1 is not mentioned.
        const std::string expected =
            "Invalid LhaID '" + c.text + "': the part '" + c.piece +
            (c.out_of_range ? "' lies outside the range of a 64-bit integer"
                            : "' does not begin with an integer (parts are integers joined by '_')");
        try {
            LhaID id(c.text);
            ADD_FAILURE() << "'" << c.text << "' was read as " << id;
        } catch (const std::out_of_range& e) {
            // The two exception types are siblings under std::logic_error, so neither handler can
            // catch the other's case; the flag checks that the right one was thrown.
            EXPECT_TRUE(c.out_of_range) << c.text;
            EXPECT_EQ(e.what(), expected);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.out_of_range) << c.text;
            EXPECT_EQ(e.what(), expected);
        }
    }
}

TEST(LhaID, TextFormRoundTrips) {
    // No parts and a single part 0 are different identifiers, with the texts "" and "0". Entries
    // here pair by index with the texts below.
    const std::vector<LhaID> ids = {
        LhaID{}, LhaID(0), LhaID{-1, 2}, LhaID{511, 3, 5, 1, 2, 25, 1, 6, 2, 1, 3, 321, -13, 13},
        LhaID{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}};
    const std::vector<std::string> texts = {
        "", "0", "-1_2", "511_3_5_1_2_25_1_6_2_1_3_321_-13_13",
        "-9223372036854775808_9223372036854775807"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i].to_string(), texts[i]);
        std::ostringstream out;
        out << ids[i];
        EXPECT_EQ(out.str(), texts[i]);
        // Reading the text back must give an equal identifier, so to_string may not drop a sign or
        // a part.
        EXPECT_EQ(LhaID(texts[i]), ids[i]);
    }
}

TEST(LhaID, OrdersLexicographicallyOverSignedParts) {
    struct Case {
        LhaID a, b;
        bool less;
    };
    // An identifier that is the beginning of another sorts first, so {1} comes before {1, 2} and
    // the empty one before {-5}. {10} is not less than {9}, which a comparison of the texts would
    // get wrong.
    const std::vector<Case> cases = {
        {LhaID{1}, LhaID{1, 2}, true},   {LhaID{1, 2}, LhaID{1}, false},
        {LhaID{-1, 2}, LhaID{0}, true},  {LhaID{0}, LhaID{-1, 2}, false},
        {LhaID{3, 4}, LhaID{3, 4}, false}, {LhaID{}, LhaID{-5}, true},
        {LhaID{2, -1}, LhaID{2, 0}, true}, {LhaID{10}, LhaID{9}, false},
        // The first part that differs decides; later parts do not count.
        {LhaID{2, 0}, LhaID{1, 5}, false}, {LhaID{1, 5}, LhaID{2, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a << " < " << c.b;
    }
    EXPECT_EQ(LhaID({1, 2}), LhaID("1_2"));
    // A trailing zero is a part of its own and counts for equality.
    EXPECT_NE(LhaID{1}, (LhaID{1, 0}));
}

TEST(LhaID, EqualIdentifiersHashAlike) {
    std::unordered_set<LhaID> ids{LhaID{5, 6}, LhaID(7)};
    EXPECT_EQ(ids.count(LhaID("5_6")), 1u);
    EXPECT_EQ(ids.count(LhaID("7")), 1u);
    // "56" is the single part 56, so it must not be found through the parts 5 and 6.
    EXPECT_EQ(ids.count(LhaID("56")), 0u);
    EXPECT_EQ(std::hash<LhaID>{}(LhaID("-3_0_12")), std::hash<LhaID>{}(LhaID{-3, 0, 12}));
    // The plus sign is lost in reading, so the hash has to depend on the parts and not on the
    // text.
    EXPECT_EQ(std::hash<LhaID>{}(LhaID("+7")), std::hash<LhaID>{}(LhaID(7)));
}

// Block entries are looked up by hash: ids that differ only by the order of
// their parts, a trailing zero or a sign must not pile up in one bucket.
TEST(LhaID, DistinctIdentifiersSpread) {
    std::vector<LhaID> ids{LhaID(), LhaID(0), LhaID{0, 0}, LhaID{0, 0, 0}};
    // The grid covers swapped pairs, sign changes and an appended 0 or 1, the near misses that a
    // weak way of combining parts would map to the same value.
    for (std::int64_t a = -20; a <= 20; ++a) {
        ids.emplace_back(a);
        ids.push_back(LhaID{a, 0});
        for (std::int64_t b = -20; b <= 20; ++b) {
            ids.push_back(LhaID{a, b});
            ids.push_back(LhaID{a, b, 1});
        }
    }
    ids.push_back(LhaID{std::numeric_limits<std::int64_t>::min()});
    ids.push_back(LhaID{std::numeric_limits<std::int64_t>::max()});
    ids.push_back(LhaID{1000022, 1000023});
    ids.push_back(LhaID{1000023, 1000022});
    // The list repeats some identifiers, for example {a, 0} from both loops. The set drops the
    // repeats, leaving 3409 of 3452, so that equal identifiers are not counted as collisions.
    std::unordered_set<LhaID> distinct(ids.begin(), ids.end());
    std::unordered_set<std::size_t> hashes;
    for (const LhaID& id : distinct) {
        hashes.insert(std::hash<LhaID>{}(id));
    }
    // Full hash values are compared, not buckets, so a single collision among the distinct
    // identifiers fails the test.
    EXPECT_EQ(hashes.size(), distinct.size());
}

TEST(LhaID, SinglePartConvertsToAnIntegerSilently) {
    ::testing::internal::CaptureStdout();
    const long value = LhaID(-42);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(value, -42);
}

TEST(LhaID, SeveralPartsConvertToTheFirstWithAWarning) {
    // The stamp is read on both sides of the call: the warning shows one of
    // them, also across the turn of an hour.
    const std::string before = Logger::currentDateTime();
    ::testing::internal::CaptureStdout();
    const long value = LhaID{5, 6};
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string after = Logger::currentDateTime();
    EXPECT_EQ(value, 5);
    const auto expected = [](const std::string& stamp) {
        // After the warning each part stands on its own line, including the first one, which the
        // conversion keeps.
        return "[" + stamp + "] [WARN] Casting nontrivial LhaID to int discards information.\n5\n6\n";
    };
    EXPECT_TRUE(out == expected(before) || out == expected(after)) << out;
}

TEST(LhaID, EmptyIdentifierHasNoIntegerValue) {
    // With no first part to return, the conversion throws instead of giving 0.
    EXPECT_THROW((void)static_cast<long>(LhaID{}), std::out_of_range);
}

}  // namespace

}  // namespace lha_id_test
