/*
 * Pins down where MartyAdapter takes its answers from and how it fails when that source is absent.
 * Some paths are derived from the paths provider, while the model file, the BSM mapping file and
 * the model name come from the TolvarinConfig given to init. Both are reached through the
 * process-wide MemoryManager, so the tests take that instance from bare to wired to initialised
 * and ask at each stage. Path overrides go in through pre_init_set_paths before init.
 */
#include "Core/adapters/MartyAdapter.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/MemoryManager.h"
#include "FacadeTestSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace marty_adapter_test {

using namespace facade_test;

namespace {

const std::string kNotReady = "Please init the memory manager before using it.";
const std::string kNoProvider = "No IPathsProvider was provided.";

}  // namespace

TEST_F(FacadeTest, MartyPathsNeedAProviderAndTheConfiguredOnesAnInitialisedDatabase) {
    MemoryManager::GetInstance();  // bare: no ports yet
    MartyAdapter adapter;
    // These five are built from the provider, so its absence is reported as std::invalid_argument,
    // distinct from the std::runtime_error of an uninitialised database.
    for (MartyPath which : {MartyPath::SM_MODEL_FILE, MartyPath::TEMPLATE_DIR, MartyPath::PARAM_MAPPING_DIR,
                            MartyPath::SM_MAPPING_FILE, MartyPath::MARTY_TEMP_DIR}) {
        expect_error<std::invalid_argument>([&] { adapter.get_path(which); }, kNoProvider);
    }
    for (MartyPath which : {MartyPath::MODEL_FILE, MartyPath::BSM_MAPPING_FILE}) {
        expect_error<std::runtime_error>([&] { adapter.get_path(which); }, kNotReady);
        // The optional form does not turn an uninitialised database into nullopt; that result is
        // kept for a field the configuration leaves unset.
        expect_error<std::runtime_error>([&] { adapter.get_optional_path(which); }, kNotReady);
    }
    expect_error<std::runtime_error>([&] { adapter.check_flag(InternalFlag::MODEL_SWITCHED); }, kNotReady);
    expect_error<std::runtime_error>([&] { adapter.get_marty_model_name(); }, kNotReady);

    // Once the facade has wired the database, the packaged paths answer.
    TolvarinMaster().ensure_memory_manager_created();
    // The adapter was made before the wiring and still answers, so it has to look the provider up
    // at call time, not on construction.
    EXPECT_EQ(adapter.get_path(MartyPath::MARTY_TEMP_DIR), cache_root / "MartyTemp");
    expect_error<std::runtime_error>([&] { adapter.get_path(MartyPath::MODEL_FILE); }, kNotReady);
}

