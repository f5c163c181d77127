/*
 * Exports parameter data through FileWriter and reads the files back with ParamBlockLoader to
 * compare values, and checks that a refused export throws the expected message and leaves the disk
 * as it was. The data is either the in-memory sample() or the live parameters that the
 * fixture-based cases set up first. Directories from fresh_dir() start empty, so a file count can
 * reveal leftovers. Their names differ from case to case, and a new case needs a new name, because
 * fresh_dir() deletes what it finds.
 */
#include "Core/adapters/FileWriter.h"
#include "Core/adapters/ParamBlockLoader.h"
#include "Common/StringUtils.h"
#include "Core/domain/BlockAccessor.h"
#include "FacadeTestSupport.h"
#include "ParametersTestDoubles.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace file_writer_test {

// Every test program runs in a fresh temporary working directory; the files
// below are written there.
namespace fs = std::filesystem;

namespace {

// The two uncertainties stay separate: get_std() gives them back as a (stat, syst) pair, for
// instance (0.29, 0.0) for SMINPUTS 6.
std::shared_ptr<Parameter> entry(const BlockName& block, LhaID id, scalar_t value, double stat, double syst) {
    return std::make_shared<Parameter>(ParamId(block, id), value, stat, syst);
}

// Standard-Model inputs as a database would hold them (PDG 2024 central
// values and uncertainties), and a binned complex entry with a block scale.
std::shared_ptr<BlockAccessor> sample() {
    // Each call builds a new accessor with new blocks and parameters, so a test may erase or
    // change entries without affecting the next one.
    auto db = std::make_shared<BlockAccessor>();
    auto sminputs = std::make_shared<Block>();
    sminputs->set_name(SMINPUTS);
    sminputs->store(3, entry(SMINPUTS, 3, 0.1180, 0.0009, 0.0));
    sminputs->store(5, entry(SMINPUTS, 5, 4.183, 0.007, 0.0));
    sminputs->store(6, entry(SMINPUTS, 6, 172.57, 0.29, 0.0));
    db->emplace(SMINPUTS, sminputs);
    auto mass = std::make_shared<Block>();
    mass->set_name(MASS);
    mass->store(24, entry(MASS, 24, 80.3692, 0.0133, 0.0));
    mass->store(25, entry(MASS, 25, 125.2, 0.11, 0.0));
    db->emplace(MASS, mass);
    auto fobs = std::make_shared<Block>();
    fobs->set_name("FOBS");
    // FOBS is the one block here with a scale, which lets the tests see whether an export carries
    // it along.
    fobs->set_scale(4.8);
    fobs->store(LhaID{1, 2}, entry("FOBS", LhaID{1, 2}, scalar_t(1.5, -0.25), 0.1, 0.2));
    // The bin is not among the values entry() passes on, so it is set on the parameter after it
    // has been stored.
    fobs->retrieve(LhaID{1, 2})->set_bin({1.1, 6.0});
    db->emplace("FOBS", fobs);
    return db;
}

// The accessor starts empty, so whatever a test finds in it came from the file. This also makes
// absent blocks and block counts meaningful.
std::shared_ptr<BlockAccessor> read_back(const fs::path& file) {
    auto target = std::make_shared<BlockAccessor>();
    ParamBlockLoader().load(target, file, false);
    return target;
}

using facade_test::FacadeTest;
using facade_test::slurp;
using facade_test::write_text;

// A directory of its own for each test, so leftovers can be counted.
fs::path fresh_dir(const std::string& name) {
    // Removing a path that does not exist is no error, so the first run works too. What an earlier
    // run left in the same working directory would otherwise be counted by files_in() or mistaken
    // for a new export.
    fs::remove_all(name);
    fs::create_directories(name);
    // The absolute form is what the tests build their targets from, and it therefore appears in
    // the expected error messages that quote a path.
    return fs::absolute(name);
}

// Counts direct entries only: a subdirectory adds one, whatever it holds.
std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& item : fs::directory_iterator(dir)) {
        (void)item;
        ++n;
    }
    return n;
}

