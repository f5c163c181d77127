// Rewriting of model templates into symbolic programs, and the model file
// checker.

#include "BuildInfo.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/GeneralModelModifier.h"
#include "ExternalIntegration/MartyInterface/ModelFileChecker.h"
#include "ExternalIntegration/MartyInterface/ModelFingerprint.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "support/ExpectError.h"
#include "support/TestDataDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace marty_rewriter_test {

using namespace marty_test_support;

// Feeds model templates line by line through the rewriter and compares the resulting symbolic
// programs with stored texts, then checks the rules for finding a model class in a header and for
// identifying a model file. A shared helper drives the rewriter as the template manager would and
// replaces machine-dependent paths, so the stored texts hold on any machine. Its placeholders
// assume the test installation, whose process-wide path the fixture sets before and resets after
// each test. The later tests call the order rewriting, the class lookup and the fingerprint
// directly and need no installation path set.
const fs::path kData = fs::path(TOLVARIN_TEST_DATA_DIR) / "marty";

// The shipped C9 template, renamed for another semileptonic coefficient.
std::string template_for(const std::string& wilson) {
    std::string text = read_text(fs::path(TOLVARIN_ASSETS_ROOT) / "template" / "MARTY" / "C9.cpp");
    // Replaces C9 just in these five surroundings, so other text containing "C9" stays. For "CP9",
    // `"C9"` becomes `"CP9"` and `C9_SM` becomes `CP9_SM`.
    for (const std::string token : {"\"C9\"", "Expr C9 ", "C9_SM", ", C9);", "coefficient C9 "}) {
        std::string replacement = token;
        replacement.replace(replacement.find("C9"), 2, wilson);
        // Continues behind the inserted text. When the wanted coefficient is C9 itself, the
        // replacement equals the token, and a search restarted at the same place would never end.
        for (std::size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += replacement.size()) {
            text.replace(at, token.size(), replacement);
        }
    }
    return text;
}

// The golden rows fill these by position, and the order matches the last four constructor
// arguments of the rewriter; reordering the members would silently change what each row tests.
struct Flags {
    bool smLike = false;
    bool bsmOnly = false;
    bool target = false;
    bool treeFirst = false;
};

// The program generated from the template, as the template manager drives
// the rewriter; machine-dependent paths are written as placeholders.
std::string rewrite(const std::string& wilson, const std::string& templateText, Flags flags) {
    const fs::path model = kData / "thdm_model.h";
    // "THDM__mode" names the output and appears in the library path, whereas "THDM" selects the
    // class in the model file. The 2 is the template index, which shows up as THDM_Model<2>.
    GeneralModelModifier rewriter(wilson, "THDM__mode", "THDM", model.native(), 2, flags.smLike, flags.bsmOnly,
                                  flags.target, flags.treeFirst);
    std::istringstream in(templateText);
    std::ostringstream out;
    std::string line;
    std::getline(in, line);
    rewriter.addLine(out, line);
    out << "//42\n";
    while (std::getline(in, line)) {
        rewriter.modifyLine(line);
        rewriter.addLine(out, line);
    }
    std::string text = out.str();
    const std::pair<std::string, std::string> placeholders[] = {
        {(fs::path(tolvarin_marty_standin_prefix()) / "include" / "marty.h").native(), "@MARTY_HEADER@"},
        {fs::weakly_canonical(model).native(), "@MODEL_FILE@"},
        {model.native(), "@MODEL_FILE@"}};
    // The model file may appear in canonical or in plain form, and both map to one placeholder. If
    // the two spellings are equal, the second pass finds nothing left to replace.
    for (const auto& [path, placeholder] : placeholders) {
        for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), placeholder);
    }
    return text;
}

// The installation path is static and shared by the whole process. It is set for each test because
// the generated programs name the marty.h below it, and reset so that later tests do not inherit
// it.
class MartyRewriter : public ::testing::Test {
protected:
    void SetUp() override { MartyRuntimeConfig::external_install_path() = fs::path(tolvarin_marty_standin_prefix()); }
    void TearDown() override { MartyRuntimeConfig::external_install_path().reset(); }

