// Parameter values, the generated numeric main, the parameter list and the
// template managers.

#include "BuildInfo.h"
#include "ExternalIntegration/MartyInterface/CodeGenerator.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/NonNumericTemplateManager.h"
#include "ExternalIntegration/MartyInterface/NumericTemplateManager.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/LineProcessor.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/ParamWriter.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/SMParamSetter.h"
#include "ExternalIntegration/MartyInterface/adapters/DefaultInterpreterPortsFactory.h"
#include "ExternalIntegration/MartyInterface/adapters/MartyParameterProxy.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "support/ExpectError.h"
#include "support/TestDataDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace marty_numeric_test {

using namespace marty_test_support;

// Checks how physics inputs become numbers in a generated numeric program, from a single computed
// value up to whole generated files. The first tests call a parameter setter directly on small
// in-memory tables and compare with values worked out by hand. The fixture tests then build a
// modifier from a parameter header and the mapping files, and pass it through the template manager
// to the code generator, which writes the parameter list, the helpers and the rewritten example.
// Those tests share process-wide path roots, set before and cleared after each test, and the
// parameter header must be on disk before a modifier is constructed.
const fs::path kData = fs::path(TOLVARIN_TEST_DATA_DIR) / "marty";

// Round inputs keep the expected results computable by hand: 0.25 is the squared sine of pi/6, and
// sqrt(2)/2 cancels the root in the coupling, leaving 2 * 1 * sin(pi/3). The tests below have
// these numbers built in, so changing one here changes their expected values.
std::shared_ptr<TableParameters> sm_inputs() {
    auto sm = std::make_shared<TableParameters>();
    sm->set("SMINPUTS", LhaID{7, 1}, scalar_t(0.25));
    sm->set("SMINPUTS", LhaID{4}, scalar_t(2.0));
    sm->set("SMINPUTS", LhaID{2}, scalar_t(std::sqrt(2.0) / 2.0));
    sm->set("MASS", LhaID{13}, scalar_t(0.1));
    sm->set("MASS", LhaID{3}, scalar_t(0.3));
    sm->set("MASS_EW_SCALE", LhaID{5, 1}, scalar_t(0.4));
    return sm;
}

// The second table, for the model's own parameters, stays empty, so whatever these tests read has
// to come from sm_inputs or be computed. The source path matters for the "Finite" block, whose
// factor depends on the file name.
SMParamSetter setter(const std::string& source = "") {
    return SMParamSetter("SM", {"KIN", "WEIN", "Finite", "REGPROP", "BETA"}, sm_inputs(),
                         std::make_shared<TableParameters>(), source);
}

// Drops the imaginary part, so a test using this helper says nothing about it.
double value_of(const SMParamSetter& s, const std::string& block, LhaID id) {
    return s.calculateValue(InterpretedParam{block, std::move(id), false, false}).real();
}

// The kinematic invariants are the scalar products of the decay momenta in
// the rest frame of the decaying particle; the expected values follow from
// the masses by hand.
TEST(MartyParameterValues, KinematicInvariantsOfTwoAndThreeBodyDecays) {
    // The first entry is the mass of the decaying particle, the others those of its products. For
    // two bodies, index 12 is (25 + 9 - 1) / 2 = 16.5, index 13 is (25 + 1 - 9) / 2 = 8.5 and
    // index 23 is (25 - 9 - 1) / 2 = 7.5.
    const SMParamSetter s = setter();
    const std::vector<scalar_t> two{scalar_t(5.0), scalar_t(3.0), scalar_t(1.0)};
    const std::vector<scalar_t> three{scalar_t(5.0), scalar_t(2.0), scalar_t(1.0), scalar_t(1.0)};
    // Index 11 ignores the masses passed in: its value is half the sum of the squares of 0.3 and
    // 0.4, the MASS 3 and MASS_EW_SCALE entries of sm_inputs, so (0.09 + 0.16) / 2 = 0.125.
    const double legacy = (0.3 * 0.3 + 0.4 * 0.4) / 2.0;
    const std::pair<LhaID, double> twoRows[] = {{LhaID{12}, 16.5}, {LhaID{13}, 8.5}, {LhaID{23}, 7.5}, {LhaID{11}, legacy}};
    for (const auto& [index, expected] : twoRows) {
        EXPECT_NEAR(s.calculateOneToTwoInvariant(index, two).real(), expected, 1e-12) << index.to_string();
    }
    // Here the decaying mass 5 splits into energies 2, 1.5 and 1.5. Products with the decaying
    // particle are 5 * 2 = 10 and 5 * 1.5 = 7.5; the product of mass 2 is then at rest, which
    // gives 2 * 1.5 = 3 for indices 23 and 24.
    const std::pair<LhaID, double> threeRows[] = {{LhaID{12}, 10.0}, {LhaID{13}, 7.5}, {LhaID{14}, 7.5},
                                                  {LhaID{23}, 3.0},  {LhaID{24}, 3.0}, {LhaID{34}, 1.0}};
    for (const auto& [index, expected] : threeRows) {
        EXPECT_NEAR(s.calculateOneToThreeInvariant(index, three).real(), expected, 1e-12) << index.to_string();
    }
    // No masses are handed over in this call, so the setter has to take them from its tables:
    // -0.01 is minus the square of the 0.1 stored as MASS 13.
    EXPECT_NEAR(s.calculateKinematicInvariant(LhaID{34}).real(), -0.01, 1e-15);
}

