// Nuisance files: their search for entries, the conversions of each field,
// the merge of the default and the user file, and the shipped files.
#include "Statistic/adapters/NuisanceReader.h"
#include "Statistic/adapters/RuntimeNuisancePathsAdapter.h"

#include "BuildInfo.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace nuisance_reader_test {

namespace {

namespace fs = std::filesystem;

// Hands the reader two paths chosen by the test, so no case depends on an installed location.
// Either may be empty, which stands for a path that is not configured.
class FixedPaths : public INuisancePathsProvider {
public:
    FixedPaths(fs::path d, fs::path u) : default_file(std::move(d)), user_file(std::move(u)) {}
    fs::path default_nuisances_path() const override { return default_file; }
    fs::path user_nuisances_path() const override { return user_file; }
    fs::path default_file;
    fs::path user_file;
};

// Creates the file in the working directory, or truncates the one an earlier case left under the
// same name. The stream is a temporary, so it is flushed and closed at the end of its statement; a
// named stream still open at that point could leave the reader with a partly written file.
fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = fs::current_path() / name;
    std::ofstream(path) << text;
    return path;
}

// The path is passed to load_user explicitly, so the provider's two empty paths play no part here.
// The file name case.yaml matters: it comes back in the origins and error messages the tests
// expect.
NuisanceRegistry read_yaml(const std::string& text) {
    return NuisanceReader(std::make_shared<FixedPaths>("", "")).load_user(write("case.yaml", text));
}

NuisanceRegistry read_json(const std::string& text) {
    return NuisanceReader(std::make_shared<FixedPaths>("", "")).load_user(write("case.json", text));
}

const ParamId kMass4(BlockName("MASS"), LhaID{4});

// Covers an absent key, an empty list, an empty mapping and a group whose list is empty. In the
// last one the number under "version" is passed over, although a number standing directly as the
// value of "nuisances" is refused.
TEST(NuisanceReader, FilesWithoutEntriesGiveEmptyRegistries) {
    for (const char* json : {R"({"other": 1})", R"({"nuisances": []})", R"({"nuisances": {}})",
                             R"({"nuisances": {"version": 2, "g": []}})"}) {
        EXPECT_TRUE(read_json(json).empty()) << json;
    }
    // A YAML key with nothing after it holds null, which counts as no entries and not as a wrong
    // value.
    EXPECT_TRUE(read_yaml("nuisances:\n").empty());
}

// What looks like an entry but is not one is refused naming the file, the
// line and the entry, instead of leaving its parameter unvaried without a word.
TEST(NuisanceReader, WhatIsNoEntryIsRefusedWhereItStands) {
    // A case pairs the whole file text with the whole message, position included, so adding or
    // removing a line in the text shifts the line number expected beside it.
    struct Case {
        std::string yaml;
        std::string message;
    };
    // The message repeats the path as it was given to the reader, so this must be built the same
    // way as in write().
    const std::string file = (fs::current_path() / "case.yaml").native();
    for (const Case& c : std::vector<Case>{
             {"nuisances: 3\n", "NuisanceReader: 'nuisances' must hold a list of entries, found a number (" + file +
                                    ", line 1, entry nuisances)"},
             {"nuisances: MASS 25\n", "NuisanceReader: 'nuisances' must hold a list of entries, found the text "
                                      "'MASS 25' (" + file + ", line 1, entry nuisances)"},
             {"nuisances:\n  - block: MASS\n    code: 4\n    min: 1\n    max: 2\n    distribution: flat\n"
              "  - MASS 25\n",
              "NuisanceReader: a list element is the text 'MASS 25', not a mapping with block, code, bounds and "
              "distribution (" + file + ", line 7, entry nuisances/1)"},
             {"nuisances:\n  g:\n    - block: MASS\n      min: 0\n      max: 1\n      distribution: flat\n",
              "NuisanceReader: missing required field among {code} (" + file + ", line 3, entry nuisances/g/0)"},
             {"nuisances:\n  - Block: MASS\n    Code: 4\n    min_val: 0\n    max_val: 1\n    distribution: flat\n",
              "NuisanceReader: missing required field among {block} (" + file + ", line 2, entry nuisances/0)"},
             {"nuisances:\n  - block: MASS\n    code: 4\n    min: 1\n    max: 2\n    distribution: half_gaussian\n",
              "NuisanceReader: distribution 'half_gaussian' is not available for nuisance parameters; use gaussian or "
              "flat (" + file + ", line 2, entry nuisances/0)"},
             {"nuisances:\n  - {block: MASS, code: 4, min: 1, max: 2, marginal: likelihood}\n",
              "NuisanceReader: distribution 'likelihood' is not available for nuisance parameters; use gaussian or "
              "flat (" + file + ", line 2, entry nuisances/0)"},
         }) {
        expect_error<std::runtime_error>([&] { read_yaml(c.yaml); }, c.message);
    }
}

