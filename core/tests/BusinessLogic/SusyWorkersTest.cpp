// Monte Carlo workers on a SUSY spectrum: each with its own parameter
// context and its own charged-Higgs mass.
#include "BusinessLogic/adapters/ObservableInterface.h"

#include "BusinessLogic/ShippedSmDatabase.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/adapters/LhaPrototypeLayout.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace susy_workers_test {

namespace {

using Results = std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>>;

// The shipped SPS1a spectrum (M_H+ = 408.13 GeV) read as given.
class SusyWorkers : public observable_test::ShippedSmDatabase {
protected:
    void SetUp() override {
        facade_test::FacadeTest::SetUp();
        MemoryManagerTestAccess::reset();
        TolvarinConfig config;
        config.model = Model::SUSY;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        facade_test::stdout_of([&] {
            TolvarinMaster().pre_init_add_blocks({LhaPrototypeSpec{BlockName("USQMIX"), 3, 2, -1, -1, -1, false}});
            TolvarinMaster().init((std::filesystem::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "sps1a.slha").native(),
                                  config);
        });
    }
};

// BR(Bs -> mu mu) and BR(B -> Xs gamma): the scalar and the dipole
// coefficients, both moved by the charged-Higgs mass.
struct RareDecays {
    double bs_mu_mu = 0.0;
    double xs_gamma = 0.0;
    bool operator==(const RareDecays&) const = default;
};

RareDecays rare_decays(const Results& results) {
    return {results.at(ObservableMapper::id_of("BRuntag_Bs__mu_mu")).at(0).value,
            results.at(ObservableMapper::id_of("BR_B__Xs_gamma")).at(0).value};
}

double worker_mass(int w) { return 350.0 + 40.0 * w; }

TEST_F(SusyWorkers, EachWorkerSeesItsOwnChargedHiggs) {
    ObservableInterface source;
    source.add_observable(Observables::BR_BS_MUMU_UNTAG, QCDOrder::NNLO, true);
    source.add_observable(Observables::BR_B_XS_GAMMA, QCDOrder::NNLO, true);
    const RareDecays central = rare_decays(source.compute_all());
    constexpr int kWorkers = 8;
    std::vector<RareDecays> seen(kWorkers);
    std::vector<std::string> failures(kWorkers);
    std::barrier start(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            try {
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                start.arrive_and_wait();
                const auto clone = source.clone_for_worker();
                clone->set_param("MASS", 37, worker_mass(w), ParameterType::BSM);
                seen[w] = rare_decays(clone->compute_all());
            } catch (const std::exception& e) {
                failures[w] = e.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE(w);
        ASSERT_EQ(failures[w], "");
        EXPECT_TRUE(std::isfinite(seen[w].bs_mu_mu));
        EXPECT_TRUE(std::isfinite(seen[w].xs_gamma));
        // Each mass its own value: no worker reads another's context.
        if (w > 0) {
            EXPECT_NE(seen[w].bs_mu_mu, seen[w - 1].bs_mu_mu);
            // A lighter charged Higgs adds more to C7: B -> Xs gamma falls
            // as the mass grows.
            EXPECT_LT(seen[w].xs_gamma, seen[w - 1].xs_gamma);
        }
    }
    // Alone, in its own context, a worker's mass gives what it saw among
    // the others; the shared database keeps its own mass and value.
    for (int w : {0, 7}) {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext installed(context);
        const auto clone = source.clone_for_worker();
        clone->set_param("MASS", 37, worker_mass(w), ParameterType::BSM);
        EXPECT_EQ(rare_decays(clone->compute_all()), seen[w]) << w;
    }
    EXPECT_DOUBLE_EQ(value(ParameterType::BSM, "MASS", LhaID{37}).real(), 408.131823);
    EXPECT_EQ(rare_decays(source.compute_all()), central);
}

}  // namespace

}  // namespace susy_workers_test