// sin^2 = 0.25 gives theta = pi/6; with SMINPUTS 4 = 2 and G_F = sqrt(2)/2
// the coupling is 2 * 1 * sin(pi/3) = sqrt(3).
TEST(MartyParameterValues, ComputedBlocks) {
    const SMParamSetter s = setter();
    EXPECT_NEAR(value_of(s, "GAUGE", LhaID{4}), std::sqrt(3.0), 1e-14);
    EXPECT_NEAR(value_of(s, "WEIN", LhaID{1}), std::numbers::pi / 6.0, 1e-14);
    // Compared exactly, unlike the two values above, which go through trigonometric functions and
    // may be off in the last digits. The same 1e-6 turns up as reg_prop in the parameter list
    // checked further down.
    EXPECT_EQ(value_of(s, "REGPROP", LhaID{7}), 1e-6);
    EXPECT_EQ(value_of(s, "GAUGE", LhaID{1}), 1.0);
    // The factor looks at the file name only: a cache below a directory
    // named like a scalar coefficient changes nothing.
    const std::pair<std::string, double> finite[] = {{"/c/generated_THDM_CQ1.cpp", 0.0},
                                                     {"/c/generated_THDM_CPQ2.cpp", 4.0},
                                                     {"/c/generated_THDM_C9.cpp", 1.0},
                                                     {"/x_CQ2/MartyTemp/generated_THDM_C9.cpp", 1.0},
                                                     {"/x_CQ1/MartyTemp/generated_THDM_CQ2.cpp", 4.0}};
    // The path is fixed when a setter is constructed, hence a new one per row. The factor is 0 for
    // CQ1, 4 for CQ2 and CPQ2, and 1 for C9; in the last two rows a directory name contradicts the
    // file name and must lose.
    for (const auto& [path, expected] : finite) {
        EXPECT_EQ(value_of(setter(path), "Finite", LhaID{1}), expected) << path;
    }
}

// The parameter list carries every digit of a value: a shift of 1e-9 of a
// parameter reaches the program.
TEST(MartyParameterList, ValuesAreWrittenExactly) {
    // The last value differs from the first in the eighth decimal. A stream's default six
    // significant digits would print both as 80.379, and the shift would be lost. The texts also
    // fix the short form: no trailing zeros, and an exponent for 1e6.
    const std::pair<double, std::string> rows[] = {{80.379, "80.379"},
                                                   {173.0, "173"},
                                                   {1e6, "1e+06"},
                                                   {1.1663787e-05, "1.1663787e-05"},
                                                   {80.37900008, "80.37900008"}};
    for (const auto& [value, text] : rows) {
        std::ostringstream out;
        ParamWriter().writeParams(out, {{"x", value}});
        EXPECT_EQ(out.str(), "x," + text + "\n");
        // Reading the text back must give the identical double, so exact equality is intended and
        // a tolerance would defeat the check.
        EXPECT_EQ(std::stod(text), value);
    }
}