// A one-line entry in flow style is an entry like any other.
TEST(NuisanceReader, FlowStyleEntriesLoad) {
    const NuisanceRegistry registry = read_yaml(
        "nuisances:\n  - {block: MASS, code: 25, min_val: 200, max_val: 201, distribution: flat}\n");
    ASSERT_EQ(registry.size(), 1u);
    const NuisanceSpec& spec = registry.at(ParamId(BlockName("MASS"), LhaID{25}));
    EXPECT_EQ(spec.bounds, (std::pair<double, double>{200.0, 201.0}));
    EXPECT_EQ(spec.marginal, MarginalType::FLAT);
    // A loaded entry keeps its position in the same form as the error messages: file, line, entry
    // path.
    EXPECT_EQ(spec.origin, (fs::current_path() / "case.yaml").native() + ", line 2, entry nuisances/0");
}

TEST(NuisanceReader, EntriesAreFoundInGroupsAtAnyDepth) {
    // The second entry mixes spellings on purpose. Quoted numbers convert like plain ones, and
    // min_val '0.5' must win over min 9: were 9 taken, it would exceed the maximum 2 and the load
    // would fail on its bounds. The distribution may stand under "marginal" or "distribution", in
    // any of the letter cases used here.
    const NuisanceRegistry registry = read_yaml(
        "nuisances:\n"
        "  masses:\n"
        "    - block: MASS\n"
        "      code: 4\n"
        "      min: 1.0\n"
        "      max: 1.5\n"
        "      marginal: Gaussian\n"
        "  deeper:\n"
        "    group:\n"
        "      - block: VCKMIN\n"
        "        code: '1'\n"
        "        min_val: '0.5'\n"
        "        min: 9\n"
        "        max_val: 2\n"
        "        distribution: UNIFORM\n");
    ASSERT_EQ(registry.size(), 2u);
    const NuisanceSpec& mass = registry.at(kMass4);
    EXPECT_EQ(mass.bounds, (std::pair<double, double>{1.0, 1.5}));
    EXPECT_EQ(mass.marginal, MarginalType::GAUSSIAN);
    EXPECT_EQ(mass.origin, (fs::current_path() / "case.yaml").native() + ", line 3, entry nuisances/masses/0");
    const NuisanceSpec& ckm = registry.at(ParamId(BlockName("VCKMIN"), LhaID{1}));
    EXPECT_EQ(ckm.bounds, (std::pair<double, double>{0.5, 2.0}));  // min_val wins over min
    EXPECT_EQ(ckm.marginal, MarginalType::FLAT);
    // The file gives only block and code, so the identifier carries no parameter type, and lookups
    // such as the one above must be built without one too.
    EXPECT_FALSE(ckm.param_id.parameter_type().has_value());
}

