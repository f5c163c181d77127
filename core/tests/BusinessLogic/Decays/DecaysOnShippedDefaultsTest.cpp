// The ten decays through the observable facade on the shipped Standard-Model
// defaults: mixing, which moves the hadronic scale while it reads its
// coefficients, leaves every other decay as it found it, and Monte Carlo
// workers, each in its own parameter context, compute their own values.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace decays_on_shipped_defaults_test {

namespace {

using namespace observable_test;
using O = Observables;
using Results = std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>>;

class DecaysOnShippedDefaults : public ShippedSmDatabase {};

double one(const std::vector<ObservableValue>& values) { return values.at(0).value; }

// One or more observables of each of the ten decays, each at its decay's
// highest order but B -> l l, whose primed and scalar groups are built at LO
// only.
void select_all_ten(ObservableInterface& facade) {
    facade.add_observable(O::BR_BS_MUMU_UNTAG, QCDOrder::LO, false);
    facade.add_observable(O::BR_BD_MUMU, QCDOrder::LO, false);
    for (O o : {O::BR_BU_TAU_NU, O::R_TAU_NU, O::R_D, O::BR_B0__D_TAU_NU, O::R_DSTAR, O::P_D_B0__DSTAR_TAU_NU,
                O::DELTA_M_BS, O::PHI_S, O::ABS_EPSILON_K, O::BR_KS__MU_MU, O::BR_K__PI_NU_NU, O::BR_KL__PI0_NU_NU,
                O::BR_K__MU_NU__BR_PI__MU_NU, O::BR_D__MU_NU, O::BR_DS__TAU_NU}) {
        facade.add_observable(o, QCDOrder::NNLO, false);
    }
}

// Worker i, in a parameter context of its own, clones `source`, moves its
// clone's inputs with shift(clone, i) and computes every observable; what a
// worker throws is kept as its message.
std::pair<std::vector<Results>, std::vector<std::string>> compute_in_workers(
    ObservableInterface& source, int count, const std::function<void(ObservableInterface&, int)>& shift) {
    std::vector<Results> results(static_cast<std::size_t>(count));
    std::vector<std::string> failures(static_cast<std::size_t>(count));
    std::vector<std::thread> workers;
    for (int i = 0; i < count; ++i) {
        workers.emplace_back([&, i] {
            try {
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                const auto clone = source.clone_for_worker();
                shift(*clone, i);
                results[i] = clone->compute_all();
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    return {std::move(results), std::move(failures)};
}

TEST_F(DecaysOnShippedDefaults, MixingFirstChangesNoOtherDecay) {
    const scalar_t b_scale = value(ParameterType::WILSON, "B_SCALE", {1});
    const scalar_t alpha_b = value(ParameterType::SM, "EW", {1, 2});

    ObservableInterface plain;
    plain.add_observable(O::BR_BS_MUMU, QCDOrder::LO, false);
    const double before = one(plain.compute_observable(O::BR_BS_MUMU));

    ObservableInterface mixing_first;
    mixing_first.add_observable(O::DELTA_M_BS, QCDOrder::LO, false);
    mixing_first.add_observable(O::BR_BS_MUMU, QCDOrder::LO, false);
    testing::internal::CaptureStdout();
    const double DeltaM_s = one(mixing_first.compute_observable(O::DELTA_M_BS));
    testing::internal::GetCapturedStdout();
    EXPECT_GT(DeltaM_s, 10.0);
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}), b_scale);
    EXPECT_EQ(value(ParameterType::SM, "EW", {1, 2}), alpha_b);
    EXPECT_EQ(one(mixing_first.compute_observable(O::BR_BS_MUMU)), before);
    // And after the mixing decay was enabled again within one selection.
    const Results all = mixing_first.compute_all();
    EXPECT_EQ(one(all.at(ObservableMapper::to_id(O::BR_BS_MUMU))), before);
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}), b_scale);
}

TEST_F(DecaysOnShippedDefaults, EveryOneOfTheTenDecaysAnswersOnTheDefaults) {
    ObservableInterface facade;
    select_all_ten(facade);
    testing::internal::CaptureStdout();
    const Results all = facade.compute_all();
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 6), "C_L = ");
    ASSERT_EQ(all.size(), 17u);
    for (const auto& [id, values] : all) {
        ASSERT_EQ(values.size(), 1u) << id.name;
        EXPECT_TRUE(std::isfinite(values[0].value)) << id.name;
        EXPECT_FALSE(values[0].bin.has_value()) << id.name;
    }
    EXPECT_EQ(one(all.at(ObservableMapper::to_id(O::R_TAU_NU))), 1.0);
}