// Gives each test a directory of its own with copies of both mapping files, so that a test may
// overwrite a mapping without touching the shipped one or disturbing another test.
class MartyNumericFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name makes the directory unique, and the blank after "numeric" puts a space
        // into the paths used below it. The copies are made without an overwrite option, so they
        // fail if the directory still holds files from an earlier run.
        base = fs::current_path() / ("numeric " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        const fs::path mapping = base / "assets" / "input_files" / "marty_mapping";
        fs::create_directories(mapping);
        fs::copy_file(fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "marty_mapping" / "sm.json", mapping / "sm.json");
        fs::copy_file(kData / "input_files" / "marty_mapping" / "thdm.json", mapping / "thdm.json");
        // The roots are, in order, the cache, the templates and the assets. Templates come
        // straight from the shipped tree, while the assets root points at the copies made above.
        // This must precede any FileNameManager::getInstance call in a test, since the layouts
        // depend on it.
        FileNameManager::setTestingRoots((base / "Marty Temp").native(),
                                         (fs::path(TOLVARIN_ASSETS_ROOT) / "template" / "MARTY").native(),
                                         (base / "assets").native());
    }
    // The roots are static state that outlives the fixture; left in place, they would redirect
    // later tests in the same process to this test's directory.
    void TearDown() override { FileNameManager::clearTestingRoots(); }

    // The parameter header is read and its names are mapped during construction, so a missing
    // header or an unmapped name throws from here and not from a later generate call. `model` is
    // the name used for files and mappings, whereas `active` is the model the run claims to be in;
    // passing Model::SM with a THDM name provokes the mismatch error.
    std::unique_ptr<GeneralNumModelModifier> modifier(const std::string& wilson, const std::string& model,
                                                      Model active = Model::MARTY, bool bsmOnly = false,
                                                      bool target = false, const std::string& mode = "full") {
        auto bsm = std::make_shared<TableParameters>();
        // The one model parameter available: y_t of the header below resolves to it and appears as
        // 0.7 in the parameter list.
        bsm->set("YUKAWA", LhaID{6}, scalar_t(0.7));
        auto s = std::make_unique<SMParamSetter>(model, std::set<std::string>{"KIN", "WEIN", "Finite", "REGPROP", "BETA"},
                                                 sm_inputs(), bsm, "");
        return std::make_unique<GeneralNumModelModifier>(wilson, model, model, std::move(s),
                                                         std::make_shared<FixedModel>(active),
                                                         std::make_shared<DefaultInterpreterPortsFactory>(nullptr, nullptr),
                                                         false, bsmOnly, target, mode);
    }

    fs::path base;
};

// Two parameters that take different routes: reg_prop is a key of the SM mapping, while y_t is
// found through the THDM mapping and counts as a BSM parameter.
const char* const kHeader =
    "#pragma once\n"
    "struct param_t {\n"
    "    csl::InitSanitizer<real_t> y_t { \"y_t\" };\n"
    "    csl::InitSanitizer<real_t> reg_prop { \"reg_prop\" };\n"
    "};\n";

const char* const kExample =
    "#include <iostream>\n#include \"params.h\"\n\nusing namespace std;\n\nint main() {\n    // body\n    return 0;\n}\n";

// Nothing is written to the header path beforehand, so constructing the modifier is enough to
// fail, and the message has to carry the full path.
TEST_F(MartyNumericFiles, MissingParameterHeaderFailsInsteadOfRunningOnDefaults) {
    const auto layout = FileNameManager::getInstance("C9", "THDM");
    expect_error<std::runtime_error>([&] { modifier("C9", "THDM"); },
                                     "Cannot open MARTY parameter header: " + layout->getNumParamFileName());
}

