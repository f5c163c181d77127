#include "Common/Mapper/SymbolId.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>

namespace symbol_id_test {

namespace {

using ObsId = SymbolId<ObservableTag>;

struct PairCase {
    const char* a;
    const char* b;
    bool equal;
    bool a_before_b;
    bool b_before_a;
};

// Expected relations follow from folding A-Z to a-z and comparing the bytes
// as unsigned values.
const PairCase kPairs[] = {
    {"BR_B__Xs_gamma", "br_b__xs_gamma", true, false, false},
    {"BR_B__Xs_gamma", "BR_B__XS_GAMMA", true, false, false},
    {"BR_B__Xs_gamma", "bR_b__xS_GaMmA", true, false, false},
    // A plain byte comparison would put every capital first.
    {"apple", "Banana", false, true, false},
    {"zeta", "Alpha", false, false, true},
    // A proper prefix orders first.
    {"BR", "br_x", false, true, false},
    {"", "a", false, true, false},
    // Bytes other than letters are compared as they are.
    {"a_b", "a-b", false, false, true},
    {"P'_5", "P_5", false, true, false},
    // Bytes above 0x7f are unsigned: they order after every ASCII letter.
    {"z", "\xC3\xA9", false, true, false},
    {"\xC3\x89", "\xC3\xA9", false, true, false},
};

TEST(SymbolId, EqualityOrderingAndHashIgnoreLetterCaseOnly) {
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const ObsId a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a < b, c.a_before_b);
        EXPECT_EQ(b < a, c.b_before_a);
        if (c.equal) {
            EXPECT_EQ(std::hash<ObsId>{}(a), std::hash<ObsId>{}(b));
        }
    }
}

TEST(SymbolId, KeepsTheNameAsGiven) {
    const ObsId id("BR_B__Xs_gamma");
    EXPECT_EQ(id.name, "BR_B__Xs_gamma");
    EXPECT_EQ(id.key(), "br_b__xs_gamma");
}

TEST(SymbolId, HashIsTheStringHashOfTheFoldedName) {
    EXPECT_EQ(std::hash<ObsId>{}(ObsId("C7_Mu")), std::hash<std::string>{}("c7_mu"));
    // Short names are folded on the stack, long ones into a string: every
    // length around the limit, empty included, and bytes above 0x7f.
    for (const std::size_t length : {0u, 1u, 15u, 16u, 95u, 96u, 97u, 300u}) {
        std::string name, folded;
        for (std::size_t i = 0; i < length; ++i) {
            const char c = "Ab_\xC3Z9"[i % 6];
            name += c;
            folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        SCOPED_TRACE(length);
        EXPECT_EQ(std::hash<ObsId>{}(ObsId(name)), std::hash<std::string>{}(folded));
    }
}

TEST(SymbolId, SetsTakeOneSpellingOfAName) {
    std::set<ObsId> ordered{ObsId("BR_B__Xs_gamma")};
    std::unordered_set<ObsId> hashed{ObsId("BR_B__Xs_gamma")};
    EXPECT_FALSE(ordered.insert(ObsId("br_b__xs_GAMMA")).second);
    EXPECT_FALSE(hashed.insert(ObsId("br_b__xs_GAMMA")).second);
    EXPECT_EQ(ordered.begin()->name, "BR_B__Xs_gamma");
    EXPECT_EQ(hashed.begin()->name, "BR_B__Xs_gamma");
}

TEST(SymbolId, AccentedCapitalIsNotFoldedInUtf8Locale) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale on this machine";
    }
    // U+00C9 and U+00E9 in UTF-8: only ASCII capitals change.
    const ObsId capital("\xC3\x89t\xC3\xA9"), small("\xC3\xA9t\xC3\xA9");
    const bool equal = capital == small;
    const std::string key = ObsId("\xC3\x89T").key();
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_FALSE(equal);
    EXPECT_EQ(key, "\xC3\x89t");
}

}  // namespace

}  // namespace symbol_id_test