// Starts with the quote that closes the extension in the message, so a test puts the extension in
// front: '.txt' followed by this gives the full ending.
const std::string kUnsupported = "'; expected .json, .yaml, .yml, .lha, .slha or .flha";

}  // namespace

// The values compared are those sample() puts in; the loader of the
// database's input files is the second, independent reader.
TEST(FileWriter, EveryFormatReadsBackToTheSameValues) {
    const fs::path dir = fresh_dir("formats");
    struct Case {
        const char* file;
        bool keeps_errors;  // LHA text carries values only
    };
    // The upper-case name checks that the format is chosen without regard to case. It is a
    // separate file from out.json only where file names are case-sensitive, and the count at the
    // end relies on that.
    for (const Case& c : {Case{"out.json", true}, Case{"out.JSON", true}, Case{"out.yaml", true},
                          Case{"out.yml", true}, Case{"out.lha", false}, Case{"out.slha", false},
                          Case{"out.flha", false}}) {
        SCOPED_TRACE(c.file);
        const fs::path file = dir / c.file;
        auto source = sample();
        // Erasing is local to this round, since sample() made a new source for it. The FOBS checks
        // below are skipped for the same formats.
        if (!c.keeps_errors) source->erase_block("FOBS");  // not an LHA block
        FileWriter().write(file.string(), source);
        ASSERT_TRUE(fs::is_regular_file(file));
        // The reader takes lower-case extensions only.
        const fs::path readable = dir / "readable" / to_lowercase(c.file);
        fs::create_directories(readable.parent_path());
        // Overwriting is needed because out.json and out.JSON both become readable/out.json;
        // without it the second copy would throw. It also ensures that the second round reads its
        // own export.
        fs::copy_file(file, readable, fs::copy_options::overwrite_existing);
        const auto back = read_back(readable);
        // Equality is exact, so the text written must carry enough digits to give back the same
        // double.
        EXPECT_EQ(back->getValue(SMINPUTS, 3), scalar_t(0.1180));
        EXPECT_EQ(back->getValue(SMINPUTS, 5), scalar_t(4.183));
        EXPECT_EQ(back->getValue(SMINPUTS, 6), scalar_t(172.57));
        EXPECT_EQ(back->getValue(MASS, 24), scalar_t(80.3692));
        EXPECT_EQ(back->getValue(MASS, 25), scalar_t(125.2));
        if (c.keeps_errors) {
            EXPECT_EQ(back->getParameter(SMINPUTS, 6)->get_std(), std::make_pair(scalar_t(0.29), scalar_t(0.0)));
            const auto binned = back->getParameter("FOBS", LhaID{1, 2});
            EXPECT_EQ(binned->get_val(), scalar_t(1.5, -0.25));
            EXPECT_EQ(binned->get_std(), std::make_pair(scalar_t(0.1), scalar_t(0.2)));
            EXPECT_EQ(binned->get_bin(), std::make_pair(1.1, 6.0));
            EXPECT_EQ(back->get_scale(BlockName("FOBS")), 4.8);
        }
    }
    // Seven exports plus the directory "readable" make 8. A temporary file left beside any export
    // would raise the count.
    EXPECT_EQ(files_in(dir), 8u) << "the exports and the copies' directory, no temporary file";
}