TEST_F(MartyNumericFiles, MappingFailuresNameTheParameter) {
    const auto layout = FileNameManager::getInstance("C9", "THDM");
    // g_x stands after the closing brace of the struct and is still picked up as a parameter.
    // Neither mapping knows it, so the error names it.
    write_text(layout->getNumParamFileName(),
               std::string(kHeader) + "    csl::InitSanitizer<real_t> g_x { \"g_x\" };\n");
    expect_error<std::runtime_error>([&] { modifier("C9", "THDM"); }, "Parameter not found: g_x");
    // Restores the header without g_x; otherwise the unknown name could hide the error expected
    // next.
    write_text(layout->getNumParamFileName(), kHeader);
    expect_error<std::logic_error>(
        [&] { modifier("C9", "THDM", Model::SM); },
        "A BSM parameter was requested during an SM calculation. Check the MARTY mapping files.");
    const fs::path thdm = base / "assets" / "input_files" / "marty_mapping" / "thdm.json";
    // Overwrites the fixture's copy with a key that the SM mapping already has. A key in both
    // files is refused instead of one silently winning. The file stays in this state, so checks
    // needing a usable mapping belong above this point.
    write_text(thdm, "{\"reg_prop\": {\"block\": \"X\", \"pdgCode\": 1}, \"y_t\": {\"block\": \"Y\", \"pdgCode\": 6}}");
    expect_error<std::runtime_error>(
        [&] { modifier("C9", "THDM"); },
        "MARTY mapping collision for key 'reg_prop' while loading model 'THDM'. The key exists in both the read-only "
        "SM mapping '" + (base / "assets" / "input_files" / "marty_mapping" / "sm.json").native() +
            "' and the user/model mapping '" + thdm.native() + "'. Rename the BSM key or remove the duplicate entry.");
    expect_error<std::invalid_argument>([] { (void)MartyParameterProxy(ParameterType::FLAVOR); },
                                        "MartyInterface cannot access parameter type FLAVOR");
}

