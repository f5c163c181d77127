/*
 * Exercises ParamBlockLoader::load end to end: a test writes a small parameter file, loads it into
 * a BlockAccessor and checks the stored entries or the exact error. JSON, YAML, SLHA and LHA
 * inputs are covered, both in the flat layout (block, then entry) and in the grouped one (block,
 * then experiment, then entry), which the last argument of load selects. The target accessor is
 * created by the caller and filled in place, so its contents can still be inspected after a load
 * that threw. Prototypes for LHA blocks have to be registered on a loader before it reads a card
 * that uses them. Failure tests compare whole messages, including line numbers, so rewording an
 * error or moving a line in an input breaks them.
 */
#include "Core/adapters/ParamBlockLoader.h"
#include "Core/domain/BlockAccessor.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace param_block_loader_test {

// Every test program runs in a fresh temporary working directory, so the
// files below are written there.
namespace {

// Opening for output truncates, so a name used by two tests, such as nan.yaml, holds only the
// latest content. Binary mode keeps the newlines as written. The stream closes when the function
// returns, so the text is on disk before a loader opens the path.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// For inputs expected to load: an exception from the loader passes straight through and the
// accessor is lost with it. Tests that expect a failure therefore build their own target. The
// loader is a temporary, so prototypes cannot be registered through this helper.
std::shared_ptr<BlockAccessor> load(const std::string& path, const std::string& content, bool grouped = false) {
    write_file(path, content);
    auto target = std::make_shared<BlockAccessor>();
    ParamBlockLoader().load(target, path, grouped);
    return target;
}

// Reads the full complex value, so comparing it with a real scalar_t also requires the imaginary
// part to be zero.
scalar_t value_of(const std::shared_ptr<BlockAccessor>& db, const char* block, LhaID id) {
    return db->at(block)->retrieve(id)->get_val();
}

}  // namespace

TEST(ParamBlockLoader, ReadsEveryEntryKeyOfAFlatJsonFile) {
    const auto db = load("flat.json", R"({
  "MASS": {
    "scale": 91.1876,
    "5": {"central_value": 4.18, "stat_error": 0.03, "syst_error": 0.01, "scale": 4.18},
    "6": {"central_value": 172.57}
  },
  "FOBS": {
    "1_2": {"central_value": 1.5, "imaginary_value": -0.25, "bin_low": 1.1, "bin_high": 6.0, "note": "ignored"}
  }
})");
    const auto mass = db->at("MASS");
    // The key "scale" directly under the block becomes the block's scale, not an entry, while the
    // same key inside an entry sets that entry's own scale.
    EXPECT_EQ(mass->get_scale(), 91.1876);
    const auto mb = mass->retrieve(5);
    EXPECT_EQ(mb->get_val(), scalar_t(4.18));
    EXPECT_EQ(mb->get_std(), std::make_pair(scalar_t(0.03), scalar_t(0.01)));
    EXPECT_EQ(mb->get_scale(), 4.18);
    // Without bin_low and bin_high both edges read -1, the marker for an entry that is not binned.
    EXPECT_EQ(mb->get_bin(), std::make_pair(-1.0, -1.0));
    EXPECT_EQ(mb->get_id(), ParamId("MASS", 5)) << "no parameter type: the router decides later";
    const auto mt = mass->retrieve(6);
    EXPECT_EQ(mt->get_std(), std::make_pair(scalar_t(0.0), scalar_t(0.0)));
    // An entry without a scale reads -1 and does not inherit the block's 91.1876.
    EXPECT_EQ(mt->get_scale(), -1.0);
    // The key "1_2" is split at the underscore into the two-part identifier {1, 2}. The unknown
    // key "note" in the same entry does not make the load fail.
    const auto binned = db->at("FOBS")->retrieve(LhaID{1, 2});
    EXPECT_EQ(binned->get_val(), scalar_t(1.5, -0.25));
    EXPECT_EQ(binned->get_bin(), std::make_pair(1.1, 6.0));
}

