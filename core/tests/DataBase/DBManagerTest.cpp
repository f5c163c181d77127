/*
 * Follows a file from its name to a parsed tree: the extension picks the parser or provider, the
 * file and its bytes are checked, the text is parsed, and the tree is checked for the blocks it
 * needs. Small cards are written into the working directory, then the resulting tree or the error
 * text is compared. Block shapes sit in a registry shared by the whole process, so the tests that
 * count or override them run in a child process and report through its exit code. A table of
 * column layouts finally shows which shapes may be registered.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Utf8Text.h"
#include "DataBase/adapters/DBNodeProviderFactory.h"
#include "DataBase/adapters/DictDBNodeProvider.h"
#include "DataBase/adapters/LhaDBNodeProvider.h"
#include "DataBase/domain/DBManager.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"
#include "LhaTestSupport.h"
#include "support/ExpectError.h"

namespace db_manager_test {

namespace {

// Replaces whatever the file held before. Binary mode keeps NUL bytes and line ends exactly as
// given, which the byte and line checks below depend on. The stream closes on return, so a reader
// called next sees the complete content.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

TEST(DBManager, ChoosesTheParserByExactExtension) {
    struct Case {
        const char* path;
        ParserFactory::Type type;
    };
    // The dot in dir.v2 belongs to a directory, so it must not be mistaken for the start of the
    // extension.
    for (const auto& c : std::vector<Case>{{"a.json", ParserFactory::JSON},
                                           {"a.yml", ParserFactory::YAML},
                                           {"a.yaml", ParserFactory::YAML},
                                           {"dir.v2/a.lha", ParserFactory::LHA},
                                           {"a.slha", ParserFactory::LHA},
                                           {"a.flha", ParserFactory::LHA}}) {
        EXPECT_EQ(DBManager().deduce_parser_type(c.path), c.type) << c.path;
    }
    // Matching is case-sensitive, and the message repeats the extension as it was typed. A name
    // that is nothing but .slha counts as a file without an extension, just like a, so the message
    // ends after the space.
    for (const auto& [path, extension] : std::vector<std::pair<std::string, std::string>>{
             {"a.SLHA", ".SLHA"}, {"a.txt", ".txt"}, {"a", ""}, {".slha", ""}}) {
        expect_error<std::runtime_error>([&] { DBManager().deduce_parser_type(path); },
                                          "Cannot read file with extension " + extension);
    }
}

// The messages a file is refused with: each begins with the text the
// system documents for it, kept to the character, and names the file (and
// the line, where one is at fault) after it.
TEST(DBManager, RefusesBadFilesBeforeReading) {
    writeFile("empty.slha", "");
    // The explicit length keeps the embedded NUL: 11 bytes for the first line, 6 for the second,
    // then the NUL and the final newline make 19. Built from the bare literal, the string would
    // end before the NUL.
    writeFile("nul.slha", std::string("BLOCK MASS\n 6 173\0\n", 19));
    writeFile("bell.json", "{\"a\": 1}\a");
    writeFile("notes.txt", "BLOCK MASS\n 6 173\n");
    // Has content, but neither a DECAY section nor an unknown block adds anything to the tree, so
    // the refusal comes after parsing, from the check for an empty tree.
    writeFile("nothing.slha", "DECAY 6 1.4\n 1.0 2 5 24\nBLOCK NOPE\n 1 2\n");
    writeFile("word.slha", "BLOCK MASS\n 6 173\n 5 abc\n");
    // Well-formed as a number but beyond the largest double, about 1.8e308, so it must be told
    // apart from text that is no number at all.
    writeFile("huge.slha", "BLOCK MASS\n 6 1e999\n");
    // Carries a supported extension so that the refusal can only come from its being a directory.
    // An existing directory from an earlier run is no error here.
    std::filesystem::create_directory("folder.slha");
    struct Case {
        std::string path;
        std::string documented;  // the documented text, a prefix of the message
        std::string where;       // what follows it
    };
    // The rows also fix the order of the checks. missing.txt has an unsupported extension yet is
    // reported as missing, so existence is tested first; notes.txt exists with readable content
    // and is refused for its extension.
    for (const auto& c : std::vector<Case>{
             {"missing.txt", "File does not exist: ", "missing.txt"},
             {"empty.slha", "File is empty: ", "empty.slha"},
             {"folder.slha", "Not a regular file: ", "folder.slha"},
             {"nul.slha", "File may contain invalid characters.", " (nul.slha holds the byte 0x00 on line 2)"},
             {"bell.json", "File may contain invalid characters.", " (bell.json holds the byte 0x07 on line 1)"},
             {"notes.txt", "Cannot read file with extension", " .txt"},
             {"nothing.slha", "Tree is empty.", " (no block read from nothing.slha)"},
             {"word.slha", "Invalid double: '", "abc' in block MASS at line 3 of word.slha"},
             {"huge.slha", "Out-of-range double: '", "1e999' in block MASS at line 2 of huge.slha"},
         }) {
        // Each file is read twice: first to hold the documented prefix on its own, then to hold
        // the same prefix followed by the place of the error.
        expect_error_prefix<std::runtime_error>([&] { DBManager().read_from_file(c.path); }, c.documented);
        expect_error<std::runtime_error>([&] { DBManager().read_from_file(c.path); }, c.documented + c.where);
    }
}

// A byte that is no UTF-8 (a card saved in Latin-1, a stray byte) reaches
// the message escaped, so that the message stays text in Python.
TEST(DBManager, BytesThatAreNoUtf8AreEscapedInMessages) {
    // The literal is split because a hex escape takes in as many hex digits as follow it: unsplit,
    // the 5 would become part of the escape instead of the digit after the stray byte.
    writeFile("latin1.slha", "BLOCK MASS\n 6 1\xb7" "5\n");
    writeFile("latin1.json", "{\"MASS\": {\"6\": {\"central_value\": 1.5}}, \xe9}");
    expect_error<std::runtime_error>([] { DBManager().read_from_file("latin1.slha"); },
                                      "LHA reader: malformed number '1\\xb75' in block MASS at line 2 of latin1.slha");
    try {
        DBManager().read_from_file("latin1.json");
        ADD_FAILURE() << "read";
    } catch (const std::exception& e) {
        const std::string message = e.what();
        // Escaping must change nothing, which proves that no invalid byte is left in the message.
        // The wording is not compared, so the JSON parser may phrase its error freely.
        EXPECT_EQ(message, escape_invalid_utf8(message)) << message;
    }
}

// The accented letter is the byte pair C3 A9, both above the ASCII range; the byte check must
// accept them as one valid UTF-8 character.
TEST(DBManager, AccentedUtf8TextPasses) {
    writeFile("accents.slha", "# m\xc3\xa9son masses\nBLOCK MASS\n 6 173\n");
    EXPECT_NO_THROW(DBManager().sanitize_file("accents.slha"));
}

TEST(DBManager, ChecksTreesForBlocks) {
    auto tree = std::make_shared<DBNode>();
    // No block is required in these two calls, so null and empty trees are refused on their own
    // account, before required blocks matter.
    expect_error<std::runtime_error>([&] { DBManager().sanitize_tree(nullptr, {}); }, "Tree is null.");
    expect_error<std::runtime_error>([&] { DBManager().sanitize_tree(tree, {}); }, "Tree is empty.");
    // The keys form a path, creating the MASS and 6 levels on the way to the value. The tree now
    // counts as filled, so the next refusal is about the absent block.
    tree->set(1.0, "MASS", "6", "central_value");
    expect_error<std::runtime_error>([&] { DBManager().sanitize_tree(tree, {SMINPUTS}); },
                                      "Missing required key in tree: SMINPUTS");
    EXPECT_NO_THROW(DBManager().sanitize_tree(tree, {MASS}));
}

TEST(DBManager, WriteNeedsSminputsAndAKnownExtension) {
    auto tree = std::make_shared<DBNode>();
    tree->set(173.0, "MASS", "6", "central_value");
    // A name of its own: other tests of this program write out.slha.
    expect_error<std::runtime_error>([&] { DBManager().write_to_file("without-sminputs.slha", tree); },
                                      "Missing required key in tree: SMINPUTS");
    // The required block is checked before the output is opened, so a refused write leaves no file
    // behind.
    EXPECT_FALSE(std::filesystem::exists("without-sminputs.slha"));
    // With SMINPUTS present the tree can be written, which leaves the extension as the sole reason
    // for the next refusal.
    tree->set(0.1179, "SMINPUTS", "3", "central_value");
    expect_error<std::runtime_error>([&] { DBManager().write_to_file("out.txt", tree); },
                                      "Cannot read file with extension .txt");
}

// Each format reads back the tree it wrote, through the front end (JSON
// reads every number as a real, so numbers compare by value).
TEST(DBManager, RoundTripsThroughEveryFormat) {
    const auto source = DBManager().read_from_file(lha_test::dataFile("flavour.flha"));
    // All three copies come from the same source tree, so a loss in one format cannot carry over
    // into the next. The extension selects the writer as well as the reader.
    for (const char* path : {"copy.flha", "copy.json", "copy.yaml"}) {
        DBManager().write_to_file(path, source);
        const auto back = DBManager().read_from_file(path);
        EXPECT_EQ(lha_test::describeDifference(*source, *back, path), "");
    }
}

// The registry is process-wide; these checks run in a fresh process so that
// they see it as a program start leaves it.
class DBManagerRegistry : public ::testing::Test {
protected:
    // The threadsafe style starts the test program again for the child instead of just forking. A
    // plain fork would inherit the shapes that earlier tests in this process had already
    // registered, and the counts below would depend on test order.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// 6 Standard-Model, 14 FLHA and 24 SLHA model blocks: an FLHA card adds the
// first two sets, an SLHA card all three, since it may carry FLHA blocks too.
TEST_F(DBManagerRegistry, GrowsWithTheExtensionsRead) {
    // What the child does in memory is lost to the parent, so its findings are folded into the
    // exit code. The count goes from 0 to 20 (6 + 14) and then to 44 (20 + 24): the two sets
    // already present are not added a second time.
    EXPECT_EXIT(
        {
            writeFile("card.slha", "BLOCK MASS\n 6 173\n");
            writeFile("flavour.flha", "BLOCK MASS\n 6 173\n");
            const bool empty = DBManager::registered_prototypes().empty();
            DBManager().read_from_file("flavour.flha");
            const auto after_flha = DBManager::registered_prototypes().size();
            DBManager().read_from_file("card.slha");
            const auto after_slha = DBManager::registered_prototypes().size();
            std::exit(empty && after_flha == 20 && after_slha == 44 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Wilson coefficients given as input in an SLHA card, in a fresh process (no
// earlier FLHA card has registered the block's shape).
TEST_F(DBManagerRegistry, AnSlhaCardHoldsItsWilsonInputBlock) {
    // The four id columns become one key joined by underscores, with leading zeros dropped:
    // 04051516 0003 00 2 turns into 4051516_3_0_2. The last column, -0.5, is the value and stays
    // out of the key.
    EXPECT_EXIT(
        {
            writeFile("wilson.slha", "BLOCK MASS\n 6 173\nBLOCK FWCOEF Q= 80.0\n 04051516 0003 00 2 -0.5\n");
            const auto tree = DBManager().read_from_file("wilson.slha");
            std::exit(tree->getGroup({FWCOEF}).count(BlockName("4051516_3_0_2")) == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A single .lha file reaches the same 44 shapes that otherwise take an .flha file followed by an
// .slha file.
TEST_F(DBManagerRegistry, LhaAddsEveryBuiltInBlockAtOnce) {
    EXPECT_EXIT(
        {
            writeFile("x.lha", "BLOCK MASS\n 6 173\n");
            DBManager().read_from_file("x.lha");
            std::exit(DBManager::registered_prototypes().size() == 44 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The shape has to be registered before the read, which then leaves it in place when it adds the
// defaults. Three items with the value in column 2 leave columns 0 and 1 as ids, so the row 1 6
// 173 is keyed 1_6. Registering it as lower-case mass also shows that the name matches MASS.
TEST_F(DBManagerRegistry, UserShapeWinsOverTheDefault) {
    EXPECT_EXIT(
        {
            DBManager().add_lha_prototype(BlockName("mass"), 3, 2, -1, -1, -1, false);
            writeFile("card.slha", "BLOCK MASS\n 1 6 173\n");
            const auto tree = DBManager().read_from_file("card.slha");
            const bool keyed_by_two = tree->getGroup({MASS}).count(BlockName("1_6")) == 1;
            std::exit(keyed_by_two ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Exit codes tell the outcomes apart: 3 when the repeat gives no warning, 2 when the conflict has
// the wrong message, 1 when it is accepted, 0 when both behave as expected. Capture begins after
// the first registration, so the log holds just the output of the repeat.
TEST_F(DBManagerRegistry, RepeatedShapeWarnsAndDifferentShapeFails) {
    EXPECT_EXIT(
        {
            DBManager().add_lha_prototype(BlockName("mass"), 3, 2, -1, -1, -1, false);
            testing::internal::CaptureStdout();
            DBManager().add_lha_prototype(BlockName("MASS"), 3, 2, -1, -1, -1, false);
            const std::string log = testing::internal::GetCapturedStdout();
            if (log.find("Trying to add an already existing prototype for block MASS") == std::string::npos) {
                std::exit(3);
            }
            try {
                DBManager().add_lha_prototype(BlockName("MASS"), 2, 1, -1, -1, -1, false);
            } catch (const std::invalid_argument& e) {
                std::exit(std::string(e.what()) == "Cannot add different prototype for existing block MASS" ? 0 : 2);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The user's YL shape goes in first, then the defaults. A count of one means that the defaults
// added no second entry comparing equal to YL. The path supplies its extension; this test writes
// no such file.
TEST_F(DBManagerRegistry, AliasKeepsTheDefaultOut) {
    EXPECT_EXIT(
        {
            DBManager().add_lha_prototype(BlockName("YL"), 3, 2, -1, -1, -1, false);
            DBManager().add_default_lha_prototypes("x.slha");
            int ye_family = 0;
            for (const auto& p : DBManager::registered_prototypes()) {
                ye_family += p.block == "YL" ? 1 : 0;
            }
            std::exit(ye_family == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The files need not exist: the choice rests on the name, and the cast shows which concrete
// provider stands behind the returned pointer.
TEST(DBNodeProviderFactory, ChoosesTheProviderByExtension) {
    for (const char* path : {"params.yaml", "params.yml", "corr.json"}) {
        EXPECT_NE(std::dynamic_pointer_cast<DictDBNodeProvider>(DBNodeProviderFactory::createDBNodeProvider(path)),
                  nullptr)
            << path;
    }
    for (const char* path : {"card.slha", "flav.flha", "in.lha"}) {
        EXPECT_NE(std::dynamic_pointer_cast<LhaDBNodeProvider>(DBNodeProviderFactory::createDBNodeProvider(path)),
                  nullptr)
            << path;
    }
    for (const auto& [path, extension] : std::vector<std::pair<std::string, std::string>>{
             {"notes.txt", ".txt"}, {"data", ""}, {"CARD.SLHA", ".SLHA"}}) {
        expect_error<std::runtime_error>([&] { DBNodeProviderFactory::createDBNodeProvider(path); },
                                          "Cannot read file with extension " + extension);
    }
}

// Creating the provider does not touch the file, so a caller must expect this error from the read
// and not from the factory.
TEST(DBNodeProviderFactory, MissingFileFailsOnlyWhenRead) {
    const auto provider = DBNodeProviderFactory::createDBNodeProvider("missing.slha");
    expect_error<std::runtime_error>([&] { provider->provide_db_as_node(); }, "File does not exist: missing.slha");
}

TEST(DBNodeProviderFactory, ProvidersReadTheirFileAnew) {
    writeFile("in.slha", "BLOCK MASS\n 6 173\n");
    const auto provider = DBNodeProviderFactory::createDBNodeProvider("in.slha");
    const auto first = provider->provide_db_as_node();
    writeFile("in.slha", "BLOCK MASS\n 6 172.5\n");
    const auto second = provider->provide_db_as_node();
    // The first tree is still held here, so the second cannot have been given its address;
    // different pointers do mean a new tree.
    EXPECT_NE(first, second);
    EXPECT_EQ(std::get<double>(std::get<std::shared_ptr<DBNode>>(second->getGroup({MASS}).at(BlockName("6")))
                                   ->get("central_value")),
              172.5);
}

struct ShapeCase {
    const char* name;
    std::size_t item_count;
    // Column positions count from zero, so the value must lie below item_count.
    std::size_t value_idx;
    // -1 means that the row has no such column; other negative numbers are refused, as the -2 case
    // shows. The same convention serves rg_idx and bin_idx.
    int scale_idx;
    int rg_idx;
    // First of two neighbouring columns holding the bin edges. In a row of 4, index 2 takes
    // columns 2 and 3, while index 3 would need a column 4 that does not exist.
    int bin_idx;
    // When set, column 0 is taken by the scale. A row of 3 with its value in column 2 then keeps
    // column 1 as id, whereas a row of 2 has none left.
    bool global_scale;
    bool valid;
};

// Shapes judged by hand: distinct columns inside the row, one left for the id.
const std::vector<ShapeCase> kShapes = {
    {"IdAndValue", 2, 1, -1, -1, -1, false, true},
    {"ScaleTakesTheIdColumn", 2, 1, 0, -1, -1, false, false},
    {"NoIdColumn", 1, 0, -1, -1, -1, false, false},
    {"BinInColumnsTwoAndThree", 4, 1, -1, -1, 2, false, true},
    {"UpperEdgeOutsideTheRow", 4, 1, -1, -1, 3, false, false},
    {"ScaleAndSchemeShareAColumn", 3, 0, 2, 2, -1, false, false},
    {"NegativeScaleIndex", 3, 1, -2, -1, -1, false, false},
    {"ValueOutsideTheRow", 2, 2, -1, -1, -1, false, false},
    {"GlobalScaleLikeGauge", 3, 2, -1, -1, -1, true, true},
    {"GlobalScaleValueOnTheScale", 3, 0, -1, -1, -1, true, false},
    {"GlobalScaleLeavesNoId", 2, 1, -1, -1, -1, true, false},
};

class LhaPrototypeShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LhaPrototypeShapes, AreCheckedBeforeRegistration) {
    const auto& c = GetParam();
    LhaDBNodeProvider provider("x.slha");
    // A block name of its own per case, so that valid shapes never collide.
    const BlockName block(std::string("SHAPE_") + c.name);
    const auto add = [&] {
        provider.add_lha_prototype(block, c.item_count, c.value_idx, c.scale_idx, c.rg_idx, c.bin_idx,
                                   c.global_scale);
    };
    if (c.valid) {
        EXPECT_NO_THROW(add());
    } else {
        // The message, then the block and its columns.
        expect_error_prefix<std::invalid_argument>(add, "Invalid LHA Block prototype. Block " + block.canonical() +
                                                            ": item_count = " + std::to_string(c.item_count) + ",");
    }
}

// The row's name becomes part of the test name, so names must be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(LhaDBNodeProvider, LhaPrototypeShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace db_manager_test