TEST(NuisanceReader, CodesAndDistributionNamesConvert) {
    struct Case {
        std::string code;
        LhaID expected;
    };
    // Each code is pasted into the JSON as it stands, so the first is a number and the others are
    // texts. Quotes inside the text are stripped, "1_2" becomes the two-part code {1, 2}, and
    // "1.5" yields the single part 1.
    for (const Case& c : std::vector<Case>{{"5", LhaID{5}}, {"\"5\"", LhaID{5}}, {"\"'5'\"", LhaID{5}},
                                           {"\"1_2\"", LhaID{1, 2}}, {"\"1.5\"", LhaID{1}}}) {
        const auto registry = read_json(R"({"nuisances": [{"block": "B", "code": )" + c.code +
                                        R"(, "min": 0, "max": 1, "distribution": "flat"}]})");
        ASSERT_EQ(registry.size(), 1u) << c.code;
        EXPECT_EQ(registry.begin()->first, ParamId(BlockName("B"), c.expected)) << c.code;
    }
    // Names of the distributions, as the normalisation of the file format maps them.
    const std::vector<std::pair<std::string, MarginalType>> names = {
        {"Gaussian", MarginalType::GAUSSIAN},     {"half gaussian", MarginalType::HALF_GAUSSIAN},
        {"Split-Gaussian", MarginalType::HALF_GAUSSIAN}, {"HalfGaussian", MarginalType::HALF_GAUSSIAN},
        {"UNIFORM", MarginalType::FLAT},          {"'flat'", MarginalType::FLAT},
        {"Likelihood", MarginalType::LIKELIHOOD},
    };
    // Case, surrounding quotes and the separator (space, hyphen or none) do not matter, and
    // "split" and "half" name the same type.
    for (const auto& [name, type] : names) EXPECT_EQ(NuisanceReader::parse_marginal_type(name), type) << name;
    // A malformed code raises std::invalid_argument, unlike the std::runtime_error of the other
    // bad fields.
    expect_error_prefix<std::invalid_argument>(
        [] { read_json(R"({"nuisances": [{"block": "B", "code": "x1", "min": 0, "max": 1, "distribution": "flat"}]})"); },
        "Invalid LhaID 'x1'");
}

TEST(NuisanceReader, BadEntriesFailTheWholeLoadWithTheirMessage) {
    struct Case {
        std::string entry;
        std::string message;
    };
    // Block and code stay valid in all the cases, so the varying tail alone causes the failure.
    const std::string base = R"("block": "B", "code": 1, )";
    // Messages use the long field name even when the entry used the short one: "max": "2 GeV" is
    // reported as max_val. A boolean is not taken as 0 or 1. The distribution is lower-cased
    // before lookup, so "Poisson" is reported as 'poisson'; the number 1 is read as the text '1'
    // and is merely unknown, while a list cannot be read as text.
    for (const Case& c : std::vector<Case>{
             {R"("min": 0, "max": 1)", "NuisanceReader: missing required field among {distribution, marginal}"},
             {R"("max": 1, "distribution": "flat")", "NuisanceReader: missing required field among {min_val, min}"},
             {R"("min": 0, "max": "2 GeV", "distribution": "flat")", "NuisanceReader: field 'max_val' must be numeric"},
             {R"("min": 0, "max_val": "", "distribution": "flat")", "NuisanceReader: field 'max_val' must be numeric"},
             {R"("min": true, "max": 1, "distribution": "flat")", "NuisanceReader: field 'min_val' must be numeric"},
             {R"("min": 3, "max": 1, "distribution": "flat")",
              "NuisanceReader: invalid bounds for parameter (min_val=3 > max_val=1)"},
             {R"("min": 0, "max": 1, "distribution": "Poisson")", "NuisanceReader: unknown distribution 'poisson'"},
             {R"("min": 0, "max": 1, "distribution": 1)", "NuisanceReader: unknown distribution '1'"},
             {R"("min": 0, "max": 1, "distribution": [1])", "NuisanceReader: field 'distribution' must be string-like"},
         }) {
        expect_error<std::runtime_error>([&] { read_json(R"({"nuisances": [{)" + base + c.entry + "}]}"); },
                                         c.message + " (" + (fs::current_path() / "case.json").native() +
                                             ", line 1, entry nuisances/0)");
    }
    // Bounds as texts, equal bounds and infinite ones are accepted.
    const auto registry = read_json(R"({"nuisances": [{)" + base +
                                    R"("min": "0.5", "max": "0.5", "distribution": "flat"}, {"block": "C", "code": 1, "min": "-inf", "max": 2, "distribution": "flat"}]})");
    // Only a minimum above the maximum is refused, so 0.5 to 0.5 passes as a range of zero width.
    EXPECT_EQ(registry.at(ParamId(BlockName("B"), LhaID{1})).bounds, (std::pair<double, double>{0.5, 0.5}));
    EXPECT_EQ(registry.at(ParamId(BlockName("C"), LhaID{1})).bounds.first, -std::numeric_limits<double>::infinity());
    // An infinite bound must be written as such: 1e999 exceeds the largest double, about 1.8e308,
    // and is refused instead of turning into infinity.
    expect_error<std::runtime_error>(
        [&] { read_json(R"({"nuisances": [{)" + base + R"("min": "1e999", "max": 1, "distribution": "flat"}]})"); },
        "NuisanceReader: field 'min_val' holds '1e999', beyond the range of a double (" +
            (fs::current_path() / "case.json").native() + ", line 1, entry nuisances/0)");
}

