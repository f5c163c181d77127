#include "Core/domain/ParameterRuntimeContext.h"

#include "Core/MemoryManagerFixture.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ParametersFactory.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <barrier>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace parameter_runtime_context_test {

namespace {

const BlockName kFmass("FMASS");
const BlockName kSminputs("SMINPUTS");

double read(ParameterType type, const BlockName& block, const LhaID& id) {
    return Parameters::GetInstance(type)->operator()(block, id).real();
}

class ParameterRuntimeContextTest : public MemoryManagerFixture {
protected:
    void SetUp() override {
        MemoryManagerFixture::SetUp();
        init();
    }
};

TEST_F(ParameterRuntimeContextTest, WithoutAGuardTheSharedInstancesAnswer) {
    EXPECT_EQ(ParameterRuntimeContext::current(), nullptr);
    ParameterRuntimeContext context;
    EXPECT_EQ(ParameterRuntimeContext::current(), nullptr) << "building a context does not install it";
    EXPECT_EQ(Parameters::GetInstance(ParameterType::FLAVOR), ParametersFactory::GetParameters(ParameterType::FLAVOR));
}

// A worker must not write shared state: building its context creates no
// shared instance, and its own instances still see the input values.
TEST_F(ParameterRuntimeContextTest, BuildingAContextCreatesNothingShared) {
    ParameterRuntimeContext context;
    for (ParameterType type : context.parameter_types()) {
        EXPECT_EQ(ParametersFactory::FindParameters(type), nullptr) << static_cast<int>(type);
    }
    ScopedParameterRuntimeContext guard(context);
    EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.27966);
    EXPECT_EQ(ParametersFactory::FindParameters(ParameterType::FLAVOR), nullptr);
}

TEST_F(ParameterRuntimeContextTest, GuardsNest) {
    ParameterRuntimeContext outer;
    ParameterRuntimeContext inner;
    {
        ScopedParameterRuntimeContext outer_guard(outer);
        EXPECT_EQ(ParameterRuntimeContext::current(), &outer);
        const auto outer_flavor = Parameters::GetInstance(ParameterType::FLAVOR);
        {
            ScopedParameterRuntimeContext inner_guard(inner);
            EXPECT_EQ(ParameterRuntimeContext::current(), &inner);
            EXPECT_NE(Parameters::GetInstance(ParameterType::FLAVOR), outer_flavor);
        }
        EXPECT_EQ(ParameterRuntimeContext::current(), &outer);
        EXPECT_EQ(Parameters::GetInstance(ParameterType::FLAVOR), outer_flavor);
    }
    EXPECT_EQ(ParameterRuntimeContext::current(), nullptr);
}

TEST_F(ParameterRuntimeContextTest, TypesOutsideTheRunFail) {
    ParameterRuntimeContext context;
    ScopedParameterRuntimeContext guard(context);
    expect_error<std::out_of_range>([] { Parameters::GetInstance(ParameterType::BSM); },
                                    "Parameter type undefined in runtime context: BSM");
}

TEST_F(ParameterRuntimeContextTest, StartsFromTheSharedValuesAtItsConstruction) {
    Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.3, 0.0));
    ParameterRuntimeContext context;
    Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.4, 0.0));
    {
    ScopedParameterRuntimeContext guard(context);
    EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.3) << "a later shared change is not seen";
    EXPECT_TRUE(context.available_input_blocks().count(BlockName("MGUSER")));
    Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.5, 0.0));
    EXPECT_DOUBLE_EQ(MemoryManager::GetInstance()->extract_block_accessor()->getValue(kFmass, 511).real(), 5.5)
        << "the whole database as this thread sees it";
    EXPECT_DOUBLE_EQ(context.extract_blocks({BlockName("MGUSER")})->getValue(BlockName("MGUSER"), 6).real(), 6.0)
        << "input blocks no type holds come from the input cache";
    }
    EXPECT_DOUBLE_EQ(MemoryManager::GetInstance()->extract_block_accessor()->getValue(kFmass, 511).real(), 5.4);
}