TEST(ParamBlockLoader, ReadsYamlIntegersAsRealsAndSkipsTextsOfMetadataBlocks) {
    // Entry 5 of SMINPUTS puts its number directly after the key instead of in a mapping with
    // central_value. SPINFO and FCINFO hold texts as central values, which the loader tolerates in
    // these blocks.
    const auto db = load("flat.yaml",
                         "SMINPUTS:\n"
                         "  scale: 91\n"
                         "  3:\n"
                         "    central_value: 3\n"
                         "    imaginary_value: 0.5\n"
                         "  5: 5.0\n"
                         "SPINFO:\n"
                         "  1:\n"
                         "    central_value: SOFTSUSY\n"
                         "FCINFO:\n"
                         "  1:\n"
                         "    central_value: reference PDG 2024\n"
                         "  2:\n"
                         "    central_value: 4\n");
    const auto inputs = db->at("SMINPUTS");
    EXPECT_EQ(inputs->get_scale(), 91.0);
    // The integer 3 and the real 0.5 combine into one complex value, 3 + 0.5i.
    EXPECT_EQ(value_of(db, "SMINPUTS", 3), scalar_t(3.0, 0.5));
    EXPECT_FALSE(inputs->contains(5)) << "an entry that is not a node is skipped with a warning";
    EXPECT_FALSE(db->at("SPINFO")->contains(1)) << "a program name is no parameter";
    EXPECT_FALSE(db->at("FCINFO")->contains(1));
    // Skipping works per entry, not per block: entry 1 of FCINFO is text and dropped, while its
    // neighbour with a number is kept.
    EXPECT_EQ(value_of(db, "FCINFO", 2), scalar_t(4.0));
}

// A central value that is text outside the metadata blocks is a typo that
// would leave the default in force: the load fails naming file, block and
// entry, for each way such a text arises in YAML and JSON.
TEST(ParamBlockLoader, TextCentralValuesFailOutsideMetadataBlocks) {
    struct Case {
        const char* file;
        std::string content;
        std::string text;
    };
    // These inputs are well-formed enough to be parsed but give no number: a trailing letter, a
    // decimal comma, a list, a quote that is never closed (the text keeps its leading quote), and
    // a number in JSON quotes. The dotted .nan and .inf are texts here, whereas the bare word nan
    // is read as a number, as the flat file in
    // MeasurementsMustBeFiniteWithErrorsThatAreNotNegative shows.
    const std::vector<Case> cases = {
        {"letter.yaml", "SMINPUTS:\n  3:\n    central_value: 0.1185x\n", "0.1185x"},
        {"comma.yaml", "SMINPUTS:\n  3:\n    central_value: 0,118\n", "0,118"},
        {"list.yaml", "SMINPUTS:\n  3:\n    central_value: [1, 2]\n", "[1, 2]"},
        {"quote.yaml", "SMINPUTS:\n  3:\n    central_value: \"0.125\n", "\"0.125"},
        {"nan.yaml", "SMINPUTS:\n  3:\n    central_value: .nan\n", ".nan"},
        {"inf.yaml", "SMINPUTS:\n  3:\n    central_value: .inf\n", ".inf"},
        {"quoted.json", R"({"SMINPUTS": {"3": {"central_value": "0.118"}}})", "0.118"},
    };
    for (const auto& c : cases) {
        write_file(c.file, c.content);
        auto target = std::make_shared<BlockAccessor>();
        expect_error<std::invalid_argument>([&] { ParamBlockLoader().load(target, c.file, false); },
                                            std::string("Expected a number for central_value of entry 3 in block "
                                                        "SMINPUTS of file \"") +
                                                c.file + "\", line " + (std::string(c.file).ends_with(".json") ? "1" : "3") +
                                                ", but found the text '" + c.text + "'.");
    }
}