TEST(FileWriter, ExtensionIsCheckedBeforeAnyDirectoryOrFileIsTouched) {
    const fs::path dir = fresh_dir("extensions");
    struct Case {
        std::string file;
        std::string shown;  // the lower-cased extension in the message
    };
    // The last suffix alone decides: results.json.bak is refused as .bak although .json stands
    // inside the name. A name without a suffix is reported with an empty extension.
    for (const Case& c : {Case{"results.txt", ".txt"}, Case{"results.TXT", ".txt"}, Case{"results", ""},
                          Case{"new/sub/results.csv", ".csv"}, Case{"results.json.bak", ".bak"}}) {
        SCOPED_TRACE(c.file);
        const fs::path file = dir / c.file;
        // Recorded before the call, because afterwards a directory made by mistake would look as
        // if it had been there. It is false only for new/sub/results.csv, the case that tests
        // directory creation.
        const bool existed = fs::exists(file.parent_path());
        if (existed) write_text(file, "keep me\n");
        expect_error<std::invalid_argument>([&] { FileWriter().write(file.string(), sample()); },
                                            "FileWriter: unsupported output extension '" + c.shown + kUnsupported);
        if (existed) {
            EXPECT_EQ(slurp(file), "keep me\n") << "a refused export leaves the old file as it was";
        } else {
            EXPECT_FALSE(fs::exists(file.parent_path())) << "no directory is made for a refused export";
        }
    }
}