TEST(NuisanceReader, UserEntriesReplaceDefaultsAndLaterEntriesWin) {
    // Code 5 occurs twice in this one file, with maxima 5 and 6; the later entry must win, giving
    // (4, 6).
    const fs::path defaults = write("defaults.json", R"({"nuisances": [
        {"block": "MASS", "code": 4, "min": 1, "max": 2, "distribution": "gaussian"},
        {"block": "MASS", "code": 5, "min": 4, "max": 5, "distribution": "gaussian"},
        {"block": "MASS", "code": 5, "min": 4, "max": 6, "distribution": "flat"}]})");
    const fs::path user = write("user.yaml",
                                "nuisances:\n  - block: MASS\n    code: 4\n    min: 0\n    max: 3\n    distribution: flat\n");
    const NuisanceReader reader(std::make_shared<FixedPaths>(defaults, user));
    // Four entries in two files reduce to two keys. The user's entry for code 4 replaces the
    // default's (1, 2) by (0, 3) instead of being combined with it.
    const NuisanceRegistry merged = reader.load();
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged.at(kMass4).bounds, (std::pair<double, double>{0.0, 3.0}));
    EXPECT_EQ(merged.at(ParamId(BlockName("MASS"), LhaID{5})).bounds, (std::pair<double, double>{4.0, 6.0}));
    // An explicit empty path means no user file: the result is empty even though the provider
    // names user.yaml, so there is no fallback to it. A path that is given but does not exist is
    // an error.
    EXPECT_TRUE(reader.load_user("").empty());
    const fs::path missing = fs::current_path() / "missing.yaml";
    expect_error<std::runtime_error>([&] { reader.load_user(missing); },
                                     "NuisanceReader: user file not found: " + missing.native());
    // The default file is mandatory, so an empty path fails here where load_user accepts one.
    expect_error<std::runtime_error>([] { NuisanceReader(std::make_shared<FixedPaths>("", "")).load_default(); },
                                     "NuisanceReader: default path is empty");
    expect_error<std::runtime_error>(
        [&] { NuisanceReader(std::make_shared<FixedPaths>(missing, "")).load_default(); },
        "NuisanceReader: default file not found: " + missing.native());
    expect_error<std::invalid_argument>([] { NuisanceReader(nullptr); }, "NuisanceReader: paths_provider is null");
    expect_error<std::invalid_argument>([] { RuntimeNuisancePathsAdapter(nullptr); },
                                        "RuntimeNuisancePathsAdapter requires a non-null path provider");
}

// The shipped files: 73 default entries (13 for the Standard-Model inputs
// and scales, 40 flat power corrections of B -> K* l l and 20 of
// Bs -> phi l l), the two scale variations repeated by the user file, all
// within their bounds' rule.
TEST(NuisanceReader, ShippedFilesReadCompletely) {
    // These are the real assets, so the counts below have to follow any entry added to or removed
    // from them.
    const fs::path root(TOLVARIN_ASSETS_ROOT);
    const NuisanceReader reader(std::make_shared<FixedPaths>(root / "default" / "nuisances.json",
                                                             root / "input_files" / "parameters" / "nuisances.yaml"));
    const NuisanceRegistry defaults = reader.load_default();
    EXPECT_EQ(defaults.size(), 73u);
    // Without an argument the path comes from the provider.
    const NuisanceRegistry user = reader.load_user();
    ASSERT_EQ(user.size(), 2u);
    for (int code : {1, 2}) {
        const NuisanceSpec& scale = user.at(ParamId(BlockName("SCALE_NUIS"), LhaID{code}));
        EXPECT_EQ(scale.marginal, MarginalType::FLAT);
        EXPECT_EQ(scale.bounds, (std::pair<double, double>{0.0, 1.0}));
    }
    int gaussians = 0;
    // Each comparison adds 0 or 1. The 11 agrees with the 13 inputs and scales less the two flat
    // scales; the 60 power corrections are flat as well.
    for (const auto& [id, spec] : reader.load()) gaussians += spec.marginal == MarginalType::GAUSSIAN;
    EXPECT_EQ(gaussians, 11);
}

}  // namespace

}  // namespace nuisance_reader_test