// Eight workers, each with its own parameter context, clone one facade at
// once and compute all ten decays with their own f_Bs and Wolfenstein A (so
// their own |V_cb|). Each must see exactly what a sequential computation with
// its values gives, and the process-wide database must keep its values.
TEST_F(DecaysOnShippedDefaults, WorkersComputeTheirOwnValuesFromOneFacade) {
    constexpr int kWorkers = 8;
    const double f_Bs = value(ParameterType::FLAVOR, "FCONST", {531, 1}).real();
    const double A = value(ParameterType::SM, "VCKMIN", {2}).real();
    const scalar_t b_scale = value(ParameterType::WILSON, "B_SCALE", {1});
    const auto shifted = [&](int i) { return std::make_pair(f_Bs * (1.0 + 0.01 * i), A * (1.0 - 0.005 * i)); };

    ObservableInterface source;
    select_all_ten(source);
    std::vector<Results> expected(kWorkers);
    testing::internal::CaptureStdout();
    for (int i = 0; i < kWorkers; ++i) {
        const auto [f, a] = shifted(i);
        source.set_param("FCONST", LhaID{531, 1}, f, ParameterType::FLAVOR);
        source.set_param("VCKMIN", LhaID{2}, a, ParameterType::SM);
        expected[i] = source.compute_all();
    }
    source.set_param("FCONST", LhaID{531, 1}, f_Bs, ParameterType::FLAVOR);
    source.set_param("VCKMIN", LhaID{2}, A, ParameterType::SM);
    const Results central = source.compute_all();

    const auto [results, failures] = compute_in_workers(source, kWorkers, [&](ObservableInterface& clone, int i) {
        const auto [f, a] = shifted(i);
        clone.set_param("FCONST", LhaID{531, 1}, f, ParameterType::FLAVOR);
        clone.set_param("VCKMIN", LhaID{2}, a, ParameterType::SM);
    });
    testing::internal::GetCapturedStdout();

    const auto id = [](O o) { return ObservableMapper::to_id(o); };
    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(failures[i], "");
        ASSERT_EQ(results[i].size(), expected[i].size());
        for (const auto& [observable, values] : expected[i]) {
            EXPECT_NEAR(one(results[i].at(observable)), one(values), 1e-12 * std::abs(one(values))) << observable.name;
        }
        // Their own values: f_Bs enters B_s -> mu mu squared, |V_cb| B -> D tau nu.
        if (i > 0) {
            EXPECT_NE(one(results[i].at(id(O::BR_BS_MUMU_UNTAG))), one(central.at(id(O::BR_BS_MUMU_UNTAG))));
            EXPECT_NE(one(results[i].at(id(O::BR_B0__D_TAU_NU))), one(central.at(id(O::BR_B0__D_TAU_NU))));
        }
        EXPECT_NEAR(one(results[i].at(id(O::R_D))), one(central.at(id(O::R_D))), 1e-12);
    }
    EXPECT_EQ(value(ParameterType::FLAVOR, "FCONST", {531, 1}).real(), f_Bs);
    EXPECT_EQ(value(ParameterType::SM, "VCKMIN", {2}).real(), A);
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}), b_scale);
}

// The same with the top mass, which every Wilson group's matching reads:
// each worker's groups match and run again in its own copy, and each sees
// bit for bit what a sequential computation with its top mass gives.
TEST_F(DecaysOnShippedDefaults, WorkersMovingTheirOwnTopMassSeeTheirOwnWilsonRuns) {
    constexpr int kWorkers = 8;
    const double m_t = value(ParameterType::SM, "SMINPUTS", {6}).real();
    const auto top = [&](int i) { return m_t * (1.0 + 0.002 * (i - 3)); };

    ObservableInterface source;
    select_all_ten(source);
    std::vector<Results> expected(kWorkers);
    testing::internal::CaptureStdout();
    for (int i = 0; i < kWorkers; ++i) {
        source.set_param("SMINPUTS", LhaID{6}, top(i), ParameterType::SM);
        expected[i] = source.compute_all();
    }
    source.set_param("SMINPUTS", LhaID{6}, m_t, ParameterType::SM);
    const Results central = source.compute_all();
    const auto [results, failures] = compute_in_workers(source, kWorkers, [&](ObservableInterface& clone, int i) {
        clone.set_param("SMINPUTS", LhaID{6}, top(i), ParameterType::SM);
    });
    testing::internal::GetCapturedStdout();

    const auto id = [](O o) { return ObservableMapper::to_id(o); };
    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(failures[i], "");
        ASSERT_EQ(results[i].size(), expected[i].size());
        for (const auto& [observable, values] : expected[i]) {
            EXPECT_EQ(one(results[i].at(observable)), one(values)) << observable.name;
        }
        // x_t enters C10 and the box function of mixing.
        if (i != 3) {
            for (O moved : {O::BR_BS_MUMU_UNTAG, O::DELTA_M_BS}) {
                EXPECT_NE(one(results[i].at(id(moved))), one(central.at(id(moved))));
            }
        }
    }
    EXPECT_EQ(value(ParameterType::SM, "SMINPUTS", {6}).real(), m_t);
}

}  // namespace

}  // namespace decays_on_shipped_defaults_test
