#include "Core/adapters/ParameterSetter.h"
#include "Core/adapters/ParameterShifter.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "Core/infrastructure/QCDHelper.h"

#include "Core/MemoryManagerFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace running_couplings_follow_inputs_test {

namespace {

using MT = MassType;

// What the tests read after every change: the coupling in the MSbar and the
// pole scheme (4.5 GeV lies between mb(mb) and the b pole mass, so the two
// schemes count different flavours there), above the top threshold, and two
// running masses across thresholds.
std::array<double, 6> observed() {
    return {QCDHelper::alpha_s(2.0, MT::MSBAR, MT::POLE),        QCDHelper::alpha_s(4.5, MT::POLE, MT::POLE),
            QCDHelper::alpha_s(4.5, MT::MSBAR, MT::POLE),        QCDHelper::alpha_s(173.5, MT::POLE, MT::POLE),
            QCDHelper::msbar_mass(4, 91.1876, MT::POLE, MT::POLE), QCDHelper::msbar_mass(5, 10.0, MT::MSBAR, MT::MSBAR)};
}

// The same six numbers from mpmath at 40 digits: the truncated three-loop
// coupling with the tabulated coefficients, every Lambda matched exactly
// (findroot) along the thresholds of the QCD block, the masses run with the
// order-alpha^2 factor. "base" holds the fixture's inputs; each other row
// changes one of them.
struct Expected {
    const char* inputs;
    std::array<double, 6> values;
};
const Expected kBase{"base", {0.29906310183780098495, 0.21965212772027018393, 0.21919360737653246013,
                              0.10757799588578645686, 0.63634117691585484844, 3.640089587390548559}};
const Expected kAlphaS{"alpha_s(M_Z) = 0.1190",
                       {0.30617013506788721355, 0.22331089433565341709, 0.22281133335970187422,
                        0.10840503073379817216, 0.62596792412238751583, 3.6309027387416903268}};
const Expected kBottom{"mb(mb) = 4.30",
                       {0.29947934258856793855, 0.21985277737664728605, 0.21919360737653246013,
                        0.10757799588578645686, 0.63588655813015774185, 3.7639286550340942311}};
const Expected kCharm{"mc(mc) = 1.30",
                      {0.29906310183780098495, 0.2196524257652601956, 0.21919360737653246013,
                       0.10757799588578645686, 0.65522703437278545859, 3.640089587390548559}};
// The top threshold moves above 173.5 GeV, which then counts five flavours.
const Expected kTop{"M_t = 175", {0.29906310183780098495, 0.21965212772027018393, 0.21919360737653246013,
                                  0.10757012538492035286, 0.63634117691585484844, 3.640089587390548559}};

void expect_values(const Expected& expected, const std::string& when) {
    const std::array<double, 6> got = observed();
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i] / expected.values[i], 1.0, 1e-12) << when << ": " << expected.inputs << ", value " << i;
    }
}

class RunningCouplingsFollowInputs : public MemoryManagerFixture {};

// Every way an input can change reaches the next call, although the
// thresholds and Lambdas are kept between calls.
TEST_F(RunningCouplingsFollowInputs, EveryChangeIsSeenAtTheNextCall) {
    struct Case {
        const char* how;
        const Expected& after;
        std::function<void(const TemporaryAssetsRoot&)> change;
    };
    const Case cases[] = {
        {"setter", kAlphaS,
         [](const TemporaryAssetsRoot&) { ParameterSetter().mutate(ParamId(ParameterType::SM, "SMINPUTS", 3), scalar_t(0.1190)); }},
        {"shifter", kBottom,
         [](const TemporaryAssetsRoot&) { ParameterShifter().mutate(ParamId(ParameterType::SM, "SMINPUTS", 5), scalar_t(0.12)); }},
        {"setter on the charm threshold", kCharm,
         [](const TemporaryAssetsRoot&) { ParameterSetter().mutate(ParamId(ParameterType::SM, "MASS", 4), scalar_t(1.30)); }},
        {"switch_lha", kCharm,
         [](const TemporaryAssetsRoot& files) {
             files.write("cards/charm.slha", "BLOCK MASS\n    4 1.30\n");
             MemoryManager::GetInstance()->switch_lha("cards/charm.slha", {});
         }},
        {"reload_user_input", kTop,
         [](const TemporaryAssetsRoot& files) {
             files.write("input_files/parameters/sm.yaml", "SMINPUTS:\n  6:\n    central_value: 175.0\n");
             MemoryManager::GetInstance()->reload_user_input({});
         }},
    };
    for (const Case& c : cases) {
        MemoryManagerTestAccess::reset();
        assets.write("input_files/parameters/sm.yaml", kUserSm);
        init();
        expect_values(kBase, std::string("before the ") + c.how);
        c.change(assets);
        expect_values(c.after, std::string("after the ") + c.how);
    }
}