// Each refusal comes before the destination is touched: the file written
// before stays byte for byte.
TEST(FileWriter, FailedExportLeavesTheExistingFileIntact) {
    // One valid export comes first and serves as the reference; every refused call then aims at
    // the same path.
    const fs::path dir = fresh_dir("intact");
    const fs::path file = dir / "export.json";
    FileWriter().write(file.string(), sample());
    const std::string before = slurp(file);
    // Without this check, an empty first export would let the later comparisons pass while proving
    // nothing.
    ASSERT_FALSE(before.empty());

    const std::string target = file.string();
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // Two of the requests mix a name that exists with one that does not: SMINPUTS with NOPE, and
    // MASS/24 with MASS/99. They show that one missing item refuses the whole export instead of
    // writing the rest. A composite id is printed with its parts joined by an underscore, as in
    // FOBS/1_3.
    const std::vector<Case> cases = {
        {"null accessor", [&] { FileWriter::write_accessor(target, nullptr); },
         "FileWriter: source BlockAccessor is null"},
        {"missing block", [&] { FileWriter().write_blocks(target, {SMINPUTS, BlockName("NOPE")}, sample()); },
         "FileWriter: requested block 'NOPE' does not exist"},
        {"missing parameter",
         [&] { FileWriter().write_parameters(target, {ParamId(MASS, 24), ParamId(MASS, 99)}, sample()); },
         "FileWriter: requested parameter 'MASS/99' does not exist"},
        {"missing entry of a composite id",
         [&] { FileWriter().write_parameters(target, {ParamId("FOBS", LhaID{1, 3})}, sample()); },
         "FileWriter: requested parameter 'FOBS/1_3' does not exist"},
        {"no block names", [&] { FileWriter().write_blocks(target, {}, sample()); },
         "FileWriter: block_names must not be empty"},
        {"no parameter ids", [&] { FileWriter().write_parameters(target, {}, sample()); },
         "FileWriter: parameter_ids must not be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_error<std::invalid_argument>(c.call, c.message);
        EXPECT_EQ(slurp(file), before);
    }
    // Still just export.json after six refusals, so none of them left a temporary file behind.
    EXPECT_EQ(files_in(dir), 1u);
}

TEST(FileWriter, ExportReplacesAnExistingFileAndCreatesMissingDirectories) {
    const fs::path dir = fresh_dir("replace");
    const fs::path file = dir / "a" / "b" / "c" / "export.yaml";
    // None of a, b and c exists yet, so this one call has to create three levels.
    FileWriter().write_blocks(file.string(), {MASS}, sample());
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(read_back(file)->contains(SMINPUTS));

    FileWriter().write_blocks(file.string(), {SMINPUTS}, sample());
    const auto back = read_back(file);
    EXPECT_TRUE(back->contains(SMINPUTS));
    EXPECT_FALSE(back->contains(MASS)) << "the file is replaced, not merged into";
    // Counted in the innermost directory, where a temporary file from the replacement would show.
    EXPECT_EQ(files_in(file.parent_path()), 1u);

    // A bare file name writes into the working directory and makes no directory.
    FileWriter().write("bare.json", sample());
    EXPECT_TRUE(fs::is_regular_file("bare.json"));
}

TEST(FileWriter, WhatStandsInTheWayIsReportedAndLeftAlone) {
    const fs::path dir = fresh_dir("in_the_way");
    // A directory takes the place of the output file. The file put inside it shows afterwards that
    // the directory was neither emptied nor removed to make room.
    fs::create_directories(dir / "export.json");
    write_text(dir / "export.json" / "inside", "x");
    expect_error<std::runtime_error>(
        [&] { FileWriter().write((dir / "export.json").string(), sample()); },
        "FileWriter: cannot replace output file '" + (dir / "export.json").string() + "': Is a directory");
    EXPECT_EQ(slurp(dir / "export.json" / "inside"), "x");

    write_text(dir / "plain", "file, not directory");
    // The parent of this target is a regular file, so the failure comes from creating the
    // directory, before any output file is opened.
    const fs::path below_file = dir / "plain" / "export.json";
    try {
        FileWriter().write(below_file.string(), sample());
        // Reached only if the write returned normally. A different exception type is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string prefix = "FileWriter: cannot create output directory '" + (dir / "plain").string() + "': ";
        // Only the start of the message is compared, since the reason after the colon comes from
        // the system. Searching backwards from position 0 finds the prefix at the very beginning
        // or not at all.
        EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
    }
    EXPECT_EQ(slurp(dir / "plain"), "file, not directory");
}

TEST(FileWriter, BlocksAreCopiedOnceUnderTheRequestedName) {
    const fs::path file = fresh_dir("blocks") / "blocks.json";
    auto source = sample();
    // MASS is named twice, yet two blocks are expected below: the repeat must neither fail nor add
    // a block.
    FileWriter().write_blocks(file.string(), {MASS, BlockName("FOBS"), MASS}, source);
    const auto back = read_back(file);
    EXPECT_EQ(back->size(), 2u);
    EXPECT_EQ(back->getAllValues(MASS), source->getAllValues(MASS));
    EXPECT_EQ(back->get_scale(BlockName("FOBS")), 4.8);

    // The export works on copies: the source keeps its entries and values.
    EXPECT_EQ(source->getParameter(MASS, 24)->get_val(), scalar_t(80.3692));
    // The source still has entries 24 and 25, the number sample() put there.
    EXPECT_EQ(source->at(MASS)->getAllIDs().size(), 2u);
}

TEST(FileWriter, ParametersAreGroupedByBlockAndTheFirstOfEqualIdsWins) {
    const fs::path file = fresh_dir("parameters") / "parameters.yaml";
    // Four ids with one repeat give three blocks, MASS, FOBS and SMINPUTS. MASS/24 is in the
    // source but not requested, so the exported MASS block must hold 25 alone.
    FileWriter().write_parameters(
        file.string(), {ParamId(MASS, 25), ParamId("FOBS", LhaID{1, 2}), ParamId(MASS, 25), ParamId(SMINPUTS, 3)},
        sample());
    const auto back = read_back(file);
    EXPECT_EQ(back->size(), 3u);
    EXPECT_EQ(back->at(MASS)->getAllIDs(), std::unordered_set<LhaID>{25});
    EXPECT_EQ(back->getValue(MASS, 25), scalar_t(125.2));
    EXPECT_EQ(back->at(SMINPUTS)->getAllIDs(), std::unordered_set<LhaID>{3});
    EXPECT_EQ(back->get_scale(BlockName("FOBS")), 4.8) << "the block keeps the scale of the block it came from";
}

// A typed id is read from the live parameters of its type, an untyped one
// from the given source, and two types naming MASS share one exported block.
class FileWriterLive : public ParametersFixture {};

TEST_F(FileWriterLive, TypedIdsComeFromTheLiveInstanceEvenWithASource) {
    add_standard_model_input();
    // Moves the live value away from the 80.3692 of sample(), so the result shows which of the two
    // places was read.
    Parameters::GetInstance(ParameterType::SM)->get_parameter(MASS, 24)->set_expected(80.377);  // PDG 2022

    const fs::path file = fresh_dir("live") / "live.json";
    // The typed id for entry 24 stands before the untyped one, and the first of equal ids is kept.
    // With these two swapped the source's value would be expected instead.
    FileWriter().write_parameters(file.string(),
                                  {ParamId(ParameterType::SM, MASS, 24), ParamId(MASS, 25), ParamId(MASS, 24)},
                                  sample());
    const auto back = read_back(file);
    EXPECT_EQ(back->size(), 1u);
    EXPECT_EQ(back->getValue(MASS, 24), scalar_t(80.377)) << "the live value, not the source's 80.3692";
    EXPECT_EQ(back->getValue(MASS, 25), scalar_t(125.2)) << "the source's value";
}

// Holds only while no database exists in the process, and the body does not reset one itself. Each
// of the three export forms is called without a source, which is what makes it look for the
// current database.
TEST(FileWriterWithoutDatabase, ExportingTheCurrentDatabaseNeedsAnInitialisedOne) {
    const std::string file = (fresh_dir("none") / "db.json").string();
    const std::string message = "FileWriter: TolVarin must be initialized before exporting the current database";
    expect_error<std::logic_error>([&] { FileWriter().write(file); }, message);
    expect_error<std::logic_error>([&] { FileWriter().write_blocks(file, {MASS}); }, message);
    expect_error<std::logic_error>([&] { FileWriter().write_parameters(file, {ParamId(MASS, 24)}); }, message);
    // Checked before the next export, which writes to this same path.
    EXPECT_FALSE(fs::exists(file));
    // An explicit source needs no database.
    FileWriter().write_parameters(file, {ParamId(MASS, 24)}, sample());
    EXPECT_TRUE(fs::is_regular_file(file));
}

// The database after init on the PDG 2022 card: every export, whatever its
// format, reads back to the card's values, and exporting changes nothing.
TEST_F(FacadeTest, ExportsOfTheInitialisedDatabaseReadBackToItsValues) {
    using facade_test::value;
    // Init runs inside the capture to keep its banner and log lines out of the test output; the
    // captured text is not used. The fixture has cleared any earlier database and clears this one
    // afterwards.
    facade_test::stdout_of([] { TolvarinMaster().init(facade_test::kSm2022.native()); });
    const fs::path dir = fresh_dir("database");
    for (const char* name : {"db.json", "db.yaml", "db.slha"}) {
        SCOPED_TRACE(name);
        // No source is passed, so the whole current database is written.
        FileWriter().write((dir / name).string());
        const auto back = read_back(dir / name);
        EXPECT_EQ(back->getValue(SMINPUTS, 3), scalar_t(0.1179));
        EXPECT_EQ(back->getValue(SMINPUTS, 5), scalar_t(4.18));
        EXPECT_EQ(back->getValue(MASS, 24), scalar_t(80.377));
        EXPECT_EQ(back->getValue(MASS, 25), scalar_t(125.25));
    }
    const auto whole = read_back(dir / "db.json");
    EXPECT_DOUBLE_EQ(whole->getValue(BlockName("VCKMIN"), 1).real(), 0.225) << "shipped default (PDG 2022 CKM fit)";

    FileWriter().write_blocks((dir / "mass.yml").string(), {MASS});
    EXPECT_EQ(read_back(dir / "mass.yml")->getValue(MASS, 24), scalar_t(80.377));
    FileWriter().write_parameters((dir / "mw.json").string(), {ParamId(ParameterType::SM, MASS, 24)});
    // Comparing the whole map also proves that no other MASS entry came along with the requested
    // one.
    EXPECT_EQ(read_back(dir / "mw.json")->getAllValues(MASS), (std::map<LhaID, scalar_t>{{24, 80.377}}));

    // Read from the live parameters after all exports, to show that writing left them unchanged.
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "MASS", 24), 80.377);
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "SMINPUTS", 3), 0.1179);
}

}  // namespace file_writer_test