    // Compares with data/marty/golden/<name>; with TOLVARIN_MARTY_GOLDEN_OUT
    // set, also writes the text there for review.
    static void expect_golden(const std::string& name, const std::string& text) {
        // Saved ahead of the comparison, so a mismatch still leaves the new text to look at.
        if (const char* out = std::getenv("TOLVARIN_MARTY_GOLDEN_OUT")) write_text(fs::path(out) / name, text);
        EXPECT_EQ(text, read_text(kData / "golden" / name)) << name;
    }
};

// Each coefficient runs through three modes, SM-like, tree-first and split, with and without the
// target model. A row sets exactly one of the three mode flags; combining split with tree-first is
// left to the next test.
TEST_F(MartyRewriter, GeneratedProgramsMatchTheirGoldenTexts) {
    struct Row {
        std::string golden;
        std::string wilson;
        Flags flags;
    };
    const Row rows[] = {
        {"C9_plain_smlike.golden", "C9", {true, false, false, false}},
        {"C9_plain_smlike_target.golden", "C9", {true, false, true, false}},
        {"C9_tree_first.golden", "C9", {false, false, false, true}},
        {"C9_tree_first_target.golden", "C9", {false, false, true, true}},
        {"C9_split.golden", "C9", {false, true, false, false}},
        {"C9_split_target.golden", "C9", {false, true, true, false}},
        {"CP9_split.golden", "CP9", {false, true, false, false}},
        {"CP9_split_target.golden", "CP9", {false, true, true, false}},
        {"CP9_plain_smlike.golden", "CP9", {true, false, false, false}},
        {"CP9_plain_smlike_target.golden", "CP9", {true, false, true, false}},
        {"CP9_tree_first.golden", "CP9", {false, false, false, true}},
        {"CP9_tree_first_target.golden", "CP9", {false, false, true, true}},
        {"CP10_plain_smlike.golden", "CP10", {true, false, false, false}},
        {"CP10_plain_smlike_target.golden", "CP10", {true, false, true, false}},
        {"CP10_tree_first.golden", "CP10", {false, false, false, true}},
        {"CP10_tree_first_target.golden", "CP10", {false, false, true, true}},
        {"CP10_split.golden", "CP10", {false, true, false, false}},
        {"CP10_split_target.golden", "CP10", {false, true, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.golden);
        expect_golden(row.golden, rewrite(row.wilson, template_for(row.wilson), row.flags));
    }
}

TEST_F(MartyRewriter, TreeFirstCalculateGetsOneReturnAndMainEndsTheProgram) {
    // The template has two return lines, to show that they give way to a single one, and a line
    // after main that must not reach the output. The doubled blank before the last C7 is
    // deliberate, as the result below shows.
    const std::string templ =
        "#include <iostream>\n"
        "int calculate(Model &model, gauge::Type gauge) {\n"
        "    FeynOptions opts;\n"
        "    auto ws = model.computeWilsonCoefficients(mty::Order::OneLoop, {Incoming(\"b\")}, optsX, opts);\n"
        "    wilsonLib.addFunction(\"C7\",  C7);\n"
        "    return 0;\n"
        "    return 0;\n"
        "  }\n"
        "}\n"
        "int main() {\n"
        "    never written\n";
    // Split and tree-first together: the BSM filter call and the tree-level rewriting must both
    // appear in one program.
    const std::string text = rewrite("C7", templ, {false, true, false, true});
    EXPECT_NE(text.find("Expr calculate(Model &model, gauge::Type gauge, mty::Order tolvarin_marty_order) {\n"),
              std::string::npos);
    EXPECT_NE(text.find("    tolvarin_marty_require_non_sm_diagram_particle(opts);\n"), std::string::npos);
    EXPECT_NE(text.find("computeAmplitude(tolvarin_marty_order, {Incoming(\"b\")}, optsX, tolvarin_marty_tree_options);"),
              std::string::npos)
        << text;
    // The addFunction line turns into the return statement. What follows its comma is kept with
    // its two blanks, which together with the one after "return" makes three. Both `return 0;`
    // lines are gone, and the closing braces stay.
    EXPECT_NE(text.find("    return   C7;\n  }\n}\nint main() {\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("return CSL_0;\n    return"), std::string::npos);
    EXPECT_EQ(text.find("never written"), std::string::npos);
    EXPECT_NE(text.find("    std::filesystem::remove_all(\"libs/C7_THDM__mode\", sysres);\n"), std::string::npos);
    // The old library directory is removed through std::filesystem, so no shell has to parse its
    // name.
    EXPECT_EQ(text.find("system("), std::string::npos);

    // Tree-first mode relies on having changed calculate before it writes main; when main comes
    // first, generation stops with an error instead of producing a program that lacks the
    // function.
    expect_error<std::runtime_error>(
        [] { rewrite("C7", "#include <iostream>\nint main() {\n", {false, false, false, true}); },
        "MARTY tree-first generation reached main before calculate function");
    // Without a quoted name and a comma there is no expression to return, so the line is refused
    // and quoted in full. The next check feeds the same shape to split mode, whose message names
    // that mode instead.
    expect_error<std::runtime_error>(
        [] { rewrite("C7", "int calculate(Model &m) {\n    wilsonLib.addFunction(C7)\n", {false, false, false, true}); },
        "Cannot rewrite MARTY addFunction line for tree-first mode:     wilsonLib.addFunction(C7)");
    expect_error<std::runtime_error>(
        [] { rewrite("C9", "int calculate(Model &m) {\n    wilsonLib.addFunction(C9)\n", {false, true, false, false}); },
        "Cannot rewrite MARTY addFunction line for BSM split:     wilsonLib.addFunction(C9)");
}

// Plain mode edits only the model declaration and the first "SM" of a line
// holding "_SM"; with bsmOnly the options get the BSM filter, whatever
// targetModel says.
TEST_F(MartyRewriter, PlainModeEditsAndFilters) {
    // SMALL stands before C7_SM on its line to show that the edit is a plain text match: the first
    // "SM" is replaced even inside a longer word, and the one in the string survives. The line `SM
    // g;` holds no "_SM" and stays.
    const std::string templ =
        "#include <iostream>\n"
        "using namespace sm_input;\n"
        "    FeynOptions opts;\n"
        "    SM_Model sm;\n"
        "    f(SMALL, \"C7_SM\");\n"
        "    SM g;\n";
    // Sets bsmOnly and target together, with tree-first off.
    const std::string text = rewrite("C7", templ, {false, true, true, false});
    EXPECT_NE(text.find("// TOLVARIN_MARTY_BSM_ONLY_FILTER: require a non-SM diagram particle in THDM_Model<2>\n"),
              std::string::npos);
    // The helper functions go in right after the using line and are closed before the options are
    // declared, so the filter is defined ahead of its first call.
    EXPECT_NE(text.find("using namespace sm_input;\n\nnamespace {\n"), std::string::npos);
    EXPECT_NE(text.find("} // namespace\n\n    FeynOptions opts;\n"
                        "    tolvarin_marty_require_non_sm_diagram_particle(opts);\n"
                        "    THDM_Model<2> sm;\n"
                        "    f(THDM__modeALL, \"C7_SM\");\n"
                        "    SM g;\n"),
              std::string::npos)
        << text;
}

// The model file's path is written into an #include line, which knows no
// escapes: a double quote would end the name early and a line feed would
// start a source line of its own. Such a path is refused, and named, before
// anything is written; the model files themselves are sound.
TEST_F(MartyRewriter, ModelPathsThatAnIncludeCannotHoldAreRefused) {
    const fs::path dir = fs::current_path() / "odd model paths";
    // `name` is the real file name and `shown` is how the error message prints it. Control
    // characters appear as \x and two hex digits, a line feed as \x0a, so the message stays on one
    // line; quotes and backslashes are printed unchanged.
    struct Row {
        std::string name;
        std::string shown;
    };
    const Row rows[] = {
        {"quote\".h", "quote\".h"},
        {"back\\slash.h", "back\\slash.h"},
        {"line\n#error injected\n.h", "line\\x0a#error injected\\x0a.h"},
        {"bell\x07.h", "bell\\x07.h"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        const fs::path model = dir / row.name;
        // The file has to exist with a usable model in it, so that its path is the one thing left
        // to object to.
        write_text(model, read_text(kData / "thdm_model.h"));
        expect_error<std::invalid_argument>(
            [&] { GeneralModelModifier("C10", "THDM", "THDM", model.native(), 2, false, false, false, false); },
            "The MARTY model file cannot be included by a generated MARTY program: it holds a double quote, a "
            "backslash or a control character: '" + (dir / row.shown).native() + "'");
    }
    // A path with blanks and a single quote is written as it is.
    const fs::path plain = dir / "it's a model.h";
    // Blanks and a single quote have no special meaning inside a double-quoted include name, so
    // construction must succeed.
    write_text(plain, read_text(kData / "thdm_model.h"));
    EXPECT_NO_THROW(GeneralModelModifier("C10", "THDM", "THDM", plain.native(), 2, false, false, false, false));
}

TEST(MartyOrderArgument, ListOrderDecidesAndOnlyLoneOrderLinesChange) {
    // In the first row the bare OneLoop comes earlier in the line, yet the qualified
    // mty::Order::TreeLevel is replaced: the order in which spellings are tried decides, not their
    // position. A line without the call changes when it holds nothing but an order and a comma,
    // apart from blanks, so `TreeLevel, x` is left alone, and so is a call line naming no order.
    const std::pair<std::string, std::string> rows[] = {
        {"auto w = model.computeWilsonCoefficients(OneLoop, mty::Order::TreeLevel, x);",
         "auto w = model.computeWilsonCoefficients(OneLoop, tolvarin_marty_order, x);"},
        {"\t  mty::Order::OneLoop,  ", "\t  tolvarin_marty_order,  "},
        {"TreeLevel,", "tolvarin_marty_order,"},
        {"    TreeLevel, x", "    TreeLevel, x"},
        {"computeWilsonCoefficients", "computeWilsonCoefficients"},
    };
    for (const auto& [line, expected] : rows) {
        std::string edited = line;
        // Edits the string in place, hence the copy taken from the row.
        GeneralModelModifier::replaceWilsonOrderArgument(edited);
        EXPECT_EQ(edited, expected);
    }
}

TEST(MartyModelFileChecker, CandidatesAndDefinitions) {
    // The order is a ranking: the name as given, its lower-case form, then both with "_Model"
    // appended. resolveModelClass reports the tried names in this order.
    EXPECT_EQ(ModelFileChecker::modelClassCandidates("THDM"),
              (std::vector<std::string>{"THDM", "thdm", "THDM_Model", "thdm_Model"}));
    // For an empty name the variants coincide; empty and repeated candidates are dropped, which
    // leaves one.
    EXPECT_EQ(ModelFileChecker::modelClassCandidates(""), (std::vector<std::string>{"_Model"}));
    struct Row {
        const char* name;
        std::string contents;
        std::string model;
        std::string className;  // empty: not resolved
        bool isTemplate;
    };
    // "exact name first" puts THDM_Model earlier in the file, yet THDM wins, so candidate order
    // beats file order. A declaration without a body does not count as a definition, and THDM2
    // does not match THDM, since the whole name has to agree. The lower-case "thdm" still finds
    // THDM_Model.
    const Row rows[] = {
        {"template with colon", "template <int T>\nclass THDM_Model : public mty::Model {};", "thdm", "THDM_Model", true},
        {"windows line ends", "template <int T>\r\nclass THDM_Model\r\n: public X {};", "THDM", "THDM_Model", true},
        {"final", "class SM_Model final {\n};", "SM", "SM_Model", false},
        {"exact name first", "class THDM_Model {}; class THDM {};", "THDM", "THDM", false},
        {"forward declaration", "class THDM;", "THDM", "", false},
        {"nested template argument", "template <class T = std::vector<int>> class M : B {};", "M", "M", false},
        {"longer name", "class THDM2 {};", "THDM", "", false},
    };
    const fs::path file = fs::current_path() / "model file checker.h";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_text(file, row.contents);
        if (row.className.empty()) {
            std::string tried;
            // Builds the expected list from the checker's own candidates, so this test follows a
            // change of the ranking, while the check at the top pins the ranking itself.
            for (const std::string& c : ModelFileChecker::modelClassCandidates(row.model)) {
                tried += (tried.empty() ? "" : ", ") + c;
            }
            expect_error<std::runtime_error>(
                [&] { ModelFileChecker(file.native()).resolveModelClass(row.model); },
                "Cannot resolve MARTY model class for mty_model_name='" + row.model + "' in file '" + file.native() +
                    "'. Tried class names: " + tried + ".");
        } else {
            const ResolvedModelClass resolved = ModelFileChecker(file.native()).resolveModelClass(row.model);
            EXPECT_EQ(resolved.className, row.className);
            EXPECT_EQ(resolved.isTemplate, row.isTemplate);
        }
    }
    // No model name is given here: the question is whether the file defines a class template at
    // all. The plain class that follows is the negative case.
    write_text(file, "template <int T> class Any : X {};");
    EXPECT_TRUE(ModelFileChecker(file.native()).isAnyModelTemplate());
    write_text(file, "class Plain {};");
    EXPECT_FALSE(ModelFileChecker(file.native()).isAnyModelTemplate());
    expect_error<std::runtime_error>([] { ModelFileChecker("/no/model.h").readContents(); },
                                     "Cannot open MARTY model file: /no/model.h");
}

TEST(MartyModelSignature, InstantiationAndFingerprint) {
    const fs::path model = kData / "thdm_model.h";
    // The index is inserted with its sign, so a negative value is a valid template argument.
    EXPECT_EQ(GeneralModelModifier::resolveModelInstantiation("THDM", model.native(), -3), "THDM_Model<-3>");
    // An absent index differs from any number: for a template class nothing is assumed in its
    // place, and the error names both the class found and the name it was looked up by.
    expect_error<std::runtime_error>(
        [&] { GeneralModelModifier::resolveModelInstantiation("THDM", model.native(), std::nullopt); },
        "MARTY model class 'THDM_Model' resolved from mty_model_name='THDM' is a template class, but no template "
        "index was provided.");
    // A model file that cannot be read must not yield a signature, since it would say nothing
    // about the contents.
    expect_error<std::runtime_error>([] { GeneralModelModifier::modelSignature("THDM", "/no/model.h", 2); },
                                     "Cannot fingerprint MARTY model file: /no/model.h");
    const fs::path empty = fs::current_path() / "empty.h";
    write_text(empty, "");
    // With no bytes to hash, the result is the starting value of FNV-1a itself, written as 16
    // lower-case hex digits.
    EXPECT_EQ(GeneralModelModifier::fingerprintModelFile(empty.native()), "cbf29ce484222325");
    // FNV-1a 64 of "a": (0xcbf29ce484222325 ^ 0x61) * 0x100000001b3 mod 2^64.
    write_text(empty, "a");
    // One step by hand: the low byte 0x25 XOR 0x61 gives 0x44, and the multiplication then spreads
    // the change over the word. Multiplying before the XOR would be plain FNV-1 and give another
    // value.
    EXPECT_EQ(GeneralModelModifier::fingerprintModelFile(empty.native()), "af63dc4c8601ec8c");
}

}  // namespace marty_rewriter_test