TEST_F(FacadeTest, MartyPathsFollowTheConfigurationAndTheProvider) {
    const fs::path templates = fs::current_path() / "templates";
    // A copy of the shipped assets, so that the packaged files can be added
    // and removed.
    const fs::path assets = fs::current_path() / "assets";
    fs::copy(DefaultPathsProvider().assets_root(), assets, fs::copy_options::recursive);
    fs::create_directories(templates);
    fs::create_directories(assets / "input_files" / "marty_mapping");
    TolvarinMaster master;
    stdout_of([&] {
        master.pre_init_set_paths({{APIPath::TEMPLATE_DIR, templates.native()}, {APIPath::ASSETS_ROOT, assets.native()}});
    });
    // mty_bsm_mapping_path stays unset, which the BSM mapping checks below rely on.
    TolvarinConfig config;
    config.mty_model_name = "2HDM";
    config.mty_model_path = "/models/2hdm.h";
    stdout_of([&] { master.init(kSm2024.native(), config); });

    auto adapter = std::make_shared<MartyAdapter>();
    // Nothing here creates /models/2hdm.h: the configured path is handed back as it is, and an
    // existence check in this branch would break the test.
    EXPECT_EQ(adapter->get_path(MartyPath::MODEL_FILE), "/models/2hdm.h");
    EXPECT_EQ(adapter->get_optional_path(MartyPath::MODEL_FILE), fs::path("/models/2hdm.h"));
    EXPECT_EQ(adapter->get_marty_model_name(), "2HDM");
    // MARTY is appended to an overridden template directory too, and that subdirectory need not
    // exist.
    EXPECT_EQ(adapter->get_path(MartyPath::TEMPLATE_DIR), templates / "MARTY");
    EXPECT_EQ(adapter->get_path(MartyPath::PARAM_MAPPING_DIR), assets / "input_files" / "marty_mapping");
    EXPECT_EQ(adapter->get_path(MartyPath::SM_MAPPING_FILE), assets / "input_files" / "marty_mapping" / "sm.json")
        << "given even though sm.json does not exist";
    EXPECT_EQ(adapter->get_path(MartyPath::MARTY_TEMP_DIR), cache_root / "MartyTemp");

    // The BSM mapping file is the only optional one.
    EXPECT_EQ(adapter->get_optional_path(MartyPath::BSM_MAPPING_FILE), std::nullopt);
    expect_error<std::logic_error>([&] { adapter->get_path(MartyPath::BSM_MAPPING_FILE); },
                                   "MARTY BSM mapping path is not defined in TolvarinConfig::mty_bsm_mapping_path.");
    // The value 7 must match no enumerator; adding one with that value would make this a valid
    // request.
    expect_error<std::logic_error>([&] { adapter->get_path(static_cast<MartyPath>(7)); }, "Unknown MartyPath.");

    // The packaged SM header must be a regular file.
    const fs::path header = assets / "input_files" / "marty_model" / "sm.h";
    const std::string missing = "Packaged MARTY SM model header is missing: " + header.native();
    fs::remove(header);  // the shipped one, copied with the assets
    expect_error<std::runtime_error>([&] { adapter->get_path(MartyPath::SM_MODEL_FILE); }, missing);
    // A directory named sm.h exists but is no regular file, so a plain existence test would
    // wrongly accept it. It has to be removed again before write_text can create a file of that
    // name.
    fs::create_directories(header);
    expect_error<std::runtime_error>([&] { adapter->get_path(MartyPath::SM_MODEL_FILE); }, missing);
    fs::remove(header);
    write_text(header, "// model\n");
    EXPECT_EQ(adapter->get_path(MartyPath::SM_MODEL_FILE), header);

    // The three interfaces of one object answer alike.
    std::shared_ptr<IMartyPathAdapter> port = adapter;
    std::shared_ptr<IPathProvider<MartyPath>> paths = adapter;
    EXPECT_EQ(port->get_path(MartyPath::TEMPLATE_DIR), paths->get_path(MartyPath::TEMPLATE_DIR));
}

TEST_F(FacadeTest, MissingMartyFieldsFailWithTheirOwnMessages) {
    stdout_of([&] { TolvarinMaster().init(kSm2024.native()); });
    MartyAdapter adapter;
    const std::string no_model = "MARTY model path is not defined in TolvarinConfig::mty_model_path.";
    expect_error<std::logic_error>([&] { adapter.get_path(MartyPath::MODEL_FILE); }, no_model);
    // Unlike the BSM mapping, an unset model path is an error in the optional form as well.
    expect_error<std::logic_error>([&] { adapter.get_optional_path(MartyPath::MODEL_FILE); }, no_model);
    expect_error<std::logic_error>([&] { adapter.get_marty_model_name(); },
                                   "MARTY model name is not defined in TolvarinConfig::mty_model_name.");
    EXPECT_EQ(adapter.get_path(MartyPath::TEMPLATE_DIR), DefaultPathsProvider().assets_root() / "template" / "MARTY");
}

TEST_F(FacadeTest, ModelSwitchedIsRaisedBySwitchModelOnly) {
    stdout_of([&] { TolvarinMaster().init(kSm2024.native()); });
    std::shared_ptr<IMonitor<InternalFlag>> monitor = std::make_shared<MartyAdapter>();
    EXPECT_FALSE(monitor->check_flag(InternalFlag::MODEL_SWITCHED));
    // The switch is made on the shared database, not through the adapter, which only reports it.
    MemoryManager::GetInstance()->switch_model(Model::THDM);
    EXPECT_TRUE(monitor->check_flag(InternalFlag::MODEL_SWITCHED));
    // An unknown flag throws instead of reading as false. The text is libstdc++'s wording for
    // std::map::at, so it depends on the standard library in use.
    expect_error<std::out_of_range>([&] { monitor->check_flag(static_cast<InternalFlag>(1)); }, "map::at");
}

}  // namespace marty_adapter_test