// A worker's context keeps its own inputs and its own kept values: two
// workers changing different inputs at the same time each see their own
// change, and the shared database keeps its values throughout.
TEST_F(RunningCouplingsFollowInputs, WorkerContextsKeepTheirOwn) {
    init();
    expect_values(kBase, "shared, before the workers");
    const auto worker = [](const char* entry, int index, double value, const Expected* seen) {
        return [=] {
            ParameterRuntimeContext context;
            ScopedParameterRuntimeContext guard(context);
            expect_values(kBase, "worker, before its change");
            Parameters::GetInstance(ParameterType::SM)->setBlockValue(BlockName(entry), index, value);
            for (int round = 0; round < 50; ++round) {
                expect_values(*seen, "worker, after its change");
            }
        };
    };
    std::thread first(worker("SMINPUTS", 3, 0.1190, &kAlphaS));
    std::thread second(worker("MASS", 4, 1.30, &kCharm));
    first.join();
    second.join();
    expect_values(kBase, "shared, after the workers");

    // The same thread going in and out of a context reads each side's inputs.
    ParameterRuntimeContext context;
    {
        ScopedParameterRuntimeContext guard(context);
        Parameters::GetInstance(ParameterType::SM)->setBlockValue(BlockName("SMINPUTS"), 5, 4.30);
        expect_values(kBottom, "inside the context");
    }
    expect_values(kBase, "outside the context");
    {
        ScopedParameterRuntimeContext guard(context);
        expect_values(kBottom, "inside the context again");
    }
}

// Threads without a context that read the shared, up-to-date database at
// the same time, as the driving thread's helpers may, each keep their own
// copy: nothing kept is written where another thread reads it (run under
// ThreadSanitizer too).
TEST_F(RunningCouplingsFollowInputs, ThreadsReadingTheSharedDatabaseKeepTheirOwn) {
    init();
    expect_values(kBase, "shared, before the readers");
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([] {
            for (int round = 0; round < 50; ++round) {
                expect_values(kBase, "reader");
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    ParameterSetter().mutate(ParamId(ParameterType::SM, "SMINPUTS", 3), scalar_t(0.1190));
    expect_values(kAlphaS, "shared, after the readers");
}

// Values frozen in the QCD block stay as frozen, while the thresholds read
// from the inputs follow them, as they do without anything kept.
TEST_F(RunningCouplingsFollowInputs, AFrozenQcdBlockKeepsItsLambdas) {
    init();
    const std::shared_ptr<Parameters> sm = Parameters::GetInstance(ParameterType::SM);
    expect_values(kBase, "before freezing");
    sm->freeze_block(BlockName("QCD"));
    sm->setBlockValue(BlockName("SMINPUTS"), 6, 175.0);
    // M_t = 175 moves the pole top threshold, read from SMINPUTS itself.
    expect_values(kTop, "frozen, after moving the top threshold");
    sm->setBlockValue(BlockName("SMINPUTS"), 3, 0.1190);
    EXPECT_NEAR(QCDHelper::alpha_s(91.1876, MT::POLE, MT::POLE) / 0.1180, 1.0, 1e-15) << "Lambda_5 stays frozen";
    sm->unfreeze_block(BlockName("QCD"));
    EXPECT_NEAR(QCDHelper::alpha_s(91.1876, MT::POLE, MT::POLE) / 0.1190, 1.0, 1e-15) << "and follows once thawed";
}

}  // namespace

}  // namespace running_couplings_follow_inputs_test
