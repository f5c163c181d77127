// The facade used by a callback and a second thread at once, and computed
// many times with decays at different scales sharing groups: the library's
// own ports and Wilson builder over the shipped Standard-Model defaults.
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/LambdaDecay.h"

#include "BusinessLogic/ShippedSmDatabase.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace observable_facade_use_test {

namespace {

using namespace observable_test;
using Q = QCDOrder;

// Waits, without a lock, until `flag` is set; false after a minute.
bool wait_for(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!flag.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

LambdaDecayConfig script_decay(const std::string& name, std::vector<LambdaObservableConfig> observables) {
    LambdaDecayConfig config;
    config.canonical = name;
    config.observables = std::move(observables);
    return config;
}

class ObservableFacadeUse : public ShippedSmDatabase {};

// A callback holds the computation open while another thread tries every
// kind of change; each is refused and none reaches what the computation
// walks. Run under ThreadSanitizer as well.
TEST_F(ObservableFacadeUse, AnotherThreadIsRefusedWhileACallbackComputes) {
    ObservableInterface facade;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    facade.add_lambda_decay(
        script_decay("FacadeUseWaiting", {LambdaObservableConfig::scalar("FacadeUseWaits",
                                                                         [&](LambdaDecay&, auto) {
                                                                             inside.store(true);
                                                                             wait_for(release);
                                                                             return 3.0;
                                                                         }),
                                          LambdaObservableConfig::scalar("FacadeUseOther",
                                                                         [](LambdaDecay&, auto) { return 4.0; })}),
        true);
    const auto waits = ObservableMapper::id_of("FacadeUseWaits");
    const auto other = ObservableMapper::id_of("FacadeUseOther");
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"add_observable", [&] { facade.add_observable(Observables::R_MU23, Q::LO, false); }},
        {"remove_observable", [&] { facade.remove_observable(other); }},
        {"add_observables", [&] { facade.add_observables({{Observables::BR_BS_MUMU, Q::LO}}, false); }},
        {"add_observable_parameter",
         [&] { facade.add_observable_parameter(other, ParamId(ParameterType::SM, BlockName("MASS"), LhaID{13})); }},
        {"add_lambda_decay", [&] {
             facade.add_lambda_decay(script_decay("FacadeUseLate", {LambdaObservableConfig::scalar(
                                                                       "FacadeUseLateValue",
                                                                       [](LambdaDecay&, auto) { return 5.0; })}),
                                     true);
         }},
        {"compute_all", [&] { facade.compute_all(); }},
        {"compute_observable", [&] { facade.compute_observable(other); }},
        {"set_all_decay_threads", [&] { facade.set_all_decay_threads(2); }},
    };
    for (int round = 0; round < 3; ++round) {
        inside = false;
        release = false;
        std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>> results;
        std::thread worker([&] { results = facade.compute_all(); });
        ASSERT_TRUE(wait_for(inside));
        for (const auto& [name, change] : changes) {
            try {
                change();
                ADD_FAILURE() << name << " was accepted while the facade computed";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("the facade is computing"), std::string::npos) << e.what();
            }
        }
        release = true;
        worker.join();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results.at(waits).at(0).value, 3.0);
        EXPECT_EQ(results.at(other).at(0).value, 4.0);
    }
    EXPECT_EQ(facade.get_current_observables().size(), 2u);
    facade.remove_observable(waits);
    EXPECT_EQ(facade.compute_all().at(other).at(0).value, 4.0);
}

// Every WILSON block the database holds now.
std::vector<std::weak_ptr<Block>> wilson_blocks() {
    std::vector<std::weak_ptr<Block>> blocks;
    const std::shared_ptr<BlockAccessor>& accessor = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
    for (const BlockName& name : accessor->get_block_names()) blocks.push_back(accessor->at(name));
    return blocks;
}

// The observer slots of every block and entry of the SM and WILSON
// parameters, those of observers gone included: each keeps its observer's
// memory until it is reused or dropped.
std::size_t observer_slots() {
    std::size_t slots = 0;
    for (ParameterType type : {ParameterType::SM, ParameterType::WILSON}) {
        const std::shared_ptr<BlockAccessor>& accessor = Parameters::GetInstance(type)->get_accessor();
        for (const BlockName& name : accessor->get_block_names()) {
            const std::shared_ptr<Block>& block = accessor->at(name);
            slots += block->getObservers().size();
            for (const auto& [id, entry] : block->raw_items()) {
                if (entry) slots += entry->getObservers().size();
            }
        }
    }
    return slots;
}

// B -> mu mu at the database's scales and at NNLO beside a script's decay on
// the B group at its own default scales (81 and 4.8 GeV) and order LO: every
// pass builds the shared group again twice. What a rebuild replaced must go
// whole, or memory grows with every pass.
TEST_F(ObservableFacadeUse, ARebuildLeavesNothingOfThePreviousBuildBehind) {
    ObservableInterface facade;
    facade.add_observable(Observables::BR_BS_MUMU, Q::NNLO, false);
    LambdaDecayConfig config = script_decay(
        "FacadeUseDefaultScales", {LambdaObservableConfig::scalar("FacadeUseC7", [](LambdaDecay& decay, auto) {
            return decay.W().getFR(WGroup::B, WCoef::C7, Q::LO, ContributionType::SM).real();
        })});
    config.wilson_groups = {GroupMapper::to_id(WGroup::B)};
    facade.add_lambda_decay(config, true);
    const auto values = [&facade] {
        std::vector<double> listed;
        for (const auto& [id, computed] : facade.compute_all()) listed.push_back(computed.at(0).value);
        return listed;
    };
    const std::vector<double> first = values();
    EXPECT_EQ(values(), first);

    const std::vector<std::weak_ptr<Block>> before = wilson_blocks();
    const std::size_t slots = observer_slots();
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_EQ(values(), first);
    }
    EXPECT_LE(observer_slots(), slots);
    std::size_t replaced_but_alive = 0;
    const std::shared_ptr<BlockAccessor>& accessor = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
    for (const std::weak_ptr<Block>& held : before) {
        const std::shared_ptr<Block> block = held.lock();
        if (!block) continue;
        const std::shared_ptr<Block>* stored = accessor->find(block->get_name());
        if (stored == nullptr || *stored != block) ++replaced_but_alive;
    }
    EXPECT_EQ(replaced_but_alive, 0u);
}

}  // namespace

}  // namespace observable_facade_use_test
