/*
 * Pins the text that the LHA writers produce and checks that the reader takes it back unchanged.
 * The first tests build blocks in memory and compare the output of single block writers character
 * by character. Later ones build whole trees, or read files, and go through LhaParser to check
 * block order, imaginary parts, scales, repeated exports and failed writes. Several tests write
 * files under relative names and some share a name such as export.flha, so they must not run at
 * the same time in one directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DataBase/adapters/LhaBlockWriters.h"
#include "LhaTestSupport.h"

namespace lha_writer_test {

namespace {

using lha_test::readLha;
using lha_test::slurp;

// An element node: "central_value" and the given further entries.
std::shared_ptr<DBNode> element(DBValue central, std::initializer_list<std::pair<const char*, DBValue>> more = {}) {
    // The writers take a row's value from "central_value"; an element without it gives no row, as
    // NoScaleForABlockWithoutRows shows.
    auto node = std::make_shared<DBNode>();
    node->set(central, "central_value");
    for (const auto& [key, value] : more) {
        node->set(value, key);
    }
    return node;
}

BlockEntries entries(std::initializer_list<std::pair<const char*, DBValue>> items) {
    BlockEntries out;
    for (const auto& [key, value] : items) {
        out.emplace(BlockName(key), value);
    }
    return out;
}

using Writer = void (*)(std::ostream&, const Prototype&, const BlockEntries&);

// One writer call and the text it must give. The writers in the table share the signature of
// Writer; writeGenericBlock and writeFwcoefBlock take further arguments, so the first is wrapped
// below and the second has tests of its own.
struct LayoutCase {
    const char* name;
    Writer writer;
    Prototype prototype;
    BlockEntries block;
    std::string expected;
};

// Expected texts built by hand from the column layouts: widths, two blanks
// between fields, values with 8 digits after the point unless more are
// needed to read back the same double (repr of 1/3 has 16 significant
// digits, of 0.1 + 0.2 seventeen), scales and bins in the column's short
// format when exact.
void generic(std::ostream& out, const Prototype& prototype, const BlockEntries& block) {
    writeGenericBlock(out, prototype, block);
}

void genericIdsFirst(std::ostream& out, const Prototype& prototype, const BlockEntries& block) {
    // The false puts the id parts before the value, whatever the prototype's value column: "1_2"
    // in MASS gives 1, 2, then 0.5. Without it, parts beyond that column follow the value, as in
    // the VMIX case.
    writeGenericBlock(out, prototype, block, false);
}

// A key holds the id parts joined by underscores. For FOBS, "521_1_3_321_-13_13" puts 521 and 1
// before the value, then scale and bins, then 3, 321, -13 and 13. Keys sort as text, so "10" comes
// before "2". A bare number such as "note" is no element and gives no row.
std::vector<LayoutCase> layoutCases() {
    // Shares its block name with NMIX_PROTOTYPE, yet its case expects no Q= although the entries
    // hold scale 160. The prototype decides whether the header shows a scale, not the entries
    // alone.
    const Prototype nmix_plain(BlockName("NMIX"), 4, 3);
    // The same kind of scale looks different from block to block: FMASS writes 0.0 as 0,
    // FCONSTRATIO writes 2.0 as 2.0, and the Q= of a header uses the long value format. An unset
    // scale is -1 in FMASS and -1.0 in FCONST.
    return {
        {"GlobalScaleOnBlockLine", generic, NMIX_PROTOTYPE,
         entries({{"scale", 160.0}, {"1_2", element(0.5)}}),
         "BLOCK NMIX Q= 1.60000000e+02\n     1       2  5.00000000e-01\n\n"},
        {"NoScaleWithoutGlobalScale", generic, nmix_plain,
         entries({{"scale", 160.0}, {"1_2", element(-0.5)}}), "BLOCK NMIX\n     1       2  -5.00000000e-01\n\n"},
        {"KeysInNameOrder", generic, MASS_PROTOTYPE,
         entries({{"2", element(2.0)}, {"10", element(1)}, {"note", 3.0}}),
         "BLOCK MASS\n    10  1.00000000e+00\n     2  2.00000000e+00\n\n"},
        {"MoreDigitsOnlyWhenNeeded", generic, MASS_PROTOTYPE,
         entries({{"1", element(0.1)}, {"2", element(1.0 / 3.0)}, {"3", element(0.1 + 0.2)}}),
         "BLOCK MASS\n     1  1.00000000e-01\n     2  3.333333333333333e-01\n     3  3.0000000000000004e-01\n\n"},
        {"TextStaysText", generic, FCINFO_PROTOTYPE, entries({{"1", element(BlockName("TOLVARIN"))}}),
         "BLOCK FCINFO\n     1  TOLVARIN\n\n"},
        {"AliasBlockHeadedByCanonicalName", generic, YU_PROTOTYPE,
         entries({{"scale", 100.0}, {"3_3", element(0.5)}}),
         "BLOCK YU Q= 1.00000000e+02\n     3       3  5.00000000e-01\n\n"},
        {"ExtraIdPartsFollowTheValue", generic, VMIX_PROTOTYPE, entries({{"2_2_-1", element(0.5)}}),
         "BLOCK VMIX\n     2       2  5.00000000e-01      -1\n\n"},
        // FPARAM: two id columns, the value, the scale, then further ids.
        {"ScaleInItsColumnBeforeFurtherIds", generic, FPARAM_PROTOTYPE,
         entries({{"521_1_321_-13_13", element(2.1e-8, {{"scale", 3.0}})}}),
         "BLOCK FPARAM\n   521       1  2.10000000e-08       3     321     -13      13\n\n"},
        {"UnsetScaleHoldsItsColumnForFurtherIds", generic, FPARAM_PROTOTYPE,
         entries({{"521_1_321", element(0.5)}}), "BLOCK FPARAM\n   521       1  5.00000000e-01      -1     321\n\n"},
        {"NoScaleColumnWhenNothingFollows", generic, FPARAM_PROTOTYPE, entries({{"521_1", element(0.5)}}),
         "BLOCK FPARAM\n   521       1  5.00000000e-01\n\n"},
        // A scale or bin the element does not have is written as -1, which
        // the database reads as "not set", rather than as a value it never had.
        {"AbsentScaleIsUnset", writeFmassBlock, FMASS_PROTOTYPE, entries({{"6", element(172.69)}}),
         "BLOCK FMASS\n# PDG_code  mass        scheme  Q   particle\n     6  1.72690000e+02   0  -1\n\n"},
        {"AbsentConstantScaleIsUnset", writeFconstBlock, FCONST_PROTOTYPE, entries({{"521_1", element(0.19)}}),
         "BLOCK FCONST\n# PDG_code  number  decay_constant  scheme  scale   particle\n"
         "   521    1  1.90000000e-01   0  -1.0\n\n"},
        {"AbsentScaleAndBinsAreUnset", writeFobsBlock, FOBS_PROTOTYPE, entries({{"521_1_3_321_-13_13", element(2.4e-8)}}),
         "BLOCK FOBS\n# ParentPDG type    value           q  bin_low  bin_high   NDA ID1 ID2 ID3 ... comment\n"
         "   521" "  " "   1" "  " "2.40000000e-08" "  " "-1" "  " "     -1" "  " "      -1" "  " "  3"
         "  " " 321" "  " " -13" "  " "  13\n\n"},
        {"IdsFirstForBlocksWithoutLayout", genericIdsFirst, MASS_PROTOTYPE, entries({{"1_2", element(0.5)}}),
         "BLOCK MASS\n     1       2  5.00000000e-01\n\n"},
        {"FmassSchemeAndRealScale", writeFmassBlock, FMASS_PROTOTYPE,
         entries({{"5", element(4.18, {{"renormalization_scheme", 1}, {"scale", 4.18}})},
                  {"6", element(172.69, {{"renormalization_scheme", 0}, {"scale", 0.0}})},
                  {"4", element(1.27, {{"scale", 3}})}}),
         "BLOCK FMASS\n# PDG_code  mass        scheme  Q   particle\n"
         "     4  1.27000000e+00   0   3\n"
         "     5  4.18000000e+00   1  4.18\n"
         "     6  1.72690000e+02   0   0\n\n"},
        // The reader never takes the scheme into the id: a second id part
        // follows the last column, where it is read back as one.
        {"FmassIdPartsStayIdParts", writeFmassBlock, FMASS_PROTOTYPE,
         entries({{"5_1", element(4.18, {{"scale", 4.0}})}}),
         "BLOCK FMASS\n# PDG_code  mass        scheme  Q   particle\n     5  4.18000000e+00   0   4     1\n\n"},
        {"FconstSchemeAndScale", writeFconstBlock, FBAG_PROTOTYPE,
         entries({{"531_1", element(0.2303, {{"renormalization_scheme", 2}, {"scale", 4.18}})},
                  {"521", element(0.19)}}),
         "BLOCK FBAG\n# PDG_code  number  decay_constant  scheme  scale   particle\n"
         "   521  1.90000000e-01\n"
         "   531    1  2.30300000e-01   2  4.18\n\n"},
        {"FobsBinsAndScaleAsReals", writeFobsBlock, FOBS_PROTOTYPE,
         entries({{"521_1_3_321_-13_13", element(2.4e-8, {{"scale", 4.18}, {"bin_low", 1.1}, {"bin_high", 6.0}})},
                  {"531_1", element(1.0)}}),
         "BLOCK FOBS\n# ParentPDG type    value           q  bin_low  bin_high   NDA ID1 ID2 ID3 ... comment\n"
         "   521" "  " "   1" "  " "2.40000000e-08" "  " "4.18" "  " "    1.1" "  " "       6" "  " "  3"
         "  " " 321" "  " " -13" "  " "  13\n"
         "   531       1  1.00000000e+00\n\n"},  // too short for the layout: the ids, then the value
        {"ConstantRatio", writeConstantRatioBlock, FCONSTRATIO_PROTOTYPE,
         entries({{"531_521_1_1", element(1.209, {{"renormalization_scheme", 0}, {"scale", 2.0}})},
                  {"531_521", element(1.0)}}),
         "BLOCK FCONSTRATIO\n# PDG_code1 code2   nb1 nb2 ratio           scheme  scale   comment\n"
         "   531     521  1.00000000e+00\n"
         "   531     521   1   1  1.20900000e+00   0  2.0\n\n"},
        {"IdPartsWithoutColumnFollowTheLast", writeFconstBlock, FCONST_PROTOTYPE,
         entries({{"521_1_3_321", element(0.19, {{"renormalization_scheme", 4}, {"scale", 1.1}})}}),
         "BLOCK FCONST\n# PDG_code  number  decay_constant  scheme  scale   particle\n"
         "   521    1  1.90000000e-01   4  1.1     3   321\n\n"},
        {"Lifetime", writeLifetimeBlock, FLIFE_PROTOTYPE, entries({{"521", element(1.638e-12)}}),
         "BLOCK FLIFE\n# PDG_code  lifetime        particle\n   521  1.63800000e-12\n\n"},
    };
}

class LhaBlockLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LhaBlockLayouts, WriteTheExactText) {
    std::ostringstream out;
    GetParam().writer(out, GetParam().prototype, GetParam().block);
    EXPECT_EQ(out.str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(LhaWriter, LhaBlockLayouts, ::testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows go out in text order of their ids: "3051111_4133_0_1" comes before "305_4422" because "1"
// sorts before "_". In the full layout 3051111 gets a leading zero to fill eight places, while 305
// is padded with blanks. Order 1 is written as 01. In "305_4422_x_0_7_8" the order part is not a
// number and comes out as 00, the 7 stands before the value and the 8 after it.
TEST(LhaWriter, FwcoefColumns) {
    std::ostringstream out;
    writeFwcoefBlock(out, FWCOEF_PROTOTYPE,
                     entries({{"3051111_4133_0_1", element(4.2)},
                              {"305_4422_1_0", element(-0.19)},
                              {"305_4422", element(1.0)},
                              {"305_4422_x_0_7_8", element(2.0)}}),
                     true, 160.0);
    // An id too short for the layout is written in the prototype's columns,
    // where the reader takes it back: the ids, then the value.
    EXPECT_EQ(out.str(),
              "BLOCK FWCOEF Q= 1.60000000e+02\n"
              "#id                 order   M   value           comment\n"
              "03051111    4133  00   1  4.20000000e+00\n"
              "   305    4422  1.00000000e+00\n"
              "     305    4422  01   0  -1.90000000e-01\n"
              "     305    4422  00   0     7  2.00000000e+00     8\n\n");
}

// A scale without rows cannot be read back, so it is not written.
TEST(LhaWriter, NoScaleForABlockWithoutRows) {
    std::ostringstream wilson;
    // With a scale but no "central_value" this element gives no row, so the header stays without
    // Q= although 160 is passed in.
    auto no_value = std::make_shared<DBNode>();
    no_value->set(0.1, "scale");
    writeFwcoefBlock(wilson, FWCOEF_PROTOTYPE, entries({{"305_4422_0_0", no_value}}), true, 160.0);
    EXPECT_EQ(wilson.str(), "BLOCK FWCOEF\n#id                 order   M   value           comment\n\n");
    std::ostringstream gauge;
    writeGenericBlock(gauge, GAUGE_PROTOTYPE, entries({{"scale", 91.1876}}));
    EXPECT_EQ(gauge.str(), "BLOCK GAUGE\n\n");
}

TEST(LhaWriter, ImaginaryPartsOnlyWhenNonZero) {
    const BlockEntries block = entries({{"scale", 91.0},
                                        {"1", element(1.0, {{"imaginary_value", 0.25}, {"bin_low", 1.1}})},
                                        {"2", element(2.0, {{"imaginary_value", 0.0}})},
                                        {"3", element(3.0)}});
    // Entry 1 keeps its other fields, and its imaginary 0.25 becomes the new central value. Entry
    // 2 has 0.0 and entry 3 none, so both drop out; with the copied scale that leaves two entries.
    const BlockEntries im = collectImaginaryParts(block);
    ASSERT_EQ(im.size(), 2u);
    const auto one = std::get<std::shared_ptr<DBNode>>(im.at(BlockName("1")));
    EXPECT_EQ(std::get<double>(one->get("central_value")), 0.25);
    EXPECT_EQ(std::get<double>(one->get("bin_low")), 1.1);
    EXPECT_EQ(std::get<double>(im.at(BlockName("scale"))), 91.0);
    // An integer 0 counts as zero too, and a scale alone does not make an imaginary block.
    EXPECT_TRUE(collectImaginaryParts(entries({{"scale", 1.0}, {"2", element(2.0, {{"imaginary_value", 0}})}})).empty());
}

TEST(LhaWriter, SplitIdAtUnderscoresAndBlanks) {
    EXPECT_EQ(splitId("5_3"), (std::vector<std::string>{"5", "3"}));
    EXPECT_EQ(splitId(" 511__521 "), (std::vector<std::string>{"511", "521"}));
    EXPECT_TRUE(splitId("").empty());
}

std::shared_ptr<DBNode> tree(std::initializer_list<std::pair<const char*, BlockEntries>> blocks) {
    auto root = std::make_shared<DBNode>();
    for (const auto& [name, block] : blocks) {
        root->setGroup({BlockName(name)}, block);
    }
    return root;
}

TEST(LhaWriter, FileOrderLayoutsThenOthersThenImaginaryBlocks) {
    const auto root = tree({{"ZZZ", entries({{"1", element(1.0, {{"imaginary_value", 0.5}})}})},
                            {"FMASS", entries({{"5", element(4.18, {{"renormalization_scheme", 1}, {"scale", 4.18}})}})},
                            {"SMINPUTS", entries({{"3", element(0.1179)}})},
                            {"AAA", entries({{"scale", 2.0}, {"7", element(7.0)}})}});
    // The extension in the name picks the layouts: with ".flha" FMASS has its own and leads the
    // file. SMINPUTS comes before AAA in both formats, so blocks are not simply sorted by name.
    // The imaginary block made from ZZZ comes last.
    const std::string flha = LhaParser().writeToString("out.flha", root);
    EXPECT_EQ(flha,
              "BLOCK FMASS\n# PDG_code  mass        scheme  Q   particle\n     5  4.18000000e+00   1  4.18\n\n"
              "BLOCK SMINPUTS\n     3  1.17900000e-01\n\n"
              "BLOCK AAA Q= 2.00000000e+00\n     7  7.00000000e+00\n\n"
              "BLOCK ZZZ\n     1  1.00000000e+00\n\n"
              "BLOCK IMZZZ\n     1  5.00000000e-01\n\n");
    // Without the FLHA layouts FMASS is an ordinary block among the others.
    const std::string slha = LhaParser().writeToString("out.slha", root);
    EXPECT_EQ(slha.substr(0, slha.find("BLOCK AAA")), "BLOCK SMINPUTS\n     3  1.17900000e-01\n\n");
    // The generic row of FMASS holds id and value alone, so scheme 1 and scale 4.18 do not appear.
    // The text is searched, not compared whole, which leaves the block's exact place open.
    EXPECT_NE(slha.find("BLOCK FMASS\n     5  4.18000000e+00\n\n"), std::string::npos) << slha;
}

TEST(LhaWriter, ExistingImaginaryBlockIsNotWrittenTwice) {
    // The imaginary part 1.0 in MASS would make an IMMASS block, but the tree already holds one
    // with 2.0. The stored block wins, and its header appears once.
    const auto root = tree({{"MASS", entries({{"6", element(173.0, {{"imaginary_value", 1.0}})}})},
                            {"IMMASS", entries({{"6", element(2.0)}})}});
    const std::string text = LhaParser().writeToString("out.slha", root);
    EXPECT_EQ(text, "BLOCK MASS\n     6  1.73000000e+02\n\nBLOCK IMMASS\n     6  2.00000000e+00\n\n");
}

TEST(LhaWriter, WilsonGroupsFeedFwcoefAndItsImaginaryParts) {
    // The coefficient 4.2 and its imaginary part 0.3 must each appear at Q= 160, in FWCOEF and
    // IMFWCOEF. The sought texts end with the blank line that closes a section, so a stored row
    // such as 305_4422_0_0 written into the same section would make the search fail.
    const auto root = tree({{"EW_SCALE", entries({{"1", element(160.0)}})},
                            {"BCoefficients_EW_SCALE",
                             entries({{"scale", 160.0},
                                      {"3051111_4133_0_1", element(4.2, {{"imaginary_value", 0.3}})}})},
                            {"FWCOEF", entries({{"305_4422_0_0", element(-0.19)}})},
                            {"IMFWCOEF", entries({{"305_4422_0_0", element(0.01)}})}});
    const std::string text = LhaParser().writeToString("out.flha", root);
    EXPECT_NE(text.find("BLOCK FWCOEF Q= 1.60000000e+02\n#id                 order   M   value           comment\n"
                        "03051111    4133  00   1  4.20000000e+00\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("BLOCK IMFWCOEF Q= 1.60000000e+02\n#id                 order   M   value           comment\n"
                        "03051111    4133  00   1  3.00000000e-01\n\n"),
              std::string::npos)
        << text;
}

TEST(LhaWriter, FwcoefKeepsItsOwnScaleWithoutMatchingScale) {
    // There is no EW_SCALE block and no coefficient group here, so Q= must come from the block's
    // own "scale" entry, 4.8.
    const auto root = tree({{"FWCOEF", entries({{"scale", 4.8}, {"305_4422_0_0", element(-0.3)}})}});
    const std::string text = LhaParser().writeToString("out.flha", root);
    EXPECT_EQ(text.substr(0, text.find('\n')), "BLOCK FWCOEF Q= 4.80000000e+00");
}

struct RoundTripCase {
    const char* name;
    const char* file;
    int blocks;  // blocks read from the file, counted by hand
};

class LhaRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// read -> write -> read gives the same tree, and writing again the same text.
TEST_P(LhaRoundTrip, ReadWriteReadKeepsTheTree) {
    const std::string source = lha_test::dataFile(GetParam().file);
    // The exports keep the extension of the source because it picks the prototypes; under another
    // one the second tree could differ for that reason alone.
    const std::string extension = source.substr(source.rfind('.'));
    const auto first = readLha(source);
    // Stops at once on a wrong count: if both reads lost the same block, the trees would still
    // compare as equal.
    ASSERT_EQ(first->countChildren(), GetParam().blocks);
    const std::string exported = std::string("export") + extension;
    LhaParser().writeToFile(exported, first);
    const auto second = readLha(exported);
    EXPECT_EQ(lha_test::describeDifference(*first, *second, ""), "");
    LhaParser().writeToFile("again" + extension, second);
    EXPECT_EQ(slurp("again" + extension), slurp(exported));
}

INSTANTIATE_TEST_SUITE_P(LhaWriter, LhaRoundTrip,
                         ::testing::Values(RoundTripCase{"SusySpectrum", "sps1a.slha", 19},
                                           RoundTripCase{"FlavourLayouts", "flavour.flha", 11},
                                           RoundTripCase{"MixedLha", "mixed.lha", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every export of a row read back gives the same entry: id, value and scale
// as written in the row by hand (value column 2, scale column 3).
TEST(LhaWriter, RowsWithColumnsAfterTheValueSurviveRepeatedExports) {
    {
        // The inner scope closes the stream, so the text is written out before the file is read.
        std::ofstream out("fparam.flha");
        out << "BLOCK FPARAM\n 521 1 2.1e-08 3 321 -13 13\n 511 1 4.5e-01 2\n";
    }
    auto tree = readLha("fparam.flha");
    // The first pass checks the rows as written by hand, the later ones what an export gave back.
    // An id part that slid into the value or scale column would change the key, and the lookups
    // below would fail.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const auto entries = tree->getGroup({FPARAM});
        ASSERT_EQ(entries.size(), 2u) << "cycle " << cycle;
        // In the first row 521 and 1 are ids, 2.1e-08 is the value, 3 the scale, and the rest are
        // ids again, hence this key. The second row ends at its scale, so its key is 511_1.
        const auto kaon = std::get<std::shared_ptr<DBNode>>(entries.at(BlockName("521_1_321_-13_13")));
        EXPECT_EQ(std::get<double>(kaon->get("central_value")), 2.1e-8) << "cycle " << cycle;
        EXPECT_EQ(std::get<double>(kaon->get("scale")), 3.0) << "cycle " << cycle;
        const auto other = std::get<std::shared_ptr<DBNode>>(entries.at(BlockName("511_1")));
        EXPECT_EQ(std::get<double>(other->get("central_value")), 0.45) << "cycle " << cycle;
        EXPECT_EQ(std::get<double>(other->get("scale")), 2.0) << "cycle " << cycle;
        LhaParser().writeToFile("fparam_export.flha", tree);
        tree = readLha("fparam_export.flha");
    }
}

// A global-scale block holds one Q= per section: rows at another scale
// (here a block named twice, once without Q=) go into a section of their
// own, which the reader joins back into the block.
TEST(LhaWriter, RowsAtAnotherScaleGetASectionOfTheirOwn) {
    {
        std::ofstream out("gauge.slha");
        out << "Block GAUGE Q= 9.11876E+01\n 3 1.2172E+00\nBlock MASS\n 6 172.69\nBlock GAUGE\n -13 13\n";
    }
    const auto first = readLha("gauge.slha");
    LhaParser().writeToFile("gauge_export.slha", first);
    // Both GAUGE sections are written ahead of MASS, the one at the block's scale first. Row -13
    // was read without a scale; under the first header it would take on 91.1876.
    EXPECT_EQ(slurp("gauge_export.slha"),
              "BLOCK GAUGE Q= 9.11876000e+01\n     3  1.21720000e+00\n\n"
              "BLOCK GAUGE\n   -13  1.30000000e+01\n\n"
              "BLOCK MASS\n     6  1.72690000e+02\n\n");
    const auto second = readLha("gauge_export.slha");
    EXPECT_EQ(lha_test::describeDifference(*first, *second, ""), "");
    const auto gauge = second->getGroup({GAUGE});
    // The block keeps the scale of its first section, and the row from the section without Q=
    // keeps -1, which stands for a scale that is not set.
    EXPECT_EQ(std::get<double>(gauge.at(BlockName("scale"))), 91.1876);
    EXPECT_EQ(std::get<double>(std::get<std::shared_ptr<DBNode>>(gauge.at(BlockName("-13")))->get("scale")), -1.0);
    // The same for the Wilson layout, its first section without Q=.
    {
        std::ofstream out("wilson.flha");
        // Now the section without Q= comes first, so the block's own scale is -1 and the row at
        // 160 is the one that needs a separate section. The export must keep that order, or the
        // block would read back with scale 160.
        out << "Block FWCOEF\n 0305 4422 00 0 2.0\nBlock FWCOEF Q= 160\n 0305 4422 00 1 -0.19\n";
    }
    const auto wilson = readLha("wilson.flha");
    LhaParser().writeToFile("wilson_export.flha", wilson);
    EXPECT_EQ(lha_test::describeDifference(*wilson, *readLha("wilson_export.flha"), ""), "");
    EXPECT_EQ(std::get<double>(wilson->getGroup({FWCOEF}).at(BlockName("scale"))), -1.0);
}

TEST(LhaWriter, FlavourExportKeepsSchemesScalesBinsAndTexts) {
    // std::get throws on another kind, so the checks below also fix the types: scales, bins and
    // values come back as double, the scheme as int, the text as BlockName. describeDifference
    // would let an int pass for a double.
    const auto root = readLha(lha_test::dataFile("flavour.flha"));
    LhaParser().writeToFile("export.flha", root);
    const auto back = readLha("export.flha");
    const auto fobs = back->getGroup({FOBS});
    const auto bkmm = std::get<std::shared_ptr<DBNode>>(fobs.at(BlockName("521_1_3_321_-13_13")));
    EXPECT_EQ(std::get<double>(bkmm->get("bin_low")), 1.1);
    EXPECT_EQ(std::get<double>(bkmm->get("bin_high")), 6.0);
    EXPECT_EQ(std::get<double>(bkmm->get("scale")), 4.18);
    const auto mb = std::get<std::shared_ptr<DBNode>>(back->getGroup({FMASS}).at(BlockName("5")));
    EXPECT_EQ(std::get<double>(mb->get("scale")), 4.18);
    EXPECT_EQ(std::get<int>(mb->get("renormalization_scheme")), 1);
    const auto info = std::get<std::shared_ptr<DBNode>>(back->getGroup({FCINFO}).at(BlockName("1")));
    EXPECT_EQ(std::get<BlockName>(info->get("central_value")).canonical(), "TOLVARIN");
    // The writer pads this id to 03051111, and the reader drops the leading zero again, so the key
    // is the one without it.
    const auto c9 = std::get<std::shared_ptr<DBNode>>(back->getGroup({IMFWCOEF}).at(BlockName("3051111_4133_0_1")));
    EXPECT_EQ(std::get<double>(c9->get("central_value")), 0.25);
    EXPECT_EQ(std::get<double>(back->getGroup({FWCOEF}).at(BlockName("scale"))), 160.0);
}

// The export of a file holding every FLHA layout, written out by hand from
// the column layouts (blocks with a layout in name order, ids in name order).
TEST(LhaWriter, FlavourExportMatchesTheGoldenFile) {
    // A round trip cannot show a change that writer and reader make together, such as two columns
    // swapped in both; a fixed text can. The comparison is by bytes, so an intended change of
    // width, digits or block order means updating flavour_export.flha as well.
    const auto root = readLha(lha_test::dataFile("flavour.flha"));
    LhaParser().writeToFile("export.flha", root);
    EXPECT_EQ(slurp("export.flha"), slurp(lha_test::dataFile("flavour_export.flha")));
}

TEST(LhaWriter, NullRootIsRefused) {
    try {
        LhaParser().writeToFile("out.slha", nullptr);
        // FAIL records the failure and returns from the test. An exception of another type is not
        // caught here, and GoogleTest reports it as a failure.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "writeToFile: root is null");
    }
}

TEST(LhaWriter, FailedWriteLeavesNoFileBehind) {
    const auto root = tree({{"MASS", entries({{"6", element(173.0)}})}});
    struct Failure {
        std::string path;
        std::string message;
    };
    // A directory under the output name makes the write fail with another message than a missing
    // parent directory does. create_directory does not throw if the directory is left from an
    // earlier run.
    std::filesystem::create_directory("taken.slha");
    for (const auto& [path, message] : std::vector<Failure>{
             {"missing_dir/out.slha", "Cannot open output file: missing_dir/out.slha"},
             {"taken.slha", "Cannot write output file: taken.slha"},
         }) {
        try {
            LhaParser().writeToFile(path, root);
            // ADD_FAILURE does not return, unlike FAIL, so the second path is still tried.
            ADD_FAILURE() << "no exception for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // The whole working directory is searched, so a ".tmp" file left there by another test or an
    // earlier run fails this test too.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(LhaWriter, ExportReplacesAnOlderFileWhole) {
    {
        std::ofstream old("out.slha");
        // The old file is longer than the new text, so a leftover tail would show. Its "#"
        // characters would pass as a comment when read, which is why the bytes are compared and
        // not the tree.
        old << std::string(10000, '#') << '\n';
    }
    LhaParser().writeToFile("out.slha", tree({{"MASS", entries({{"6", element(173.0)}})}}));
    EXPECT_EQ(slurp("out.slha"), "BLOCK MASS\n     6  1.73000000e+02\n\n");
}

}  // namespace

}  // namespace lha_writer_test