// With grouping on, an accessor key is the base block, an underscore and the experiment: FOBS with
// LHCb is stored as FOBS_LHCb. The same identifier can thus appear under two experiments, here
// with 0.25 and 0.3, without one overwriting the other.
TEST(ParamBlockLoader, GroupedLayoutNamesBlocksByExperiment) {
    const auto db = load("obs.yaml",
                         "FOBS:\n"
                         "  DEFAULT:\n"
                         "    9901_1_0_0_0_0_0_0_1_22:\n"
                         "      central_value: 0.25\n"
                         "      stat_error: 0.02\n"
                         "  LHCb:\n"
                         "    9901_1_0_0_0_0_0_0_1_22:\n"
                         "      central_value: 0.3\n",
                         true);
    const LhaID y("9901_1_0_0_0_0_0_0_1_22");
    EXPECT_EQ(value_of(db, "FOBS_DEFAULT", y), scalar_t(0.25));
    EXPECT_EQ(value_of(db, "FOBS_LHCb", y), scalar_t(0.3));
    EXPECT_EQ(db->at("FOBS_DEFAULT")->retrieve(y)->get_id().block(), BlockName("FOBS"))
        << "the entry keeps the base block in its identifier";
}

// The numbers are in exponent form, so 1.279340000e+02 must read as 127.934, and the text after #
// must not disturb the entry.
TEST(ParamBlockLoader, ReadsAnSlhaFile) {
    const auto db = load("spectrum.slha",
                         "BLOCK SMINPUTS\n"
                         "    1 1.279340000e+02   # alpha_em^-1(M_Z)^MSbar\n"
                         "    3 1.180000000e-01   # alpha_s(M_Z)^MSbar\n"
                         "BLOCK MASS\n"
                         "    6 1.725700000e+02   # M_t\n");
    EXPECT_EQ(value_of(db, "SMINPUTS", 1), scalar_t(127.934));
    EXPECT_EQ(value_of(db, "SMINPUTS", 3), scalar_t(0.118));
    EXPECT_EQ(value_of(db, "MASS", 6), scalar_t(172.57));
}

TEST(ParamBlockLoader, LaterFileReplacesItsBlocksAndMergeGivesUserPriority) {
    write_file("defaults.json", R"({"MASS": {"5": {"central_value": 4.18}, "6": {"central_value": 172.5}},
                                   "SMINPUTS": {"3": {"central_value": 0.118}}})");
    write_file("user.yaml", "MASS:\n  5:\n    central_value: 4.2\n");
    ParamBlockLoader loader;
    auto defaults = std::make_shared<BlockAccessor>();
    loader.load(defaults, "defaults.json", false);
    // The user file needs an accessor of its own. Loaded into defaults it would replace the whole
    // MASS block and entry 6 would be gone before the merge.
    auto user = std::make_shared<BlockAccessor>();
    loader.load(user, "user.yaml", false);
    // The left operand wins entry by entry: MASS 5 is 4.2 from the user rather than 4.18, while
    // MASS 6 and SMINPUTS 3, which only the defaults hold, are carried over.
    const auto merged = user >> defaults;
    EXPECT_EQ(value_of(merged, "MASS", 5), scalar_t(4.2));
    EXPECT_EQ(value_of(merged, "MASS", 6), scalar_t(172.5));
    EXPECT_EQ(value_of(merged, "SMINPUTS", 3), scalar_t(0.118));

    // The same user file, now loaded over the defaults, shows the contrast with the merge:
    // replacement acts on whole blocks, so MASS keeps only entry 5.
    loader.load(defaults, "user.yaml", false);
    EXPECT_FALSE(defaults->at("MASS")->contains(6)) << "a block named again in a later file is replaced";
    EXPECT_TRUE(defaults->contains("SMINPUTS")) << "blocks the file does not name stay";
}

// Chooses the exception type a bad input must raise: a value of the wrong kind, an entry without
// central_value, or a binning with only one of its edges. kind_type does the mapping, and its
// default branch serves MISSING_EDGE, so a new enumerator would silently expect std::logic_error
// until it gets a case.
enum Kind { BAD_VALUE, MISSING_KEY, MISSING_EDGE };

