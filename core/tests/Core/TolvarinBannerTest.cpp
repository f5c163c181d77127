/*
 * Checks the text printed at start-up: a heading, the session, the paths in use and, when wanted,
 * a section on the MARTY backend. Most tests pass a fake path lookup, so the expected text does
 * not depend on the machine; a helper captures standard output, which is then compared with text
 * built from shared pieces. The last test uses the real database instead and resets it before and
 * after, because that one instance is shared by the process.
 */
#include "Core/adapters/TolvarinBanner.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/MemoryManager.h"
#include "support/MemoryManagerTestAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvarin_banner_test {

namespace fs = std::filesystem;

namespace {

// Answers every path as "/p/<NAME>", the assets root as "/assets/"; the
// entries of `replaced` answer their own value instead, and those of `failing`
// throw the message a database without paths provider gives.
struct FakePaths {
    std::map<APIPath, fs::path> replaced;
    std::vector<APIPath> failing;

    // The returned function keeps a pointer to this object, so the FakePaths must outlive it. In
    // banner() the argument lives until the call ends, even when it is a temporary.
    TolvarinBanner::PathQuery query() const {
        return [this](APIPath which) -> fs::path {
            // Failing entries are looked at first, so a path listed in both members throws.
            for (APIPath f : failing) {
                if (f == which) throw std::runtime_error("No IPathsProvider was provided.");
            }
            if (auto found = replaced.find(which); found != replaced.end()) return found->second;
            if (which == APIPath::ASSETS_ROOT) return "/assets/";
            return "/p/" + api_path_name(which);
        };
    }
};

std::string banner(const std::string& lha, const TolvarinConfig& config, const FakePaths& paths) {
    testing::internal::CaptureStdout();
    TolvarinBanner::print_startup(lha, config, paths.query());
    return testing::internal::GetCapturedStdout();
}

// Parentheses matter here: with braces the string would be a list of two characters, the one with
// code 92 and '=', instead of 92 equal signs.
const std::string kRuleEq(92, '=');
const std::string kRuleDash(92, '-');

// Written out by hand: two blanks, the key padded to 24 columns, " : ".
const std::string kHead = "\n" + kRuleEq + "\n" +
    "  T O L V A R I N   v1.0.3\n"
    "  High-energy flavour observables and Wilson coefficient engine\n"
    "  Authors: The pytolvarin developers, for the flavour-physics community\n" +
    kRuleDash + "\n";

// Fifteen rows carry a value: the assets root, five defaults, seven overrides and two runtime
// directories. The row count checked further down relies on these numbers.
const std::string kFiles =
    "  Assets root              : /assets/\n"
    "\n[Read-only defaults]\n"
    "  parameters               : /p/DEFAULT_PARAM_VALUES\n"
    "  observables              : /p/DEFAULT_OBS_VALUES\n"
    "  parameter correlations   : /p/DEFAULT_PARAM_CORR\n"
    "  observable correlations  : /p/DEFAULT_OBS_CORR\n"
    "  nuisances                : /p/DEFAULT_NUISANCES\n"
    "\n[Input overrides / packaged templates]\n"
    "  SM parameters            : /p/USER_SM_PARAMS\n"
    "  flavour parameters       : /p/USER_FLAVOR_PARAMS\n"
    "  decay parameters         : /p/USER_DECAY_PARAMS\n"
    "  observables              : /p/USER_OBS_VALUES\n"
    "  parameter correlations   : /p/USER_PARAM_CORR\n"
    "  observable correlations  : /p/USER_OBS_CORR\n"
    "  nuisances                : /p/USER_NUISANCES\n"
    "\n[Writable runtime directories]\n"
    "  spectrum cache           : /p/SPECTRUM_DIR\n"
    "  MARTY temp/cache         : /p/MARTY_TEMP_DIR\n";

// The closing rule and one blank line; a MARTY section, if there is one, stands before it.
const std::string kTail = kRuleEq + "\n\n";

}  // namespace

TEST(TolvarinBanner, StandardModelRunShowsARelativeLhaFileUnderTheAssetsRoot) {
    TolvarinConfig config;
    config.flags[ExternalFlag::TOL_AS_SM_MARTY] = true;  // does not open the MARTY section
    const std::string expected = kHead +
        "\n[Session]\n"
        "  Model                    : SM\n"
        "  LHA input                : /assets/input_files/sm.lha\n" +
        kFiles + kTail;
    EXPECT_EQ(banner("input_files/sm.lha", config, FakePaths{}), expected);
}

TEST(TolvarinBanner, MartyModelWithNothingSetShowsPlaceholders) {
    TolvarinConfig config;
    config.model = Model::MARTY;
    // The unset name shows as a placeholder in its own row, yet the CSV row still needs a file
    // name and falls back to SM, which gives SM_wilson.csv.
    const std::string expected = kHead +
        "\n[Session]\n"
        "  Model                    : MARTY\n"
        "  LHA input                : /data/card.slha\n" +
        kFiles +
        "\n[MARTY backend]\n"
        "  model name               : <not set>\n"
        "  model file               : <not set>\n"
        "  template dir             : /p/TEMPLATE_DIR/MARTY\n"
        "  mapping dir              : /p/PARAM_MAPPING_DIR\n"
        "  SM mapping               : /p/PARAM_MAPPING_DIR/sm.json\n"
        "  BSM mapping              : <not set>\n"
        "  Wilson CSV               : /p/MARTY_TEMP_DIR/SM_wilson.csv\n" +
        kTail;
    EXPECT_EQ(banner("/data/card.slha", config, FakePaths{}), expected);
}

