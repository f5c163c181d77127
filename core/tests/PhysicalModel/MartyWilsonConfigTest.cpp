/*
 * Checks how a build context and a coefficient are turned into the configuration of a MARTY-backed
 * coefficient: model, file, flags, key, storage block and table path. The fixture builds contexts
 * around ports that count their questions and a path service with fixed answers, and the tests
 * compare the resulting fields. The last test leaves the factory out and refreshes the table path
 * of a bare configuration, where the environment decides the location.
 */
#include "PhysicalModel/domain/MartyWilsonConfig.h"

#include "Core/ScopedEnvironment.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/MartyWilsonFactory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace marty_wilson_config_test {

using wilson_test::FixedAnswer;

// Records every question, so a test sees which ports were asked.
template <class T>
class CountingAnswer : public FixedAnswer<T> {
public:
    using FixedAnswer<T>::FixedAnswer;
    T get() override {
        ++asked;
        return FixedAnswer<T>::get();
    }
    int asked = 0;
};

// Answers with a fixed directory and touches no disk. The prefix /proxy/marty comes from nowhere
// else, so finding it in a configuration proves that the path service was asked.
class StubPaths : public IMartyWilsonPathProxy {
public:
    std::filesystem::path marty_temp_dir() const override { return "/proxy/marty"; }
    std::filesystem::path wilson_csv_path(const std::string& model) const override {
        return marty_temp_dir() / (model + "_wilson.csv");
    }
};

class MartyConfig : public ::testing::Test {
protected:
    BuildContext context(Model model, int contribution) {
        BuildContext ctx;
        ctx.config.marty_model_name = name;
        ctx.config.marty_model_path = path;
        ctx.config.marty_sm_model_file = "/marty/SM.json";
        ctx.model = model;
        ctx.backend = 1;
        // The number also becomes the last part of the coefficient's key, so the cases give it
        // directly.
        ctx.contribution = static_cast<ContributionType>(contribution);
        ctx.group = SymbolId<WGroupTag>("SomeGroup");
        ctx.path_proxy = std::make_shared<StubPaths>();
        return ctx;
    }
    // The fixture keeps these pointers while the contexts share them, so a test can read the
    // counters after the configuration is made. Each test has a fresh fixture and starts from
    // zero.
    std::shared_ptr<CountingAnswer<std::string>> name = std::make_shared<CountingAnswer<std::string>>("MSSM");
    std::shared_ptr<CountingAnswer<std::filesystem::path>> path =
        std::make_shared<CountingAnswer<std::filesystem::path>>("/models/MSSM.json");
};

TEST_F(MartyConfig, ContributionAndModelChooseModelPathAndGenerationFlags) {
    struct Case {
        int contribution;
        Model model;
        WCoef coef;
        const char* model_name;
        const char* model_path;
        bool bsm_only, target;
    };
    // Contribution 0 selects the Standard-Model name and file even under SUSY, and only
    // contribution 2 sets target. The flag bsm_only depends on more: contribution 1 sets it for
    // SUSY but not for Model::SM, and contribution 2 sets it for C9 and CP10 but not for C8.
    const Case cases[] = {
        {0, Model::SUSY, WCoef::C7, "SM", "/marty/SM.json", false, false},
        {1, Model::SUSY, WCoef::C7, "MSSM", "/models/MSSM.json", true, false},
        {2, Model::THDM, WCoef::C8, "MSSM", "/models/MSSM.json", false, true},
        {2, Model::THDM, WCoef::CP10, "MSSM", "/models/MSSM.json", true, true},
        {2, Model::THDM, WCoef::C9, "MSSM", "/models/MSSM.json", true, true},
        {1, Model::SM, WCoef::C9, "MSSM", "/models/MSSM.json", false, false},
        {3, Model::SUSY, WCoef::C9, "MSSM", "/models/MSSM.json", false, false},
    };
    for (const Case& c : cases) {
        // All cases share one counter. Without the reset the second case would read 1 and the
        // third 2, where 1 is expected.
        name->asked = 0;
        const MartyWilsonConfig config = make_marty_wilson_config(context(c.model, c.contribution), c.coef);
        const std::string label = std::to_string(c.contribution) + "/" + wcoef_mapping().at(c.coef);
        EXPECT_EQ(config.model_name, c.model_name) << label;
        EXPECT_EQ(config.evaluation_model, c.model_name) << label;
        EXPECT_EQ(config.model_path, c.model_path) << label;
        EXPECT_FALSE(config.sm_like) << label;
        EXPECT_EQ(config.bsm_only, c.bsm_only) << label;
        EXPECT_EQ(config.target, c.target) << label;
        // Exactly one question is allowed outside the Standard-Model part, so reading the port a
        // second time fails too.
        EXPECT_EQ(name->asked, c.contribution == 0 ? 0 : 1) << label << ": the Standard-Model part asks no port";
        EXPECT_EQ(config.storage_block, "SomeGroup_EW_SCALE");
        // The model name chosen above also names the table: the first case gives
        // /proxy/marty/SM_wilson.csv, the others MSSM_wilson.csv.
        EXPECT_EQ(config.csv_path, "/proxy/marty/" + std::string(c.model_name) + "_wilson.csv");
    }
}

TEST_F(MartyConfig, KeyHoldsTheCodesOfTheCoefficientOrItsMuonVariant) {
    const auto own = wcoef_flha_mapping().at(WCoef::CPQ2_TA);
    // The key is the two codes, then 0 for leading order, then the contribution, here 1.
    EXPECT_EQ(make_marty_wilson_config(context(Model::SUSY, 1), WCoef::CPQ2_TA).lhaid,
              (LhaID{own.first, own.second, 0, 1}));
    // CQ1 has no codes of its own and is keyed with those of CQ1_MU, so both share a key for the
    // same contribution.
    const auto muon = wcoef_flha_mapping().at(WCoef::CQ1_MU);
    EXPECT_EQ(make_marty_wilson_config(context(Model::SUSY, 2), WCoef::CQ1).lhaid,
              (LhaID{muon.first, muon.second, 0, 2}));
}

// Mended: without a path service the table lies in the MARTY directory of
// the user's cache root, not in the shared temporary directory where any
// local user could plant the values read back as coefficients.
TEST(MartyConfigPath, WithoutAPathServiceTheTableLiesInTheUsersCache) {
    ScopedEnvironment environment;
    const std::filesystem::path root = std::filesystem::current_path() / "user-cache";
    environment.set("TOLVARIN_CACHE_ROOT", root.c_str());
    // No path service is set, so refresh_csv_path has to work out the directory from the
    // environment.
    MartyWilsonConfig config;
    config.model_name = "SM";
    config.refresh_csv_path();
    EXPECT_EQ(config.csv_path, (root / "MartyTemp" / "SM_wilson.csv").string());
    // Only the path is computed here, whereas MartyWilsonPathProxy makes the directory when asked
    // for it.
    EXPECT_FALSE(std::filesystem::exists(root)) << "nothing is created";

    environment.set("TOLVARIN_CACHE_ROOT", nullptr);
    // This variable is cleared too, because by convention it takes precedence over .cache under
    // HOME and the caller's environment may define it.
    environment.set("XDG_CACHE_HOME", nullptr);
    environment.set("HOME", "/home/physicist");
    config.model_name = "";
    // The path is a stored string that does not follow later changes to the environment or the
    // model name, so it must be refreshed again.
    config.refresh_csv_path();
    EXPECT_EQ(config.csv_path, "/home/physicist/.cache/pytolvarin/MartyTemp/_wilson.csv");
}

}  // namespace marty_wilson_config_test
