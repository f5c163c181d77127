// MARTY mode through the whole library: the shipped Standard-Model card with
// the test model's entries, group B at LO, every coefficient computed by
// programs generated, compiled and run against the test installation.

#include "BuildInfo.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/FacadeTestSupport.h"
#include "Core/adapters/MartyAdapter.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "ExternalIntegration/MartyInterface/MartyCoefficientTable.h"
#include "ExternalIntegration/MartyInterface/MartyInterface.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/TolvarinConfig.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "PhysicalModel/adapters/WilsonInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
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

    // In MARTY mode the model file is the test model's, at `model_file` when
    // one is given.
    void init(Model model, const fs::path& model_file = {}) {
        MemoryManagerTestAccess::reset();
        TolvarinConfig config;
        config.model = model;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        if (model == Model::MARTY) {
            config.mty_model_name = "THDM";
            config.mty_model_path = model_file.empty() ? root / "model files" / "thdm model.h" : model_file;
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

// The real part of `wilson` in the first line of a run's table; the run
// directory is removed afterwards, as the Wilson layer does.
double real_part_in_run_table(const fs::path& table, const std::string& wilson) {
    std::istringstream text(marty_test_support::read_text(table));
    std::string header, row;
    std::getline(text, header);
    std::getline(text, row);
    fs::remove_all(table.parent_path());
    const auto names = marty_coefficient_table::splitLine(header);
    const auto values = marty_coefficient_table::splitLine(row);
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == wilson + "_real") return std::stod(values[i]);
    }
    throw std::runtime_error("no column " + wilson + "_real in " + table.native());
}

double evaluate_on_database(MartyInterface& bridge, const std::string& wilson) {
    const fs::path model = fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "marty_model" / "sm.h";
    return real_part_in_run_table(
        bridge.calculate_isolated(wilson, "SM", "SM", 80.379, model.native(), false, false, false), wilson);
}

// Worker threads, each in a runtime context of its own with its own m_t,
// evaluate C10 through bridges reading the library's database while another
// thread builds C7: each sees the built-in LO value at its own m_t, and the
// process-wide database keeps its own. Also the program the thread sanitizer
// runs.
TEST_F(MartyMode, WorkersOfTheirOwnContextsEvaluateWhileAnotherBuilds) {
    init(Model::SM);
    MartyRuntimeConfig::external_install_path() = fs::path(tolvarin_marty_standin_prefix());
    const double shared_m_t = sm("MASS_EW_SCALE", LhaID{6});
    {
        MartyInterface warm;
        evaluate_on_database(warm, "C10");
    }
    constexpr int kWorkers = 8;
    std::vector<double> values(kWorkers), expected(kWorkers);
    std::vector<std::string> failures(kWorkers + 1);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        try {
            MartyInterface builder;
            evaluate_on_database(builder, "C7");
        } catch (const std::exception& e) {
            failures[kWorkers] = e.what();
        }
    });
    for (int w = 0; w < kWorkers; ++w) {
        threads.emplace_back([&, w] {
            try {
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                const double m_t = 165.0 + w;
                set_sm("MASS_EW_SCALE", LhaID{6}, m_t);
                // C10 at LO from the loop functions, on this context's inputs.
                const double x = std::pow(m_t / sm("MASS", LhaID{24}), 2);
                expected[w] = (B0t(x) - C0t(x) - 0.25) / sm("SMINPUTS", LhaID{7, 1});
                MartyInterface own;
                values[w] = evaluate_on_database(own, "C10");
            } catch (const std::exception& e) {
                failures[w] = e.what();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_EQ(failures[w], "") << "worker " << w;
        EXPECT_NEAR(values[w], expected[w], 1e-12 * std::abs(expected[w])) << "worker " << w;
    }
    EXPECT_EQ(failures[kWorkers], "");
    EXPECT_EQ(sm("MASS_EW_SCALE", LhaID{6}), shared_m_t);
    EXPECT_TRUE(fs::is_empty(cache_root / "MartyTemp" / "runs"));
}

// MINPAR(24), the Yukawa type, chooses the test model's class; changed in
// the running session it gives the coefficient of the new type, whose
// tree-level C10 is the type times y_b y_mu of the card.
TEST_F(MartyMode, ChangingTheYukawaTypeInASessionRecomputesTheCoefficient) {
    init(Model::MARTY);
    WilsonInterface wilson;
    group_b(wilson);
    const auto bsm_c10 = [&wilson] {
        return wilson.getMatchingCoefficient(WGroup::B, WCoef::C10, QCDOrder::LO, ContributionType::BSM).real();
    };
    EXPECT_NEAR(bsm_c10(), 2 * 0.5 * 0.25, 1e-15);
    Parameters::GetInstance(ParameterType::BSM)->setBlockValue(BlockName("MINPAR"), LhaID{24}, scalar_t(3.0));
    EXPECT_NEAR(bsm_c10(), 3 * 0.5 * 0.25, 1e-15);
}

// A relative cache root and a relative model file, as a user may give them:
// the programs started inside the cache, and the #include of the model file
// in the generated source, still find what they name.
TEST_F(MartyMode, RelativeCacheRootAndModelFileServeAnEvaluation) {
    const fs::path cwd = fs::current_path();
    environment.set("TOLVARIN_CACHE_ROOT", "marty mode/relative cache");
    init(Model::MARTY, fs::relative(root / "model files" / "thdm model.h", cwd));
    const fs::path model_file = MartyAdapter().get_path(MartyPath::MODEL_FILE);
    EXPECT_EQ(model_file, root / "model files" / "thdm model.h");
    MartyInterface bridge;
    const fs::path table =
        bridge.calculate_isolated("C10", "THDM", "THDM", 80.379, model_file.native(), false, true, false);
    EXPECT_EQ(table.parent_path().parent_path(), cwd / "marty mode" / "relative cache" / "MartyTemp" / "runs");
    EXPECT_NEAR(real_part_in_run_table(table, "C10"), 2 * 0.5 * 0.25, 1e-15);
}

}  // namespace marty_mode_test
