// B -> K* gamma and B -> Xs gamma through the observable facade on the
// shipped Standard-Model defaults: the radiative decay leaves the shared
// hadronic scale (and what runs with it) as it found it, loads are
// reproducible to the bit, and Monte Carlo-style workers with their own
// parameter contexts see their own inputs.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace radiative_shipped_defaults_test {

namespace {

using namespace observable_test;

class RadiativeOnShippedDefaults : public ShippedSmDatabase {};

double compute(ObservableInterface& facade, const char* name) {
    const SymbolId<ObservableTag> id(name);
    facade.add_observable(id, QCDOrder::NNLO, false);
    return facade.compute_observable(id).at(0).value;
}

const char* const kRadiative[] = {"BR_B0__K0*_gamma", "BR_B__K*_gamma", "IA_B0__K0*_gamma", "IA_B__K*_gamma"};

TEST_F(RadiativeOnShippedDefaults, KstarGammaFirstChangesNeitherTheScaleNorTheInclusiveRate) {
    ObservableInterface before;
    const double scale = value(ParameterType::WILSON, "B_SCALE", {1}).real();
    const double alpha = value(ParameterType::SM, "EW", {1, 2}).real();
    const double inclusive = compute(before, "BR_B__Xs_gamma");

    ObservableInterface facade;
    for (const char* name : kRadiative) compute(facade, name);
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}).real(), scale);
    EXPECT_EQ(value(ParameterType::SM, "EW", {1, 2}).real(), alpha);
    EXPECT_EQ(compute(facade, "BR_B__Xs_gamma"), inclusive);

    // A hadronic scale set by the user stays set.
    facade.set_param("B_SCALE", LhaID{1}, 4.5, ParameterType::WILSON);
    compute(facade, "IA_B__K*_gamma");
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}).real(), 4.5);
}

TEST_F(RadiativeOnShippedDefaults, TwoLoadsGiveTheSameBits) {
    std::vector<double> first;
    std::vector<double> second;
    for (std::vector<double>* out : {&first, &second}) {
        ObservableInterface facade;
        for (const char* name : kRadiative) out->push_back(compute(facade, name));
        out->push_back(compute(facade, "BR_B__Xs_gamma"));
        out->push_back(compute(facade, "BR_B__Xs_gamma"));
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[4], first[5]);
}

// lambda_2 enters only the non-perturbative correction N; the rate moves by
// N's change alone (N is linear in lambda_2).
TEST_F(RadiativeOnShippedDefaults, LambdaTwoMovesOnlyTheNonPerturbativePart) {
    ObservableInterface facade;
    const double at_012 = compute(facade, "BR_B__Xs_gamma");
    facade.set_param("B_Xs", LhaID{6}, 0.24, ParameterType::DECAY);
    const double at_024 = compute(facade, "BR_B__Xs_gamma");
    facade.set_param("B_Xs", LhaID{6}, 0.0, ParameterType::DECAY);
    const double at_0 = compute(facade, "BR_B__Xs_gamma");
    EXPECT_NE(at_012, at_0);
    EXPECT_NEAR(at_024 - at_012, at_012 - at_0, 1e-12 * at_012);
}

// Eight workers clone one facade, each in its own parameter context with its
// own m_b and lambda_B; each sees what the same inputs give computed alone,
// and the process-wide hadronic scale is untouched.
TEST_F(RadiativeOnShippedDefaults, WorkersWithTheirOwnContextsSeeTheirOwnValues) {
    ObservableInterface facade;
    for (const char* name : kRadiative) compute(facade, name);
    compute(facade, "BR_B__Xs_gamma");
    const double scale = value(ParameterType::WILSON, "B_SCALE", {1}).real();
    const double m_b = value(ParameterType::SM, "SMINPUTS", {5}).real();
    const double lambda_B = value(ParameterType::DECAY, "B_Ks", {13}).real();
    const char* const names[] = {"BR_B__K*_gamma", "IA_B0__K0*_gamma", "BR_B__Xs_gamma"};

    const auto work = [&](int w) {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext installed(context);
        const auto clone = facade.clone_for_worker();
        clone->set_param("SMINPUTS", LhaID{5}, m_b * (1.0 + 0.005 * (w + 1)), ParameterType::SM);
        clone->set_param("B_Ks", LhaID{13}, lambda_B * (1.0 + 0.02 * (w + 1)), ParameterType::DECAY);
        std::vector<double> out;
        for (const char* name : names) out.push_back(clone->compute_observable(SymbolId<ObservableTag>(name)).at(0).value);
        return out;
    };

    constexpr int workers = 8;
    std::vector<std::vector<double>> seen(workers);
    std::vector<std::string> failures(workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            try {
                seen[static_cast<std::size_t>(w)] = work(w);
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(w)] = e.what();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int w = 0; w < workers; ++w) {
        ASSERT_EQ(failures[static_cast<std::size_t>(w)], "") << w;
        EXPECT_EQ(seen[static_cast<std::size_t>(w)], work(w)) << w;
        if (w > 0) {
            EXPECT_NE(seen[static_cast<std::size_t>(w)], seen[static_cast<std::size_t>(w - 1)]) << w;
        }
    }
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}).real(), scale);
}

}  // namespace

}  // namespace radiative_shipped_defaults_test
