// MARTY mode through the whole library: the shipped Standard-Model card with
// the test model's entries, group B at LO, every coefficient computed by
// programs generated, compiled and run against the test installation.

#include "BuildInfo.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/FacadeTestSupport.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/TolvarinConfig.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "PhysicalModel/adapters/WilsonInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace marty_mode_test {

namespace fs = std::filesystem;
using facade_test::stdout_of;

const std::vector<WCoef> kTwinCoefficients{WCoef::C1, WCoef::C2, WCoef::C3, WCoef::C4, WCoef::C5,
                                           WCoef::C6, WCoef::C7, WCoef::C8, WCoef::C10};

class MartyMode : public facade_test::FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        // Blanks and a quote in every path the bridge puts on a command line.
        root = fs::current_path() / "marty mode" / "it's here";
        cache_root = root / "cache root";
        environment.set("TOLVARIN_CACHE_ROOT", cache_root.c_str());
        const fs::path data = fs::path(TOLVARIN_TEST_DATA_DIR) / "marty";
        fs::create_directories(root / "model files");
        fs::copy_file(data / "thdm_model.h", root / "model files" / "thdm model.h", fs::copy_options::overwrite_existing);
        fs::copy_file(data / "input_files" / "marty_mapping" / "thdm.json", root / "model files" / "thdm.json",
                      fs::copy_options::overwrite_existing);
        card = root / "sm with thdm.slha";
        marty_test_support::write_text(
            card, marty_test_support::read_text(fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "sm.slha") +
                      "BLOCK MINPAR\n    3   10.0\n   24   2\nBLOCK YUKAWA\n    5   0.5\n    6   0.7\n   13   0.25\n");
    }
    void TearDown() override {
        MartyRuntimeConfig::external_install_path().reset();
        FacadeTest::TearDown();
    }

    void init(Model model) {
        MemoryManagerTestAccess::reset();
        TolvarinConfig config;
        config.model = model;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        if (model == Model::MARTY) {
            config.mty_model_name = "THDM";
            config.mty_model_path = root / "model files" / "thdm model.h";
            config.mty_bsm_mapping_path = root / "model files" / "thdm.json";
        }
        const std::string out = stdout_of([&] {
            TolvarinMaster master;
            if (model == Model::MARTY) {
                master.pre_init_set_marty_path(tolvarin_marty_standin_prefix());
                // The test model's couplings.
                master.pre_init_add_block(BlockName("YUKAWA"));
            }
            master.init(card.native(), config);
        });
        if (getenv("DBG")) std::cerr << out;
    }

    static std::map<WCoef, scalar_t> group_b(WilsonInterface& wilson) {
        WilsonBuildConfig request;
        request.groups = {GroupMapper::to_id(WGroup::B)};
        request.order = QCDOrder::LO;
        request.matching_scale = 160.0;
        request.hadronic_scale = 4.8;
        stdout_of([&] { wilson.build(request); });
        std::map<WCoef, scalar_t> values;
        for (WCoef c : kTwinCoefficients) {
            values[c] = wilson.getMatchingCoefficient(WGroup::B, c, QCDOrder::LO, ContributionType::SM);
        }
        return values;
    }

    static void set_sm(const char* block, const LhaID& id, double value) {
        Parameters::GetInstance(ParameterType::SM)->setBlockValue(BlockName(block), id, scalar_t(value));
    }
    static double sm(const char* block, const LhaID& id) {
        return (*Parameters::GetInstance(ParameterType::SM))(BlockName(block), id).real();
    }

    fs::path root;
    fs::path card;
};

void expect_same(const std::map<WCoef, scalar_t>& marty, const std::map<WCoef, scalar_t>& builtin) {
    for (WCoef c : kTwinCoefficients) {
        SCOPED_TRACE(wcoef_mapping().at(c));
        const scalar_t expected = builtin.at(c);
        EXPECT_NEAR(marty.at(c).real(), expected.real(), 1e-12 * std::max(1.0, std::abs(expected.real())));
        EXPECT_NEAR(marty.at(c).imag(), expected.imag(), 1e-12);
    }
}

// The twin's values are the built-in Standard-Model values, and keep being
// so after the inputs they read change.
TEST_F(MartyMode, StandardModelTwinOfGroupBEqualsTheBuiltInValues) {
    init(Model::SM);
    WilsonInterface builtin_wilson;
    const auto builtin = group_b(builtin_wilson);
    const double m_t = sm("MASS_EW_SCALE", LhaID{6});

    init(Model::MARTY);
    WilsonInterface marty_wilson;
    const auto marty = group_b(marty_wilson);
    expect_same(marty, builtin);

    // Afterwards the cache holds its layout and nothing of the runs.
    const fs::path temp = cache_root / "MartyTemp";
    EXPECT_TRUE(fs::is_directory(temp / "libs"));
    EXPECT_TRUE(fs::is_empty(temp / "runs"));
    for (const auto& entry : fs::recursive_directory_iterator(cache_root)) {
        EXPECT_EQ(entry.path().filename().native().find(".tmp."), std::string::npos) << entry.path();
    }

    for (auto change : {std::pair<const char*, LhaID>{"MASS_EW_SCALE", LhaID{6}}, {"SMINPUTS", LhaID{7, 1}}}) {
        SCOPED_TRACE(change.first);
        init(Model::SM);
        set_sm(change.first, change.second, sm(change.first, change.second) * 1.1);
        if (std::string(change.first) == "SMINPUTS") set_sm("MASS_EW_SCALE", LhaID{6}, m_t * 1.1);
        WilsonInterface changed_builtin;
        const auto expected = group_b(changed_builtin);
        init(Model::MARTY);
        set_sm(change.first, change.second, sm(change.first, change.second) * 1.1);
        if (std::string(change.first) == "SMINPUTS") set_sm("MASS_EW_SCALE", LhaID{6}, m_t * 1.1);
        WilsonInterface changed_marty;
        expect_same(group_b(changed_marty), expected);
    }
}

}  // namespace marty_mode_test