// The names of the input blocks in the order the context's database walks them.
std::vector<std::string> walk_order(const ParameterRuntimeContext& context) {
    std::vector<std::string> names;
    for (const BlockName& name : context.available_input_blocks()) {
        names.push_back(name.canonical());
    }
    return names;
}

// A snapshot holds the shared values as they stood when it was taken; each
// context made from it holds a copy of its own, walked in the order of a
// context made directly at that time (the order names resolve and blocks
// are walked in by every walk over the database).
TEST_F(ParameterRuntimeContextTest, ContextsFromOneSnapshotEachHoldItsValuesInTheOrderOfADirectContext) {
    Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.3, 0.0));
    const auto snapshot = ParameterRuntimeContext::take_snapshot();
    ParameterRuntimeContext direct;
    Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.4, 0.0));
    ParameterRuntimeContext first(*snapshot);
    ParameterRuntimeContext second(*snapshot);
    {
        ScopedParameterRuntimeContext guard(first);
        EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.3) << "the value when the snapshot was taken";
        Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.6, 0.0));
        EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.6);
    }
    {
        ScopedParameterRuntimeContext guard(second);
        EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.3) << "the first context's write is its own";
    }
    ParameterRuntimeContext third(*snapshot);
    {
        ScopedParameterRuntimeContext guard(third);
        EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.3) << "nothing written reaches the snapshot";
    }
    EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.4);
    EXPECT_EQ(first.parameter_types(), direct.parameter_types());
    ASSERT_FALSE(walk_order(direct).empty());
    EXPECT_EQ(walk_order(first), walk_order(direct));
    EXPECT_EQ(walk_order(third), walk_order(direct));
}

// The workers of a statistics workflow that runs on a context of its own
// start from the workflow's values, not the shared ones: a context built, or
// a snapshot taken, where one is installed copies that one as its thread
// sees it, with the values written there since it was built.
TEST_F(ParameterRuntimeContextTest, AContextBuiltInsideAnotherCopiesThatOne) {
    const BlockName qcd("QCD");
    Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.3, 0.0));
    const double shared_lambda = read(ParameterType::SM, qcd, LhaID{1, 5});
    ParameterRuntimeContext workflow;
    std::optional<ParameterRuntimeContext> direct;
    std::shared_ptr<const ParameterRuntimeContext::Snapshot> snapshot;
    double workflow_lambda = 0.0;
    {
        ScopedParameterRuntimeContext guard(workflow);
        Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.6, 0.0));
        Parameters::GetInstance(ParameterType::SM)->setBlockValue(kSminputs, 3, scalar_t(0.1170, 0.0));
        workflow_lambda = read(ParameterType::SM, qcd, LhaID{1, 5});
        direct.emplace();
        snapshot = ParameterRuntimeContext::take_snapshot();
        Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.7, 0.0));
    }
    // Lambda_5 is fitted to alpha_s(M_Z): the workflow's smaller alpha_s gives a smaller one.
    ASSERT_LT(workflow_lambda, shared_lambda);
    ParameterRuntimeContext worker(*snapshot);
    for (ParameterRuntimeContext* copy : {&*direct, &worker}) {
        ScopedParameterRuntimeContext guard(*copy);
        EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.6) << "the workflow's value when copied";
        EXPECT_DOUBLE_EQ(read(ParameterType::SM, kSminputs, 3), 0.1170);
        EXPECT_DOUBLE_EQ(read(ParameterType::SM, qcd, LhaID{1, 5}), workflow_lambda) << "derived from the copy";
        EXPECT_EQ(copy->parameter_types(), workflow.parameter_types());
        EXPECT_EQ(walk_order(*copy), walk_order(workflow));
    }
    EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.3) << "the shared values stay";
    EXPECT_DOUBLE_EQ(read(ParameterType::SM, kSminputs, 3), 0.1180);
    EXPECT_DOUBLE_EQ(read(ParameterType::SM, qcd, LhaID{1, 5}), shared_lambda);
}

