/*
 * Checks the LHA reader stage by stage: tokenize and parse_tokens group the cells of a text into
 * raw rows per block, parse goes on to a DBNode tree, and readFromFile does the same for a file
 * and names it in its messages. The parser is given its block layouts first, and blocks without
 * one are skipped with a log entry, while malformed rows throw. Warnings are checked by capturing
 * standard output. Files are written in binary mode to the working directory, so control bytes and
 * line ends reach the reader unchanged.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataBase/adapters/LhaParser.h"
#include "Common/Logger.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"

namespace lha_parser_read_test {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The prototypes have to be set before reading: a block whose name matches none of them is skipped
// as unknown.
LhaParser parserWithAllBlocks() {
    LhaParser parser;
    parser.set_prototypes(allBuiltInPrototypes());
    return parser;
}

// Stops before elements are built, so cells are still text: 0305 keeps its zero and a stray
// semicolon its place. A block that was not found gives no rows, the same result as a block
// without any.
Rows rawRows(const std::string& text, const BlockName& block) {
    const LhaParser parser = parserWithAllBlocks();
    const auto rows = parser.parse_tokens(parser.tokenize(text), false);
    const auto it = rows.find(block);
    return it == rows.end() ? Rows{} : it->second;
}

double real(const DBValue& value) {
    return std::get<double>(value);
}

// The id is the element's key in the block, its parts joined by underscores as in 305_4422_0_0. A
// missing block, id or key throws and so fails the test.
double entryValue(const DBNode& root, const BlockName& block, const char* id, const char* key = "central_value") {
    const auto entries = root.getGroup({block});
    return real(std::get<std::shared_ptr<DBNode>>(entries.at(BlockName(id)))->get(key));
}

// A text, the block to look at and its rows as they must come out, before any cell is read as a
// number.
struct RowsCase {
    const char* name;
    std::string text;
    BlockName block;
    Rows expected;
};

// Raw rows as the cells of each line read by hand; a global-scale block
// gets its "Q=" value (or -1) in front of every row.
const std::vector<RowsCase> kRowsCases = {
    {"ScaleFirstCommentDropped", "BLOCK FWCOEF Q= 160\n0305 4422 00 0 -0.19 # C7\n", FWCOEF,
     {{"160", "0305", "4422", "00", "0", "-0.19"}}},
    {"LowerCaseScaleMarker", "Block FWCOEF q= 1.6E+02\n0305 4422 00 0 -0.19\n", FWCOEF,
     {{"1.6E+02", "0305", "4422", "00", "0", "-0.19"}}},
    {"NoScaleGivesMinusOne", "BLOCK FWCOEF\n0305 4422 00 0 -0.19\n", FWCOEF, {{"-1", "0305", "4422", "00", "0", "-0.19"}}},
    {"GluedScaleMarkerIsIgnored", "BLOCK FWCOEF Q=160\n0305 4422 00 0 -0.19\n", FWCOEF,
     {{"-1", "0305", "4422", "00", "0", "-0.19"}}},
    {"ScaleMarkerInPlainBlockIsData", "BLOCK MASS\nQ= 91\n", MASS, {{"Q=", "91"}}},
    {"KeywordAndNameInAnyCase", "block mass\n 6 173\n", MASS, {{"6", "173"}}},
    {"BlockNamedTwiceCollectsBoth", "BLOCK MASS\n 6 173\nBLOCK SMINPUTS\n 1 127.9\nBlock mass\n 5 4.18\n", MASS,
     {{"6", "173"}, {"5", "4.18"}}},
    {"TextBeforeFirstBlockIgnored", "# header\nfree text 1 2\nBLOCK MASS\n 6 173\n", MASS, {{"6", "173"}}},
    {"DecayTableSkipped", "DECAY 1000021 1.0\n 0.5 2 1 -1\nBLOCK MASS\n 6 173\n", MASS, {{"6", "173"}}},
    {"ExponentWithoutSignIsOneCell", "BLOCK MASS\n 6 1.73e2\n", MASS, {{"6", "1.73e2"}}},
    {"CrlfLinesAreRows", "BLOCK MASS\r\n 6 173\r\n 5 4.18\r\nBLOCK SMINPUTS\r\n 1 127.9\r\n", MASS,
     {{"6", "173"}, {"5", "4.18"}}},
    {"StrayCharacterStaysInItsRow", "BLOCK MASS\n 6 173 ;\n 5 4.18\n", MASS, {{"6", "173", ";"}, {"5", "4.18"}}},
    {"AliasNameReadAsItsBlock", "BLOCK UCOUPL Q= 100\n 1 1 0.5\n", YU, {{"100", "1", "1", "0.5"}}},
    // A "Q=" whose value never came stays with its own block.
    {"DanglingScaleMarkerEndsWithItsBlock", "BLOCK GAUGE Q=\nBLOCK MASS\n 6 173\n", MASS, {{"6", "173"}}},
    {"DanglingScaleMarkerBeforeGlobalBlock", "BLOCK GAUGE Q=\nBLOCK HMIX Q= 500\n 1 2.5\n", HMIX, {{"500", "1", "2.5"}}},
    {"DanglingScaleMarkerBeforeDecay", "BLOCK GAUGE Q=\nDECAY 6 1.4\nBLOCK MASS\n 6 173\n", MASS, {{"6", "173"}}},
};

class LhaRawRows : public ::testing::TestWithParam<RowsCase> {};

// The scale marker must be a cell of its own: "Q= 160" puts 160 in front of the rows, but "Q=160"
// is ignored and gives -1. In MASS, which has no global scale, "Q= 91" is an ordinary row. A text
// that says UCOUPL is looked up as YU, since both name one block.
TEST_P(LhaRawRows, GroupCellsPerLine) {
    EXPECT_EQ(rawRows(GetParam().text, GetParam().block), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(LhaParser, LhaRawRows, ::testing::ValuesIn(kRowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LhaParser, CrlfFileReadsLikeLfFile) {
    const std::string lf = "BLOCK SMINPUTS\n 1 1.27934E+02 # 1/alpha\n 3 1.172E-01\nBLOCK MASS\n 6 1.73E+02\n";
    std::string crlf;
    for (const char c : lf) {
        // Puts a carriage return before each line feed and changes nothing else, so both texts
        // must give the same values.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const LhaParser parser = parserWithAllBlocks();
    const auto a = parser.parse(lf);
    const auto b = parser.parse(crlf);
    EXPECT_EQ(b->countChildren(), 2);
    EXPECT_DOUBLE_EQ(entryValue(*b, SMINPUTS, "3"), 0.1172);
    EXPECT_DOUBLE_EQ(entryValue(*b, MASS, "6"), entryValue(*a, MASS, "6"));
}

TEST(LhaParser, TreeHoldsBlocksElementsAndScales) {
    // The blocks differ in layout: GAUGE has a scale in its header, FWCOEF could have one but does
    // not, FMASS and FOBS carry theirs in the row, and SMINPUTS has no rows at all.
    const std::string text =
        "BLOCK GAUGE Q= 4.67E+02\n 1 3.6E-01\n 2 6.4E-01\n"
        "Block FWCOEF\n 0305 4422 00 0 -1.9E-01\n"
        "BLOCK FMASS\n 5 4.18 1 4.18\n"
        "BLOCK FOBS\n 521 1 1.1E-07 4 1.1 6.0 2 -13 13\n"
        "BLOCK SMINPUTS\n";
    const auto root = parserWithAllBlocks().parse(text);
    // In the parser's tree the scale lies inside the block's group, among the elements, whereas
    // LhaBlock::toDBNode puts it beside the block. Code that walks the group has to expect this
    // entry, which is a number and not a node.
    EXPECT_DOUBLE_EQ(real(root->getGroup({GAUGE}).at(BlockName("scale"))), 467.0);
    EXPECT_DOUBLE_EQ(entryValue(*root, GAUGE, "2"), 0.64);
    // A global-scale block without "Q=" still gets a scale entry, holding -1.
    EXPECT_DOUBLE_EQ(real(root->getGroup({FWCOEF}).at(BlockName("scale"))), -1.0);
    // Each id cell is read as an integer before it becomes part of the key, so 0305 4422 00 0 is
    // found as 305_4422_0_0.
    EXPECT_DOUBLE_EQ(entryValue(*root, FWCOEF, "305_4422_0_0"), -0.19);
    // FMASS reads the scheme before the scale, as the writer heads them.
    EXPECT_DOUBLE_EQ(entryValue(*root, FMASS, "5", "scale"), 4.18);
    const auto fmass = std::get<std::shared_ptr<DBNode>>(root->getGroup({FMASS}).at(BlockName("5")));
    EXPECT_EQ(std::get<int>(fmass->get("renormalization_scheme")), 1);
    // In the row 521 1 1.1E-07 4 1.1 6.0 2 -13 13 the value, the scale 4 and the bin edges are
    // taken out; the cells on both sides of them, 521 1 and 2 -13 13, together form the id.
    EXPECT_DOUBLE_EQ(entryValue(*root, FOBS, "521_1_2_-13_13", "bin_low"), 1.1);
    EXPECT_DOUBLE_EQ(entryValue(*root, FOBS, "521_1_2_-13_13", "bin_high"), 6.0);
    EXPECT_DOUBLE_EQ(entryValue(*root, FOBS, "521_1_2_-13_13", "scale"), 4.0);
    // A header without rows is kept as an empty block, so it can be told from a block that was not
    // in the text.
    EXPECT_TRUE(root->contains(SMINPUTS));
    EXPECT_TRUE(root->getGroup({SMINPUTS}).empty());
}

TEST(LhaParser, AliasBlockKeepsAllItsNames) {
    const auto root = parserWithAllBlocks().parse("BLOCK ucoupl Q= 100\n 1 1 0.5\n");
    const auto keys = root->get_keys();
    ASSERT_EQ(keys.size(), 1u);
    // Both comparisons hold for the one key, as a BlockName equals each of its aliases, whichever
    // of them the text used.
    EXPECT_TRUE(keys[0] == "YU");
    EXPECT_TRUE(keys[0] == "UCOUPL");
}

TEST(LhaParser, SkippedBlocksAreLoggedByKind) {
    // The logger is one shared instance, so its level is put back to INFO below; otherwise the
    // tests that follow would run at DEBUG.
    Logger::getInstance()->setLevel(Logger::DEBUG);
    testing::internal::CaptureStdout();
    // The metadata name is matched with its case: SPINFO is reported as metadata but SPinfo as
    // unknown, although blocks that are read are found in any case.
    const auto root = parserWithAllBlocks().parse(
        "BLOCK SPINFO\n 1 X\nBLOCK SPinfo\n 1 X\nDECAY 6 1.4\n 1.0 2 5 24\nBLOCK NOPE\n 1 2\n");
    const std::string log = testing::internal::GetCapturedStdout();
    Logger::getInstance()->setLevel(Logger::INFO);
    EXPECT_EQ(root->countChildren(), 0);
    EXPECT_NE(log.find("LHA reader: Metadata block SPINFO skipped."), std::string::npos) << log;
    EXPECT_NE(log.find("LHA reader: Unknown block SPinfo encountered. Skipping."), std::string::npos) << log;
    EXPECT_NE(log.find("LHA reader: Decay block found. Skipping."), std::string::npos) << log;
    EXPECT_NE(log.find("LHA reader: Unknown block NOPE encountered. Skipping."), std::string::npos) << log;
}

TEST(LhaParser, EmptyOrBlocklessTextGivesEmptyTree) {
    const LhaParser parser = parserWithAllBlocks();
    // None of these texts is an error: nothing at all, a comment, cells before the first block and
    // a decay table each give a tree without children.
    for (const char* text : {"", "# only a comment\n", "1 2 3\n", "DECAY 6 1.4\n 1.0 2 5 24\n"}) {
        EXPECT_EQ(parser.parse(text)->countChildren(), 0) << text;
    }
}

TEST(LhaParser, UnopenableFileIsAnErrorNamingTheFile) {
    try {
        parserWithAllBlocks().readFromFile("no_such_dir/spectrum.slha");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open file: no_such_dir/spectrum.slha");
    }
}

TEST(LhaParser, ReadsAFileByteForByte) {
    {
        // The enclosing braces end the stream's life, which flushes and closes the file before it
        // is read.
        std::ofstream out("mass.slha", std::ios::binary);
        out << "BLOCK MASS\r\n 6 1.73D+02\r\n";
    }
    const auto root = parserWithAllBlocks().readFromFile("mass.slha");
    EXPECT_DOUBLE_EQ(entryValue(*root, MASS, "6"), 173.0);
}

TEST(LhaParser, MalformedRowEndsTheRead) {
    // The valid row before the bad one is not returned; the exception replaces the whole result.
    EXPECT_THROW(parserWithAllBlocks().parse("BLOCK MASS\n 6 173\n 5 ,x\n"), std::runtime_error);
}

// A card that must be refused, with the complete error text. Faults in the layout begin with "LHA
// reader:", while cells that fail as value or scheme keep the element's own text, such as "Invalid
// double", followed by block and line.
struct BrokenCard {
    const char* name;
    // The card with a NUL inside is built with its length, 19, since a plain literal would end at
    // that byte. The literal is split after the NUL because \03 would be read as a single octal
    // escape.
    std::string text;
    std::string message;  // as read from "card.slha"
};

// Cards whose rows would otherwise be read as something they do not say:
// each read fails naming the file, the line (counted from 1 by hand) and,
// where one is open, the block.
const std::vector<BrokenCard> kBrokenCards = {
    {"IndexWithoutValue", "BLOCK SMINPUTS\n 4 91.1876\n 3   # alpha_s(MZ)\n",
     "LHA reader: row '3' has an index but no value (or a value but no index) in block SMINPUTS at line 3 of "
     "card.slha"},
    {"ValueWithoutIndexInGlobalBlock", "BLOCK HMIX Q= 1000\n 0.5\n",
     "LHA reader: row '0.5' has an index but no value (or a value but no index) in block HMIX at line 2 of "
     "card.slha"},
    {"NoIntegerIndex", "BLOCK MASS\n 6 173\n Q= 467.0\n",
     "LHA reader: row 'Q= 467.0' has no integer index in block MASS at line 3 of card.slha"},
    {"BlockWithoutName", "BLOCK\n 3 0.118\n", "LHA reader: BLOCK without a name at line 1 of card.slha"},
    {"BlockNamedByAComment", "BLOCK # inputs\n 3 0.118\n", "LHA reader: BLOCK without a name at line 1 of card.slha"},
    {"DecayWithoutCodeAtTheEnd", "BLOCK MASS\n 6 173\nDECAY", "LHA reader: DECAY without a name at line 3 of card.slha"},
    {"LettersAfterTheValue", "BLOCK SMINPUTS\n 3 0.125abc\n",
     "LHA reader: malformed number '0.125abc' in block SMINPUTS at line 2 of card.slha"},
    {"DecimalComma", "BLOCK SMINPUTS\n 3 0,118\n",
     "LHA reader: malformed number '0,118' in block SMINPUTS at line 2 of card.slha"},
    {"TwoPoints", "BLOCK MASS\n 5 4.18.2\n", "LHA reader: malformed number '4.18.2' in block MASS at line 2 of card.slha"},
    {"LettersAfterTheValueOfAGlobalScaleBlock", "BLOCK HMIX Q= 1000\n 1 0.5x\n",
     "LHA reader: malformed number '0.5x' in block HMIX at line 2 of card.slha"},
    {"LettersAfterTheBlockScale", "BLOCK HMIX Q= 1000x\n 1 0.5\n",
     "LHA reader: malformed number '1000x' in block HMIX at line 1 of card.slha"},
    {"ValueNotANumber", "BLOCK MASS\n 6 173\n\n 5 abc\n", "Invalid double: 'abc' in block MASS at line 4 of card.slha"},
    {"SchemeNotANumber", "BLOCK FMASS\n 5 4.18 x 4.18\n",
     "Invalid scheme code: 'x' in block FMASS at line 2 of card.slha"},
    // A control byte or a lone carriage return splits or joins cells: the
    // row written back would be another row.
    {"ControlByteInATextRow", "BLOCK FCINFO\n 1 \x01\r5\n",
     "LHA reader: control character 0x01 at line 2 of card.slha"},
    {"ControlByteBeforeTheFirstBlock", "BLOCKFCINFO 1 \x01\r5",
     "LHA reader: control character 0x01 at line 1 of card.slha"},
    {"NulInsideAValue", std::string("BLOCK MASS\n 6 17\0" "3\n", 19),
     "LHA reader: control character 0x00 at line 2 of card.slha"},
    {"DeleteInAComment", "BLOCK MASS\n 6 173 # m\x7f_t\n",
     "LHA reader: control character 0x7F at line 2 of card.slha"},
    {"LoneCarriageReturnJoiningTwoRows", "BLOCK MASS\n 6 173\r 5 4.18\n",
     "LHA reader: carriage return inside line 2 of card.slha"},
};

class LhaBrokenCards : public ::testing::TestWithParam<BrokenCard> {};

TEST_P(LhaBrokenCards, FailNamingFileLineAndBlock) {
    {
        // Each case overwrites the same file, so cases running at the same time in one directory
        // would disturb each other.
        std::ofstream out("card.slha", std::ios::binary);
        out << GetParam().text;
    }
    try {
        parserWithAllBlocks().readFromFile("card.slha");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // Compares the whole text, so a wrong line number or a missing block name fails the case
        // as well.
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(LhaParser, LhaBrokenCards, ::testing::ValuesIn(kBrokenCards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LhaParser, JoinedTextStaysOneCellOfAMetadataBlock) {
    // In a metadata block the value stays text, so 4.1.7 with its two points is kept, while 4.18.2
    // in MASS is refused as a malformed number.
    const auto root = parserWithAllBlocks().parse("BLOCK FCINFO\n 1 SOFTSUSY-4.1.7\n 2 4.1.7\n");
    const auto entries = root->getGroup({FCINFO});
    for (const auto& [id, text] : {std::pair<const char*, const char*>{"1", "SOFTSUSY-4.1.7"}, {"2", "4.1.7"}}) {
        const auto value = std::get<std::shared_ptr<DBNode>>(entries.at(BlockName(id)))->get("central_value");
        EXPECT_EQ(std::get<BlockName>(value).canonical(), text);
    }
}

TEST(LhaParser, UnknownBlockWarningNamesFileAndLine) {
    {
        std::ofstream out("card.slha", std::ios::binary);
        // SMINPUT lacks the final S of SMINPUTS. Such a near miss is not matched: its row is
        // dropped with a warning and the read goes on.
        out << "BLOCK MASS\n 6 173\nBLOCK SMINPUT\n 3 0.118\n";
    }
    testing::internal::CaptureStdout();
    const auto root = parserWithAllBlocks().readFromFile("card.slha");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("LHA reader: Unknown block SMINPUT encountered. Skipping. (line 3 of card.slha)"),
              std::string::npos)
        << log;
    // The one child is MASS; the unknown block leaves no empty node behind.
    EXPECT_EQ(root->countChildren(), 1);
}

TEST(LhaParser, FindPrototypeIgnoresCaseOfTheName) {
    const LhaParser parser = parserWithAllBlocks();
    EXPECT_EQ(parser.findPrototype(BlockName("fmass")), FMASS_PROTOTYPE);
    // YL is another name of the block that YE_PROTOTYPE describes, so alias and case are both
    // resolved here.
    EXPECT_EQ(parser.findPrototype(BlockName("yl")), YE_PROTOTYPE);
    // An unknown name is no error but gives a fallback of two cells with the value in column 1.
    // The empty block name is what tells it from a real prototype, so a caller has to test for it.
    const Prototype unknown = parser.findPrototype(BlockName("NOPE"));
    EXPECT_TRUE(unknown.block == "");
    EXPECT_EQ(unknown.item_count, 2u);
    EXPECT_EQ(unknown.value_idx, 1u);
    EXPECT_FALSE(unknown.global_scale);
}

}  // namespace

}  // namespace lha_parser_read_test