std::type_index kind_type(Kind kind) {
    switch (kind) {
        case BAD_VALUE: return typeid(std::invalid_argument);
        case MISSING_KEY: return typeid(std::runtime_error);
        default: return typeid(std::logic_error);
    }
}

// Values of the wrong kind must never read as 0: the load fails naming the
// file, the block and the entry.
TEST(ParamBlockLoader, RejectsBadInput) {
    struct Case {
        const char* file;
        const char* content;
        const char* message;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"a.yaml", "MASS:\n  5:\n    central_value: true\n",
         "Expected a number for central_value of entry 5 in block MASS of file \"a.yaml\", line 3, but found a boolean.", BAD_VALUE},
        {"b.yaml", "MASS:\n  5:\n    central_value: 4.18\n    stat_error: small\n",
         "Expected a number for stat_error of entry 5 in block MASS of file \"b.yaml\", line 4, but found the text 'small'.", BAD_VALUE},
        {"c.json", R"({"MASS": {"5": {"central_value": 4.18, "syst_error": [1, 2]}}})",
         "Expected a number for syst_error of entry 5 in block MASS of file \"c.json\", line 1, but found a node.", BAD_VALUE},
        {"d.yaml", "MASS:\n  5:\n    central_value: 4.18\n    imaginary_value:\n      re: 1\n",
         "Expected a number for imaginary_value of entry 5 in block MASS of file \"d.yaml\", line 4, but found a node.", BAD_VALUE},
        {"e.yaml", "MASS:\n  5:\n    central_value: 4.18\n    scale: mb\n",
         "Expected a number for scale of entry 5 in block MASS of file \"e.yaml\", line 4, but found the text 'mb'.", BAD_VALUE},
        {"f.yaml", "FOBS:\n  1:\n    central_value: 1.0\n    bin_low: 1.1\n    bin_high: high\n",
         "Expected a number for bin_high of entry 1 in block FOBS of file \"f.yaml\", line 5, but found the text 'high'.", BAD_VALUE},
        {"g.yaml", "MASS:\n  5:\n    stat_error: 0.1\n", "DBNode doesn't have all necessary keys (central_value). (g.yaml, line 2, entry 5 of block MASS)", MISSING_KEY},
        {"h.yaml", "FOBS:\n  1:\n    central_value: 1.0\n    bin_low: 1.1\n",
         "Missing one end of the binning. (h.yaml, line 2, entry 1 of block FOBS)", MISSING_EDGE},
        {"i.yaml", "FOBS:\n  1:\n    central_value: 1.0\n    bin_high: 6.0\n",
         "Missing one end of the binning. (i.yaml, line 2, entry 1 of block FOBS)", MISSING_EDGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(c.file, c.content);
        auto target = std::make_shared<BlockAccessor>();
        // The expected type differs from case to case, so it cannot be a template argument of
        // expect_error and is compared at run time instead.
        try {
            ParamBlockLoader().load(target, c.file, false);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // typeid on the reference gives the dynamic type, so the match is exact. This matters
            // because std::invalid_argument derives from std::logic_error: a handler for the base
            // would accept a BAD_VALUE error where MISSING_EDGE is expected.
            EXPECT_EQ(std::type_index(typeid(e)), kind_type(c.kind));
        }
    }
}

// The message names the base block FOBS, not the stored name FOBS_LHCb, so it matches what the
// user wrote in the file.
TEST(ParamBlockLoader, BadGroupedEntryNamesTheExperimentBlock) {
    write_file("obs_bad.yaml", "FOBS:\n  LHCb:\n    9901_1_0_0_0_0_0_0_1_22:\n      central_value: 0.3\n      stat_error: none\n");
    auto target = std::make_shared<BlockAccessor>();
    expect_error<std::invalid_argument>(
        [&] { ParamBlockLoader().load(target, "obs_bad.yaml", true); },
        "Expected a number for stat_error of entry 9901_1_0_0_0_0_0_0_1_22 in block FOBS of file \"obs_bad.yaml\", line 5, but "
        "found the text 'none'.");
}