TEST(TolvarinBanner, MartyFieldsOpenTheSectionForAnyModel) {
    TolvarinConfig config;
    // The model is not MARTY, so the section in this output comes from the optional MARTY fields
    // set below.
    config.model = Model::THDM;
    config.mty_model_name = "2HDM";
    config.mty_model_path = "/models/2hdm.json";
    config.mty_bsm_mapping_path = "/models/bsm.json";
    FakePaths paths;
    paths.replaced[APIPath::PARAM_MAPPING_DIR] = "";
    const std::string out = banner("/card.slha", config, paths);
    EXPECT_NE(out.find("  Model                    : THDM\n"), std::string::npos);
    const std::string section =
        "\n[MARTY backend]\n"
        "  model name               : 2HDM\n"
        "  model file               : /models/2hdm.json\n"
        "  template dir             : /p/TEMPLATE_DIR/MARTY\n"
        "  mapping dir              : \n"
        "  SM mapping               : sm.json\n"
        "  BSM mapping              : /models/bsm.json\n"
        "  Wilson CSV               : /p/MARTY_TEMP_DIR/2HDM_wilson.csv\n" +
        kTail;
    // Stops the test if the output is shorter than the section: the unsigned subtraction below
    // would wrap round to a huge position and substr would throw.
    ASSERT_GE(out.size(), section.size());
    EXPECT_EQ(out.substr(out.size() - section.size()), section);
}

TEST(TolvarinBanner, PathsThatCannotBeToldAreShownWithTheirReason) {
    TolvarinConfig config;
    // A value without a name of its own is shown by its number, as Model(7).
    config.model = static_cast<Model>(7);
    FakePaths paths;
    // A lookup that throws costs only its own row: the reason takes the place of the path, and the
    // rows after it still print.
    paths.failing = {APIPath::ASSETS_ROOT, APIPath::SPECTRUM_DIR};
    const std::string out = banner("/abs/card.slha", config, paths);
    EXPECT_NE(out.find("  Model                    : Model(7)\n"), std::string::npos);
    EXPECT_NE(out.find("  LHA input                : /abs/card.slha\n"), std::string::npos);
    EXPECT_NE(out.find("  Assets root              : <unavailable: No IPathsProvider was provided.>\n"),
              std::string::npos);
    EXPECT_NE(out.find("  spectrum cache           : <unavailable: No IPathsProvider was provided.>\n"),
              std::string::npos);

    // A thrown int carries no message, so the placeholder stands without a reason.
    const TolvarinBanner::PathQuery odd = [](APIPath) -> fs::path { throw 42; };
    EXPECT_EQ(TolvarinBanner::get_path(odd, APIPath::ASSETS_ROOT), "<unavailable>");
}

TEST(TolvarinBanner, RulesAreNinetyTwoWideAndValuesStartAtColumnTwentySeven) {
    TolvarinConfig config;
    config.model = Model::MARTY;
    std::istringstream lines(banner("card.slha", config, FakePaths{}));
    int rules = 0;
    int rows = 0;
    // Titles and blank lines count as neither; the authors' line has a colon but no blank before
    // it.
    for (std::string line; std::getline(lines, line);) {
        if (line == kRuleEq || line == kRuleDash) {
            ++rules;
        } else if (line.find(" : ") != std::string::npos) {
            ++rows;
            // Two leading blanks and the 24 columns of the key put the separator at position 26,
            // counted from zero.
            EXPECT_EQ(line.find(" : "), 26u) << line;  // the 27th character
        }
    }
    EXPECT_EQ(rules, 3);
    // Model, LHA input and assets root make the 3; the defaults, overrides, runtime directories
    // and MARTY rows follow, 24 in all.
    EXPECT_EQ(rows, 3 + 5 + 7 + 2 + 7);
}

// In the library the banner asks the parameter database, which answers only
// once the facade has given it a paths provider.
TEST(TolvarinBanner, PathsComeFromTheDatabaseOnceItHasAProvider) {
    MemoryManagerTestAccess::reset();
    MemoryManager* database = MemoryManager::GetInstance();
    EXPECT_EQ(TolvarinBanner::get_path(database, APIPath::ASSETS_ROOT),
              "<unavailable: No IPathsProvider was provided.>");
    // The LHA path is refused for another reason than the assets root: the message asks for init,
    // not for a paths provider.
    EXPECT_EQ(TolvarinBanner::get_path(database, APIPath::LHA_PATH),
              "<unavailable: Please init the memory manager before using it.>");

    // The facade object is a temporary; the provider it installs stays with the database, so the
    // pointer taken above now answers.
    TolvarinMaster().ensure_memory_manager_created();
    const fs::path assets = DefaultPathsProvider().assets_root();
    EXPECT_EQ(TolvarinBanner::get_path(database, APIPath::ASSETS_ROOT), assets.native());
    TolvarinConfig config;
    config.mty_model_name = "2HDM";
    EXPECT_EQ(TolvarinBanner::marty_wilson_csv_path(database, config),
              (DefaultPathsProvider().marty_temp_dir() / "2HDM_wilson.csv").native());

    testing::internal::CaptureStdout();
    // No lookup is passed here, so the banner asks the shared database.
    TolvarinBanner::print_startup("input_files/sm.slha", TolvarinConfig{});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  LHA input                : " + (assets / "input_files/sm.slha").native() + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  parameters               : " + (assets / "default" / "parameters.json").native() + "\n"),
              std::string::npos)
        << out;
    MemoryManagerTestAccess::reset();
}

}  // namespace tolvarin_banner_test