TEST_F(ParameterRuntimeContextTest, FailedCreationLeavesNoEntry) {
    ParameterRuntimeContext context;
    // With Wilson input announced but no FWCOEF block, the type cannot be built.
    MemoryManager::GetInstance()->set_flag(DatabaseFlag::HAS_WILSON_INPUT, true);
    EXPECT_ANY_THROW(context.get_parameters(ParameterType::WILSON));
    MemoryManager::GetInstance()->set_flag(DatabaseFlag::HAS_WILSON_INPUT, false);
    const auto built = context.get_parameters(ParameterType::WILSON);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(context.get_parameters(ParameterType::WILSON), built);
}

// Several workers each build a context on their own thread, from the shared
// database or all at once from one snapshot, and change their own copy while
// the driving thread idles: each sees only its own values, the derived QCD
// block (Lambda_5) follows each worker's alpha_s, and nothing shared changes.
// Also the program the thread sanitizer runs.
void expect_isolated_workers(bool from_snapshot) {
    const double shared_qcd = read(ParameterType::SM, BlockName("QCD"), LhaID{1, 5});
    constexpr int kWorkers = 4;
    const auto snapshot = from_snapshot ? ParameterRuntimeContext::take_snapshot() : nullptr;
    std::barrier built(kWorkers), all_set(kWorkers);
    std::vector<double> own_mass(kWorkers), own_alpha(kWorkers), qcd(kWorkers), qcd_default(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            // The threads start their copies together, so that one copies the
            // snapshot while others copy it or already write their own copy.
            std::optional<ParameterRuntimeContext> context;
            built.arrive_and_wait();
            if (snapshot) {
                context.emplace(*snapshot);
            } else {
                context.emplace();
            }
            ScopedParameterRuntimeContext guard(*context);
            qcd_default[w] = read(ParameterType::SM, BlockName("QCD"), LhaID{1, 5});
            const double alpha = 0.1170 + 0.001 * w;
            Parameters::GetInstance(ParameterType::FLAVOR)->setBlockValue(kFmass, 511, scalar_t(5.0 + w, 0.0));
            Parameters::GetInstance(ParameterType::SM)->setBlockValue(kSminputs, 3, scalar_t(alpha, 0.0));
            all_set.arrive_and_wait();
            own_mass[w] = read(ParameterType::FLAVOR, kFmass, 511);
            own_alpha[w] = read(ParameterType::SM, kSminputs, 3);
            qcd[w] = read(ParameterType::SM, BlockName("QCD"), LhaID{1, 5});
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_DOUBLE_EQ(own_mass[w], 5.0 + w) << "worker " << w;
        EXPECT_DOUBLE_EQ(own_alpha[w], 0.1170 + 0.001 * w) << "worker " << w;
        EXPECT_DOUBLE_EQ(qcd_default[w], shared_qcd) << "same inputs, same derived block";
        // QCD (1,5) is Lambda_5, fitted to alpha_s(M_Z): it grows with alpha_s.
        if (w > 0) {
            EXPECT_GT(qcd[w], qcd[w - 1]) << "worker " << w;
        }
    }
    EXPECT_DOUBLE_EQ(read(ParameterType::FLAVOR, kFmass, 511), 5.27966);
    EXPECT_DOUBLE_EQ(read(ParameterType::SM, kSminputs, 3), 0.1180);
    EXPECT_DOUBLE_EQ(read(ParameterType::SM, BlockName("QCD"), LhaID{1, 5}), shared_qcd);
}

TEST_F(ParameterRuntimeContextTest, WorkersAreIsolatedFromEachOtherAndFromTheSharedDatabase) {
    for (const bool from_snapshot : {false, true}) {
        SCOPED_TRACE(from_snapshot ? "contexts from one snapshot" : "contexts from the shared database");
        expect_isolated_workers(from_snapshot);
    }
}

}  // namespace

}  // namespace parameter_runtime_context_test