// A measurement must be a finite number with errors that are not negative:
// a NaN (the YAML word, the JSON literal) or an infinite value would reach a
// fit that then reports success on nonsense. The refusal names the file,
// the line of the value and the entry; parameter files (the flat layout) are
// not measurements and keep their values.
TEST(ParamBlockLoader, MeasurementsMustBeFiniteWithErrorsThatAreNotNegative) {
    struct Case {
        const char* file;
        const char* content;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"nan.yaml", "FOBS:\n  DEFAULT:\n    9901_1_0_0_0_0_0_0_1_22:\n      central_value: nan\n      stat_error: 0.5\n",
         "The measurement's central_value is nan; it must be a finite number (nan.yaml, line 4, entry 9901_1_0_0_0_0_0_0_1_22 of "
         "block FOBS)"},
        {"nan.json", "{\"FOBS\": {\"LHCb\": {\n  \"9901_1_0_0_0_0_0_0_1_22\": {\"central_value\": 1.0,\n    \"stat_error\": NaN}}}}",
         "The measurement's stat_error is nan; an error must be a finite number, not negative (nan.json, line 3, entry "
         "9901_1_0_0_0_0_0_0_1_22 of block FOBS)"},
        {"inf.yaml", "FOBS:\n  CMS:\n    9901_1_0_0_0_0_0_0_1_22:\n      central_value: 1.0\n      imaginary_value: -inf\n",
         "The measurement's imaginary_value is -inf; it must be a finite number (inf.yaml, line 5, entry 9901_1_0_0_0_0_0_0_1_22 of "
         "block FOBS)"},
        {"negative.yaml", "FOBS:\n  DEFAULT:\n    9901_1_0_0_0_0_0_0_1_22:\n      central_value: 1.0\n      syst_error: -0.1\n",
         "The measurement's syst_error is -0.1; an error must be a finite number, not negative (negative.yaml, line 5, "
         "entry 9901_1_0_0_0_0_0_0_1_22 of block FOBS)"},
    };
    for (const auto& c : cases) {
        write_file(c.file, c.content);
        auto target = std::make_shared<BlockAccessor>();
        expect_error<std::invalid_argument>([&] { ParamBlockLoader().load(target, c.file, true); }, c.message);
    }
    const auto flat = load("flat_nan.yaml", "MASS:\n  5:\n    central_value: nan\n");
    // NaN compares unequal to itself, so an equality check against NaN could not pass; isnan is
    // needed.
    EXPECT_TRUE(std::isnan(value_of(flat, "MASS", 5).real()));
}

// A grouped file whose base block or experiment holds no entries says where.
TEST(ParamBlockLoader, AGroupedFileWithoutBlocksNamesTheLine) {
    struct Case {
        const char* file;
        const char* content;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"scalar.yaml", "# measurements\nFOBS: 3\n",
         "Block FOBS (scalar.yaml, line 2) holds a number where a mapping of experiments to their measurements is "
         "expected"},
        {"experiment.yaml", "FOBS:\n  DEFAULT:\n    9901_1_0_0_0_0_0_0_1_22:\n      central_value: 1.0\n  LHCb: 0.5\n",
         "Experiment LHCb of block FOBS (experiment.yaml, line 5) holds a number where a mapping of binned FLHA "
         "identifiers to measurements is expected"},
    };
    for (const auto& c : cases) {
        write_file(c.file, c.content);
        auto target = std::make_shared<BlockAccessor>();
        expect_error<std::invalid_argument>([&] { ParamBlockLoader().load(target, c.file, true); }, c.message);
    }
}

