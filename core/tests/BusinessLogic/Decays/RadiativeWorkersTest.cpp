// Monte Carlo-style workers on the radiative and inclusive decays: eight
// threads, each in its own parameter context, clone one facade and compute
// B -> K* gamma, B -> Xs gamma and B -> Xs mu mu with their own m_b(m_b) and
// lambda_B. B -> K* gamma moves the hadronic scale and the Wilson basis while
// it loads; a worker must do so in its own context only.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/IObsWilsonBuilder.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace radiative_workers_test {

namespace {

using namespace observable_test;

class RadiativeWorkers : public ShippedSmDatabase {};

constexpr int kWorkers = 8;
using Values = std::array<double, 3>;

TEST_F(RadiativeWorkers, EachSeesItsOwnMassAndLambdaAndLeavesTheSharedStateAlone) {
    const double m_b = value(ParameterType::SM, "SMINPUTS", {5}).real();
    const double lambda_b = value(ParameterType::DECAY, "B_Ks", {13}).real();
    const scalar_t b_scale = value(ParameterType::WILSON, "B_SCALE", {1});
    // Worker i scales m_b by 1 + 0.002 (i + 1) and lambda_B by 1 + 0.01 (i + 1): 1.002 and 1.01
    // for worker 0, 1.016 and 1.08 for worker 7. The i + 1 keeps worker 0 off the central point,
    // as the checks against `central` need.
    const auto shifted_mass = [&](int i) { return m_b * (1.0 + 0.002 * (i + 1)); };
    const auto shifted_lambda = [&](int i) { return lambda_b * (1.0 + 0.01 * (i + 1)); };
    const SymbolId<ObservableTag> kstar_gamma(std::string("BR_B__K*_gamma"));
    const SymbolId<ObservableTag> xs_gamma(std::string("BR_B__Xs_gamma"));
    const BinnedObservableId xs_mumu{SymbolId<ObservableTag>(std::string("BR_B__Xs_mu_mu")), 1.0, 6.0};

    testing::internal::CaptureStdout();
    ObservableInterface source;
    source.add_observable(kstar_gamma, QCDOrder::NNLO, false);
    source.add_observable(xs_gamma, QCDOrder::NNLO, false);
    source.add_observable(xs_mumu, QCDOrder::NNLO, false);
    const auto compute = [&](ObservableInterface& facade) {
        return Values{facade.compute_observable(kstar_gamma)[0].value, facade.compute_observable(xs_gamma)[0].value,
                      facade.compute_observable(xs_mumu).value};
    };
    const auto shift = [&](ObservableInterface& facade, int i) {
        facade.set_param("SMINPUTS", LhaID{5}, shifted_mass(i), ParameterType::SM);
        facade.set_param("B_Ks", LhaID{13}, shifted_lambda(i), ParameterType::DECAY);
    };
    // Reference values, computed one shift after the other on the source before a thread exists;
    // the workers are later held to them with exact equality.
    std::vector<Values> expected(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        shift(source, i);
        expected[i] = compute(source);
    }
    // Back to the central inputs before `central` is computed and before the workers clone the
    // source; the closing checks compare with m_b and lambda_b too.
    source.set_param("SMINPUTS", LhaID{5}, m_b, ParameterType::SM);
    source.set_param("B_Ks", LhaID{13}, lambda_b, ParameterType::DECAY);
    const Values central = compute(source);
    // Read after a computation, since loading B -> K* gamma moves the basis: this is the state the
    // workers must leave behind.
    const WilsonBasis basis = source.get_ports().wilson_builder->get_proxy()->get_basis();

    // Sized before the threads start: worker i writes slot i alone, so no lock is needed and
    // nothing reallocates under a running thread.
    std::vector<Values> results(kWorkers);
    std::vector<std::string> failures(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            try {
                // The context must exist before it is installed, and the clone is made under it.
                // Destruction runs backwards, so the clone goes first and the context last.
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                const auto clone = source.clone_for_worker();
                shift(*clone, i);
                results[i] = compute(*clone);
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the process; its text is kept
                // for the main thread to assert on.
                failures[i] = e.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    testing::internal::GetCapturedStdout();

    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(failures[i], "");
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(results[i][k], expected[i][k]);
            EXPECT_NE(results[i][k], central[k]);
            if (i > 0) {
                EXPECT_NE(results[i][k], results[i - 1][k]);
            }
        }
    }
    EXPECT_EQ(value(ParameterType::SM, "SMINPUTS", {5}).real(), m_b);
    EXPECT_EQ(value(ParameterType::DECAY, "B_Ks", {13}).real(), lambda_b);
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}), b_scale);
    EXPECT_EQ(source.get_ports().wilson_builder->get_proxy()->get_basis(), basis);
    // Recomputing also catches a change in the source that the single values read above would not
    // show.
    EXPECT_EQ(compute(source), central);
}

}  // namespace

}  // namespace radiative_workers_test
