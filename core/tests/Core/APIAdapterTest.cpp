/*
 * Checks what the adapter answers before the database is set up, after a Standard-Model card is
 * loaded, and after a switch to another card. The adapter is a plain local object, while the
 * paths, flags and blocks it reports come from state that TolvarinMaster sets up and that outlives
 * the master object. The order of calls therefore decides the answers: paths first, then
 * everything that needs a loaded card.
 */
#include "Core/adapters/APIAdapter.h"
#include "Core/adapters/TolvarinMaster.h"
#include "FacadeTestSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace api_adapter_test {

using namespace facade_test;

namespace {

const std::string kNotReady = "Please init the memory manager before using it.";

}  // namespace

TEST_F(FacadeTest, BeforeInitOnlyThePathsProviderAnswers) {
    APIAdapter api;
    expect_error<std::invalid_argument>([&] { api.get_path(APIPath::ASSETS_ROOT); }, "No IPathsProvider was provided.");
    // Creating the manager brings in the paths provider but loads no card, so the two directories
    // below are answered while the card's own path still fails as not ready.
    TolvarinMaster().ensure_memory_manager_created();
    EXPECT_EQ(api.get_path(APIPath::ASSETS_ROOT), DefaultPathsProvider().assets_root());
    EXPECT_EQ(api.get_path(APIPath::SPECTRUM_DIR), cache_root / "Spectrum");
    expect_error<std::runtime_error>([&] { api.get_path(APIPath::LHA_PATH); }, kNotReady);
    // An unknown path is reported as such even though no card is loaded.
    expect_error<std::out_of_range>([&] { api.get_path(static_cast<APIPath>(18)); }, "Unknown path for APIAdapter.");
    expect_error<std::runtime_error>([&] { api.check_flag(ExternalFlag::IS_LHA_SPECTRUM); }, kNotReady);
    expect_error<std::runtime_error>([&] { api.get_all_blocks(); }, kNotReady);
    expect_error<std::runtime_error>([&] { api.get_type_of_block(MASS); }, kNotReady);
    expect_error<std::runtime_error>([&] { api.get_blocks_list(ParameterType::SM); }, kNotReady);
}

TEST_F(FacadeTest, BlocksAreListedPerActiveTypeAndOnceOverall) {
    stdout_of([&] { TolvarinMaster().init(kSm2022.native()); });
    APIAdapter api;

    const auto sm = api.get_blocks_list(ParameterType::SM);
    EXPECT_TRUE(sm.count(SMINPUTS));
    EXPECT_EQ(api.get_type_of_block(SMINPUTS), std::vector<ParameterType>{ParameterType::SM});
    EXPECT_EQ(api.get_type_of_block(BlockName("NO_SUCH_BLOCK")), std::vector<ParameterType>{});

    // Every block of every type is in the whole list, each name once.
    const auto all = api.get_all_blocks();
    // Counts a block once for each type that serves it, so the sum may exceed the size of the
    // overall list but not fall below it.
    std::size_t listed = 0;
    for (ParameterType type : MemoryManager::GetInstance()->active_parameter_types()) {
        for (const BlockName& name : api.get_blocks_list(type)) {
            ++listed;
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const BlockName& n) { return n == name; }))
                << name;
        }
    }
    EXPECT_LE(all.size(), listed);

    // A Standard-Model run serves no BSM type.
    for (const BlockName& name : all) {
        const auto types = api.get_type_of_block(name);
        EXPECT_EQ(std::count(types.begin(), types.end(), ParameterType::BSM), 0) << name;
    }
    // Asking for the blocks of an inactive type throws, whereas the query by block above simply
    // leaves that type out.
    expect_error<std::out_of_range>([&] { api.get_blocks_list(ParameterType::BSM); },
                                    "Parameter type undefined: BSM");

    const auto infos = api.get_block_infos(MASS, ParameterType::SM);
    EXPECT_DOUBLE_EQ(infos.at(24).real(), 80.377) << "the card's M_W (PDG 2022)";
    EXPECT_DOUBLE_EQ(infos.at(25).real(), 125.25) << "the card's M_h (PDG 2022)";
    // An unknown block is an error here, while get_type_of_block answers it with an empty list.
    expect_error<std::invalid_argument>([&] { api.get_block_infos(BlockName("NO_SUCH_BLOCK"), ParameterType::SM); },
                                        "Block not found : NO_SUCH_BLOCK");
}

TEST_F(FacadeTest, OneAdapterFollowsTheDatabaseThroughASwitch) {
    // Built before any card is loaded and kept through the switch, so an answer remembered by the
    // adapter would show up as a stale value below.
    APIAdapter api;
    TolvarinMaster master;
    TolvarinConfig config;
    config.flags[ExternalFlag::HAS_TH_OBSERVABLE_INPUT] = true;
    stdout_of([&] { master.init(kSm2022.native(), config); });
    EXPECT_TRUE(api.check_flag(ExternalFlag::HAS_TH_OBSERVABLE_INPUT));
    EXPECT_DOUBLE_EQ(api.get_block_infos(MASS, ParameterType::SM).at(24).real(), 80.377);

    // The default configuration replaces the earlier one: the flag set for the first card does not
    // carry over to the second.
    stdout_of([&] { master.switch_lha(kSm2024.native(), TolvarinConfig{}); });
    EXPECT_FALSE(api.check_flag(ExternalFlag::HAS_TH_OBSERVABLE_INPUT));
    EXPECT_DOUBLE_EQ(api.get_block_infos(MASS, ParameterType::SM).at(24).real(), 80.3692);
    EXPECT_EQ(api.get_path(APIPath::LHA_PATH), kSm2024);
}

}  // namespace api_adapter_test