// A measurement file without the experiment level puts the fields of its
// entries where the entries are read: a field's value is no measurement,
// refused with its file and line, so that the fit's later "no experimental
// observable" does not stand without a cause.
TEST(ParamBlockLoader, AFileWithoutTheExperimentLevelIsRefusedWithItsLine) {
    write_file("no_experiment.yaml", "FOBS:\n  9901_1_0_0_0_0_0_0_1_22:\n    central_value: 1.0\n    stat_error: 0.5\n");
    auto target = std::make_shared<BlockAccessor>();
    expect_error<std::invalid_argument>(
        [&] { ParamBlockLoader().load(target, "no_experiment.yaml", true); },
        "The measurement central_value of experiment 9901_1_0_0_0_0_0_0_1_22 in block FOBS (no_experiment.yaml, line 3) is a number, "
        "not a mapping with central_value and its errors");
}

TEST(ParamBlockLoader, BlocksStoredBeforeAFailureStay) {
    // AAA is complete and ZZZ lacks central_value. ZZZ also has only one bin edge, yet
    // std::runtime_error is expected, the type for the missing key, so that check has to come
    // before the one on the binning. A failed load is not rolled back: finished blocks remain, but
    // the failing block is not stored.
    write_file("partial.yaml", "AAA:\n  1:\n    central_value: 1.0\nZZZ:\n  1:\n    bin_low: 1.0\n");
    auto target = std::make_shared<BlockAccessor>();
    EXPECT_THROW(ParamBlockLoader().load(target, "partial.yaml", false), std::runtime_error);
    EXPECT_TRUE(target->contains("AAA"));
    EXPECT_FALSE(target->contains("ZZZ"));
}

TEST(ParamBlockLoader, RegisteredPrototypeShapesLaterLhaReads) {
    ParamBlockLoader loader;
    // Must come before load, since the prototype tells the reader how to split a row of this
    // block: "1 2 0.75" becomes identifier {1, 2} with the value 0.75.
    loader.add_lha_prototypes({{BlockName("XTRAPAR"), 3, 2, -1, -1, -1, false}});
    ASSERT_EQ(loader.prototypes().size(), 1u);
    write_file("extra.lha", "BLOCK XTRAPAR\n  1 2 0.75\n");
    auto target = std::make_shared<BlockAccessor>();
    loader.load(target, "extra.lha", false);
    EXPECT_EQ(value_of(target, "XTRAPAR", LhaID{1, 2}), scalar_t(0.75));
}

// A prototype declared once reaches the process-wide registry once: reading
// a second card (as switch_lha does) neither warns that it was declared
// twice nor loses its shape.
TEST(ParamBlockLoader, SecondLhaReadKeepsThePrototypeWithoutAWarning) {
    // The statement runs in a child process, so what it adds to the process-wide registry does not
    // reach the other tests. It has to end through std::exit, because returning normally would
    // fail the check. Capture starts only after the first card is read, so just the second read is
    // searched for the warning. The exit code tells the outcomes apart: 0 for success, 1 for a
    // wrong value.
    EXPECT_EXIT(
        {
            ParamBlockLoader loader;
            loader.add_lha_prototypes({{BlockName("TWICEPAR"), 3, 2, -1, -1, -1, false}});
            write_file("first.lha", "BLOCK TWICEPAR\n  1 2 0.25\n");
            write_file("second.lha", "BLOCK TWICEPAR\n  1 2 0.5\n");
            auto first = std::make_shared<BlockAccessor>();
            loader.load(first, "first.lha", false);
            testing::internal::CaptureStdout();
            auto second = std::make_shared<BlockAccessor>();
            loader.load(second, "second.lha", false);
            const std::string log = testing::internal::GetCapturedStdout();
            if (log.find("already existing prototype") != std::string::npos) {
                // A code of its own separates a repeated declaration warning from a lost shape,
                // which ends with 1.
                std::exit(2);
            }
            std::exit(value_of(second, "TWICEPAR", LhaID{1, 2}) == scalar_t(0.5) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace param_block_loader_test