// The numeric step: helpers installed, parameter list published, the example
// rewritten in place once; temporary files never stay behind.
TEST_F(MartyNumericFiles, NumericGenerationWritesEachFileOnceAndLeavesNoTemporaries) {
    // The mode takes part in the layout, so the same string has to go to the layout, the template
    // manager and the modifier for them to agree on the files.
    const auto layout = FileNameManager::getInstance("C9", "THDM", "bsm-regprop-split");
    write_text(layout->getNumParamFileName(), kHeader);
    const std::string example = layout->getNumGeneratedFileName();
    write_text(example, kExample);
    // Builds a new manager and modifier per call. What the second call knows about the first can
    // therefore come from the files on disk alone.
    const auto generate = [&] {
        CodeGenerator(std::make_unique<NumericTemplateManager>(layout->getLibDir(), "C9", "THDM", "bsm-regprop-split",
                                                               modifier("C9", "THDM", Model::MARTY, true, false,
                                                                        "bsm-regprop-split")))
            .generate(example, example);
    };
    generate();
    const std::string first = read_text(example);
    // A search limited to position 0 is a starts-with test: the marker goes above the first line
    // of the example.
    EXPECT_EQ(first.rfind("//42\n#include <iostream>\n", 0), 0u);
    EXPECT_NE(read_text(layout->getParamFileName()).find("reg_prop,1e-06\n"), std::string::npos);
    EXPECT_NE(read_text(layout->getParamFileName()).find("y_t,0.7\n"), std::string::npos);
    EXPECT_EQ(read_text(layout->getHelperFileName("h")),
              read_text(fs::path(TOLVARIN_ASSETS_ROOT) / "template" / "MARTY" / "csv_helper.h"));
    // With the list gone, the second run must write it again although the example already bears
    // the marker and stays byte for byte the same. Parameter values are thus refreshed without
    // rewriting the source.
    fs::remove(layout->getParamFileName());
    generate();
    EXPECT_EQ(read_text(example), first);
    EXPECT_TRUE(fs::exists(layout->getParamFileName()));
    for (const auto& entry : fs::recursive_directory_iterator(layout->getLibDir())) {
        EXPECT_EQ(entry.path().filename().native().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(MartyNumericFiles, UnreadableExampleFailsAndWritesNothing) {
    const auto layout = FileNameManager::getInstance("C9", "THDM");
    write_text(layout->getNumParamFileName(), kHeader);
    const std::string example = layout->getNumGeneratedFileName();
    // Built outside the expected-error call, so a failure while constructing the modifier cannot
    // pass for the one under test. The header exists; just the example is missing.
    auto manager = std::make_unique<NumericTemplateManager>(layout->getLibDir(), "C9", "THDM", "full",
                                                            modifier("C9", "THDM"));
    expect_error<std::runtime_error>([&] { CodeGenerator(std::move(manager)).generate(example, example); },
                                     "Cannot read MARTY numeric example: " + example);
    // The example has to be read before the parameter list and the helpers are written, otherwise
    // a failed run would leave some of them behind.
    EXPECT_FALSE(fs::exists(example));
    EXPECT_FALSE(fs::exists(layout->getParamFileName()));
    EXPECT_FALSE(fs::exists(layout->getHelperFileName("cpp")));
}

// The generation marker: one of the first 16 lines holds "//42".
TEST_F(MartyNumericFiles, MarkerAndSymbolicGeneration) {
    // No modifier is needed: looking for the marker does without one, and the template lines are
    // then copied unchanged. The first argument is the directory in which "T" is looked up as
    // T.cpp.
    NonNumericTemplateManager manager(base.native(), "C9", "M", nullptr);
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "line\n";
    const std::pair<std::string, bool> rows[] = {
        {sixteen + "//42\n", false}, {"a\nb\nx//42y\n", true}, {"", false}, {"//42", true}};
    for (const auto& [text, generated] : rows) {
        write_text(base / "marker.cpp", text);
        EXPECT_EQ(manager.already_generated((base / "marker.cpp").native()), generated) << text;
    }
    EXPECT_FALSE(manager.already_generated((base / "absent.cpp").native()));

    write_text(base / "T.cpp", "A\nB\nC\n");
    // The marker becomes the second line, after the template's first, which is well within the
    // lines searched later.
    manager.generateTemplateImpl("T", (base / "out.cpp").native());
    EXPECT_EQ(read_text(base / "out.cpp"), "A\n//42\nB\nC\n");
    // A marked output is kept even though its template has changed; picking up a new template
    // needs the old output removed first.
    write_text(base / "T.cpp", "changed\n");
    manager.generateTemplateImpl("T", (base / "out.cpp").native());
    EXPECT_EQ(read_text(base / "out.cpp"), "A\n//42\nB\nC\n");
    // A missing template is passed over without an exception or an output file, in contrast to the
    // numeric manager, which throws when its example cannot be read.
    manager.generateTemplateImpl("Missing", (base / "missing.cpp").native());
    EXPECT_FALSE(fs::exists(base / "missing.cpp"));
    EXPECT_EQ(joinLines({"a", "b"}), "a\nb\n");
}

// The numeric main of MARTY's example, block by block (tabs counted): plain,
// split with the target model, CP10 and C10; the default paths written as
// placeholders.
TEST_F(MartyNumericFiles, NumericMainsMatchTheirGoldenTexts) {
    struct Row {
        std::string golden;
        std::string wilson;
        bool bsmOnly, target;
    };
    const Row rows[] = {{"numeric_C9.golden", "C9", false, false},
                        {"numeric_C9_split_target.golden", "C9", true, true},
                        {"numeric_CP10_split.golden", "CP10", true, false},
                        {"numeric_C10_bsm.golden", "C10", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.golden);
        LineProcessor processor(IncludeManager{}, MartyFileWriter(row.wilson, "THDM", row.bsmOnly, row.target, "full"),
                                false);
        std::istringstream in(kExample);
        std::ostringstream out;
        for (std::string line; std::getline(in, line);) processor.processLine(out, line);
        std::string text = out.str();
        const auto layout = FileNameManager::getInstance(row.wilson, "THDM");
        for (const auto& [path, placeholder] : {std::pair{layout->getParamFileName(), std::string("@PARAM_LIST@")},
                                                std::pair{layout->getCsvWilsonFileName(), std::string("@TABLE@")}}) {
            // Searches from the start after each replacement and stops when the path is gone; this
            // ends because the placeholders do not contain the path. Without it the texts would
            // depend on the directory the test runs in.
            for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), placeholder);
        }
        // Written before the comparison, so the new text is available even when it differs from
        // the stored one.
        if (const char* dir = std::getenv("TOLVARIN_MARTY_GOLDEN_OUT")) write_text(fs::path(dir) / row.golden, text);
        EXPECT_EQ(text, read_text(kData / "golden" / row.golden));
    }
}

}  // namespace marty_numeric_test
