/*
 * Checks how a row of text cells, laid out by a Prototype, becomes an LhaElement with id, value,
 * scale, scheme and bin, and how an LhaBlock collects such elements and turns them into a DBNode
 * tree. One table holds rows that must be read, another rows that must throw; each drives a
 * parameterised test. Further tests cover the tree and text forms and the value type chosen by the
 * factory. A block keeps repeated ids among its entries, and the repeats drop out when the tree is
 * built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaBlock.h"
#include "DataBase/domain/LhaElement.h"
#include "DataBase/domain/LhaElementFactory.h"
#include "DataBase/domain/LhaPrototypes.h"

namespace lha_element_test {

namespace {

using Row = std::vector<std::string>;

// Throws std::bad_variant_access if the child is not a double, so the stored type is checked along
// with the value.
double realChild(const DBNode& node, const char* key) {
    return std::get<double>(node.get(key));
}

// One row and all that must be read from it. Absent columns are checked too, through their
// defaults; a row without a bin gives the pair -1, -1.
struct ElementCase {
    const char* name;
    Prototype prototype;
    Row row;
    LhaID id;
    double value;
    double scale;  // getScale(): 0 when the row has none
    int scheme;    // getScheme(): 8 when the row has none
    std::pair<double, double> binning;
};

// After the name come the number of cells and the column of the value, counted from 0; a -1
// further on marks a column the block does not have.
const Prototype kPlain(BlockName("B"), 2, 1, -1, -1, -1, false);
// In a global-scale block column 0 holds the block's scale, so the id starts in column 1: the row
// 160 1 0.36 has scale 160, id 1 and value 0.36.
const Prototype kGlobal(BlockName("G"), 3, 2, -1, -1, -1, true);
const Prototype kBinned(BlockName("O"), 11, 2, 3, -1, 4, false);

// Rows and the values they stand for, read off the cells by hand.
const std::vector<ElementCase> kElementCases = {
    {"IndexAndValue", kPlain, {"1", "2.5"}, LhaID{1}, 2.5, 0.0, 8, {-1, -1}},
    {"ShortRowTakesLastCell", kPlain, {"5"}, LhaID(std::vector<std::int64_t>{}), 5.0, 0.0, 8, {-1, -1}},
    {"GlobalScaleInColumnZero", kGlobal, {"160", "1", "0.36"}, LhaID{1}, 0.36, 160.0, 8, {-1, -1}},
    {"GlobalScaleMissing", kGlobal, {"-1", "1", "0.36"}, LhaID{1}, 0.36, -1.0, 8, {-1, -1}},
    {"FmassSchemeThenScale", FMASS_PROTOTYPE, {"5", "4.18", "1", "4.18"}, LhaID{5}, 4.18, 4.18, 1, {-1, -1}},
    {"FmassValueOnly", FMASS_PROTOTYPE, {"5", "4.18"}, LhaID{5}, 4.18, 0.0, 8, {-1, -1}},
    {"FconstSchemeThenScale", FCONST_PROTOTYPE, {"511", "1", "0.19", "0", "2.0"}, LhaID{511, 1}, 0.19, 2.0, 0, {-1, -1}},
    {"FconstratioSchemeThenScale", FCONSTRATIO_PROTOTYPE, {"531", "511", "1", "1", "1.2", "3", "4.8"},
     LhaID{531, 511, 1, 1}, 1.2, 4.8, 3, {-1, -1}},
    {"BinEdgesLeaveTheId", kBinned, {"521", "1", "0.5", "4", "1.1", "6.0"}, LhaID{521, 1}, 0.5, 4.0, 8, {1.1, 6.0}},
    {"FortranExponentInValue", kPlain, {"3", "1.5D+03"}, LhaID{3}, 1500.0, 0.0, 8, {-1, -1}},
    {"ExponentWithoutSignInValue", kPlain, {"3", "1.25e2"}, LhaID{3}, 125.0, 0.0, 8, {-1, -1}},
    {"IdCellsSignedAndPadded", Prototype(BlockName("W"), 5, 4), {"0305", "+2", "-13", "x", "0.1"},
     LhaID{305, 2, -13}, 0.1, 0.0, 8, {-1, -1}},
    {"RealLookingIdCellsAreDropped", Prototype(BlockName("W"), 4, 3), {"1e5", "hello", "7", "2"}, LhaID{7}, 2.0, 0.0,
     8, {-1, -1}},
    {"SchemeCellReadsLeadingInteger", FMASS_PROTOTYPE, {"5", "4.18", "3.7", "4.18"}, LhaID{5}, 4.18, 4.18, 3, {-1, -1}},
};

// Runs once for each row of the table above. Among them, a row with the single cell 5 gives the
// value 5 and an empty id, 1.5D+03 is a Fortran exponent and reads as 1500, the id cell 0305
// becomes 305, 1e5 is dropped from the id and not read as 100000, and the scheme cell 3.7 gives 3.
class LhaElementRows : public ::testing::TestWithParam<ElementCase> {};

TEST_P(LhaElementRows, ReadsIdValueScaleSchemeAndBin) {
    const auto& c = GetParam();
    const LhaElement<double> element(c.prototype, c.row);
    EXPECT_EQ(element.getId(), c.id);
    EXPECT_DOUBLE_EQ(element.getValue(), c.value);
    EXPECT_DOUBLE_EQ(element.getScale(), c.scale);
    EXPECT_EQ(element.getScheme(), c.scheme);
    EXPECT_EQ(element.getBinning(), c.binning);
}

INSTANTIATE_TEST_SUITE_P(LhaElement, LhaElementRows, ::testing::ValuesIn(kElementCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Index cells that are not integers leave the id, each with a warning that
// says where the row was read.
TEST(LhaElement, DroppedIndexCellsAreReported) {
    // The capture has to start before the element is built, because the warnings are printed while
    // the constructor reads the cells.
    testing::internal::CaptureStdout();
    const LhaElement<double> element(Prototype(BlockName("W"), 4, 3), {"1e5", "hello", "7", "2"}, "line 3 of c.slha");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(element.getId(), LhaID{7});
    EXPECT_NE(log.find("[WARN] Non-integer ID token in W: '1e5' at line 3 of c.slha"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN] Non-integer ID token in W: 'hello' at line 3 of c.slha"), std::string::npos) << log;
}

TEST(LhaElement, TreeHoldsOnlyWhatTheRowCarries) {
    const auto plain = LhaElement<double>(kPlain, {"1", "2.5"}).toDBNode();
    // One child means that the missing scale and scheme are left out of the tree, although
    // getScale and getScheme report 0 and 8 for such a row.
    EXPECT_EQ(plain->countChildren(), 1);
    EXPECT_DOUBLE_EQ(realChild(*plain, "central_value"), 2.5);

    const auto full = LhaElement<double>(kBinned, {"521", "1", "0.5", "4", "1.1", "6.0"}).toDBNode();
    // The four are the value, the scale and the two bin edges; this row has no scheme.
    EXPECT_EQ(full->countChildren(), 4);
    EXPECT_DOUBLE_EQ(realChild(*full, "scale"), 4.0);
    EXPECT_DOUBLE_EQ(realChild(*full, "bin_low"), 1.1);
    EXPECT_DOUBLE_EQ(realChild(*full, "bin_high"), 6.0);

    const auto mass = LhaElement<double>(FMASS_PROTOTYPE, {"5", "4.18", "1", "4.18"}).toDBNode();
    EXPECT_EQ(std::get<int>(mass->get("renormalization_scheme")), 1);
}

TEST(LhaElement, TextFormIsIdValueScaleScheme) {
    EXPECT_EQ(LhaElement<double>(kPlain, {"1", "2.5"}).toString(), "1\t2.5\n");
    // The text puts the scale before the scheme, while an FMASS row has them the other way round:
    // 5 4.18 1 4.18 comes out as 5 4.18 4.18 1. The text form is thus not a row that the same
    // prototype would read back.
    EXPECT_EQ(LhaElement<double>(FMASS_PROTOTYPE, {"5", "4.18", "1", "4.18"}).toString(), "5\t4.18\t4.18\t1\n");
}

TEST(LhaElementFactory, MetadataBlocksKeepTheirText) {
    const auto element = LhaElementFactory::createElement(FCINFO_PROTOTYPE, {"1", "NAME"});
    // The value type follows from the block: FCINFO gives text, MASS below gives a double. The
    // assertion stops the test before a null result could be used.
    ASSERT_NE(dynamic_cast<const LhaElement<std::string>*>(element.get()), nullptr);
    const auto node = element->toDBNode();
    EXPECT_EQ(std::get<BlockName>(node->get("central_value")).canonical(), "NAME");
    // The element lives until the end of the expression, long enough for the cast and the
    // comparison with null.
    EXPECT_NE(dynamic_cast<const LhaElement<double>*>(LhaElementFactory::createElement(MASS_PROTOTYPE, {"6", "173"}).get()),
              nullptr);
}

// The standard exception class a bad row must raise. std::invalid_argument and std::out_of_range
// derive from std::logic_error, not from std::runtime_error, so none of the three handlers below
// can catch for another.
enum class Kind { RUNTIME, INVALID_ARGUMENT, OUT_OF_RANGE };

// A row that must be refused, with the class and the exact text of its error.
struct BadRow {
    const char* name;
    Prototype prototype;
    Row row;
    Kind kind;
    const char* message;  // nullptr: the standard library's own text
};

// The texts tell similar faults apart: x is no number, while 1e999 is one but does not fit a
// double, and an empty row is reported differently for a global-scale and a plain block. The lone
// lower bin edge is the one case expected as std::out_of_range.
const std::vector<BadRow> kBadRows = {
    {"ValueNotANumber", kPlain, {"1", "x"}, Kind::RUNTIME, "Invalid double: 'x'"},
    {"ValueOutOfRange", kPlain, {"1", "1e999"}, Kind::RUNTIME, "Out-of-range double: '1e999'"},
    {"EmptyRowOfGlobalBlock", kGlobal, {}, Kind::RUNTIME, "Global-scale block: empty line in G"},
    {"EmptyRow", kPlain, {}, Kind::RUNTIME, "valueIdx out of range in B"},
    {"SchemeNotANumber", FMASS_PROTOTYPE, {"5", "4.18", "x", "4.18"}, Kind::RUNTIME, "Invalid scheme code: 'x'"},
    {"ScaleNotANumber", FMASS_PROTOTYPE, {"5", "4.18", "1", "x"}, Kind::RUNTIME, "Invalid scale: 'x'"},
    {"BinEdgeNotANumber", kBinned, {"521", "1", "0.5", "4", "1.1", "y"}, Kind::RUNTIME, "Invalid bin edge: 'y'"},
    {"LowerEdgeWithoutUpper", kBinned, {"521", "1", "0.5", "4", "1.1"}, Kind::OUT_OF_RANGE,
     "Bin without its upper edge: '1.1'"},
};

class LhaElementBadRows : public ::testing::TestWithParam<BadRow> {};

TEST_P(LhaElementBadRows, FailWithTheirError) {
    const auto& c = GetParam();
    try {
        // The constructor does all the reading, so building the element is enough to raise the
        // error.
        LhaElement<double> element(c.prototype, c.row);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(c.kind, Kind::OUT_OF_RANGE) << e.what();
        if (c.message) {
            EXPECT_STREQ(e.what(), c.message);
        }
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(c.kind, Kind::INVALID_ARGUMENT) << e.what();
        EXPECT_STREQ(e.what(), c.message);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(c.kind, Kind::RUNTIME) << e.what();
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(LhaElement, LhaElementBadRows, ::testing::ValuesIn(kBadRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LhaBlock, RepeatedIdKeepsTheFirstAndWarns) {
    LhaBlock block(MASS_PROTOTYPE);
    // Of four rows the empty one is skipped without an error, which leaves three entries, the
    // second 6 included.
    block.readData({{"6", "173.0"}, {}, {"6", "172.5"}, {"5", "4.18"}});
    ASSERT_EQ(block.getEntries().size(), 3u);
    ASSERT_NE(block.get(LhaID{6}), nullptr);
    // Compares pointers, so it shows that the lookup returns the first of the two elements with id
    // 6.
    EXPECT_EQ(block.get(LhaID{6}), block.getEntries().front().get());
    EXPECT_FALSE(block.hasElement(LhaID{7}));
    EXPECT_EQ(block.toString(), "Block MASS:\n6\t173\n6\t172.5\n5\t4.18\n");
    EXPECT_EQ(block.get(LhaID{7}), nullptr);

    // The warning about the repeat is looked for in the output of toDBNode, so the capture
    // encloses just that call.
    testing::internal::CaptureStdout();
    const auto tree = block.toDBNode();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Duplicate id 6 in block MASS"), std::string::npos) << log;
    const auto entries = tree->getGroup({MASS});
    // Entries 6 and 5 remain. The value 173 checked next shows that the first row won over 172.5.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_DOUBLE_EQ(realChild(*std::get<std::shared_ptr<DBNode>>(entries.at(BlockName("6"))), "central_value"), 173.0);
    EXPECT_FALSE(tree->contains("scale"));
}

TEST(LhaBlock, GlobalScaleSitsBesideTheBlock) {
    LhaBlock block(GAUGE_PROTOTYPE);
    block.readData({{"4.67E+02", "1", "0.36"}, {"4.67E+02", "2", "0.64"}});
    const auto tree = block.toDBNode();
    // Both rows carry 4.67E+02 in column 0. It appears once, as a child of the tree next to GAUGE,
    // and the group of GAUGE below holds the two elements and no scale.
    EXPECT_DOUBLE_EQ(realChild(*tree, "scale"), 467.0);
    EXPECT_EQ(tree->getGroup({GAUGE}).size(), 2u);

    // Without a row there is no scale to take, so the sole child is the block itself, with an
    // empty group.
    const auto empty = LhaBlock(GAUGE_PROTOTYPE).toDBNode();
    EXPECT_EQ(empty->countChildren(), 1);
    EXPECT_TRUE(empty->getGroup({GAUGE}).empty());
}

TEST(LhaBlock, FailingRowStopsTheReadAndKeepsEarlierRows) {
    LhaBlock block(MASS_PROTOTYPE);
    // The second row throws. The first is already stored and stays, and the valid third one is not
    // reached, hence one entry.
    EXPECT_THROW(block.readData({{"6", "173.0"}, {"5", "x"}, {"4", "1.5"}}), std::runtime_error);
    EXPECT_EQ(block.getEntries().size(), 1u);
}

}  // namespace

}  // namespace lha_element_test
