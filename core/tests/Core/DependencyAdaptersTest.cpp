/*
 * Registers computed blocks and parameters through the adapter and reads them back through the
 * block provider or the Parameters instances. The fixture fills the SM and FLAVOR sources, and a
 * formula registered on them writes its result into the instance chosen by the caller. Registering
 * a block runs nothing: the formula is evaluated for a read and again after a source changes. A
 * registration that lacks a source throws and leaves no block behind.
 */
#include "Core/adapters/CompositeParamAdapter.h"

#include "Core/ParametersTestDoubles.h"
#include "Core/adapters/BlockProvider.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ParamSrc.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace dependency_adapters_test {

namespace {

using PT = ParameterType;

// SM input as the fixture gives it (SMINPUTS with mb(mb) = 4.18 GeV and
// M_t = 172.57 GeV); FLAVOR input: FMASS with the B_s mass 5.36693 GeV
// (PDG 2024).
class DependencyAdapterTest : public ParametersFixture {
protected:
    // The base set-up runs first because the input added after it goes into the fixture's
    // database.
    void SetUp() override {
        ParametersFixture::SetUp();
        add_standard_model_input();
        database->add(input_block(FMASS, {{531, 5.36693}}));
    }

    // One entry: the bottom mass over the B_s mass, counting its evaluations.
    IDependency::BlockFormula ratio(const char* block) {
        // The formula keeps the raw pointer block and the fixture itself, so both must outlive it;
        // the tests pass string literals.
        return [this, block](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            // Counting evaluations lets a test tell a stored result from a recomputed one, which
            // the value alone cannot show.
            ++evaluations;
            const scalar_t r = src.get_val("SMINPUTS", 5) / src.get_val("FMASS", 531);
            // The formula runs again on each recomputation, when entry 1 already exists, so it
            // must be able to overwrite as well as create.
            self->store_or_assign(1, std::make_shared<Parameter>(ParamId(PT::WILSON, block, 1), r, 0.0, 0.0));
        };
    }

    const IDependency::BlockSources sources{{PT::SM, {"SMINPUTS"}}, {PT::FLAVOR, {"FMASS"}}};
    CompositeParamAdapter adapter;
    BlockProvider blocks;
    int evaluations = 0;
};

// The block goes to the instance of the type argument under its canonical
// name alone, whatever the types of its sources.
TEST_F(DependencyAdapterTest, BlockIsRegisteredInTheGivenTypeUnderItsCanonicalName) {
    // The target WILSON is the type of neither source, so a block placed by its sources' types
    // would show up in SM or FLAVOR.
    adapter.add_block_dependency(BlockName{"YU", "UCOUPL"}, sources, PT::WILSON, ratio("YU"));
    EXPECT_TRUE(blocks.exists("YU", PT::WILSON));
    EXPECT_FALSE(blocks.exists("UCOUPL", PT::WILSON));
    EXPECT_FALSE(blocks.exists("YU", PT::SM));
    EXPECT_FALSE(blocks.exists("YU", PT::FLAVOR));
    EXPECT_TRUE(Parameters::GetInstance(PT::WILSON)->is_dependent_block(BlockName("YU")));
    // Without a canonical name the smallest alias is the one passed on.
    const BlockName unnamed(std::unordered_set<std::string>{"ZETA", "ALPHA_R"});
    // An unordered set has no dependable order; taking the smallest name, ALPHA_R before ZETA,
    // makes the choice repeatable.
    adapter.add_block_dependency(unnamed, sources, PT::WILSON, ratio("ALPHA_R"));
    EXPECT_TRUE(blocks.exists("ALPHA_R", PT::WILSON));
    EXPECT_FALSE(blocks.exists("ZETA", PT::WILSON));
}

TEST_F(DependencyAdapterTest, BlockFollowsItsSourcesAndRecomputesOnRequest) {
    adapter.add_block_dependency(BlockName("RATIO"), sources, PT::WILSON, ratio("RATIO"));
    EXPECT_EQ(evaluations, 0);
    EXPECT_NEAR(blocks.get_block(PT::WILSON, "RATIO").at(1).real(), 4.18 / 5.36693, 1e-15);
    // The ratio goes from 4.18 / 5.36693, about 0.7788, to 4.0 / 5.36693, about 0.7453, without
    // the block being registered again.
    Parameters::GetInstance(PT::SM)->setBlockValue(SMINPUTS, 5, 4.0);
    EXPECT_NEAR(blocks.get_block(PT::WILSON, "RATIO").at(1).real(), 4.0 / 5.36693, 1e-15);
    // The count so far is not fixed by the test; only its growth from here on is checked.
    const int after_change = evaluations;
    blocks.get_block(PT::WILSON, "RATIO");
    EXPECT_EQ(evaluations, after_change);
    // No source has changed, so the extra evaluation comes from this request alone. The count is
    // compared after a read, which leaves open whether the request or the read does the work.
    adapter.update_dependency(BlockName("RATIO"), PT::WILSON);
    blocks.get_block(PT::WILSON, "RATIO");
    EXPECT_EQ(evaluations, after_change + 1);
}

TEST_F(DependencyAdapterTest, RemovingDropsTheBlockAndAnAbsentNameIsIgnored) {
    adapter.add_block_dependency(BlockName("RATIO"), sources, PT::WILSON, ratio("RATIO"));
    adapter.remove_dependency(BlockName("RATIO"), PT::WILSON);
    EXPECT_FALSE(blocks.exists("RATIO", PT::WILSON));
    // The name was registered once and is already gone, while NEVER was at no time registered;
    // both removals must be harmless.
    EXPECT_NO_THROW(adapter.remove_dependency(BlockName("RATIO"), PT::WILSON));
    EXPECT_NO_THROW(adapter.remove_dependency(BlockName("NEVER"), PT::SM));
}

TEST_F(DependencyAdapterTest, ParameterFollowsItsSourceInTheTypeOfItsId) {
    const ParamId source(PT::SM, SMINPUTS, 6);
    const IDependency::ParameterFormula half = [source](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
        self->set_expected(src.get_val(source) / 2.0);
    };
    // Entry 1 through the port (its arguments copied), entry 2 with sources
    // and formula handed over.
    const std::unordered_set<ParamId> kept_sources{source};
    IDependency& port = adapter;
    port.add_param_dependency(ParamId(PT::FLAVOR, BlockName("FTOP"), 1), kept_sources, half);
    // The temporaries can be taken over by the adapter, while half itself stays usable because a
    // copy of it is passed.
    adapter.add_param_dependency(ParamId(PT::FLAVOR, BlockName("FTOP"), 2), std::unordered_set<ParamId>{source},
                                 IDependency::ParameterFormula(half));
    for (const long entry : {1L, 2L}) {
        const auto value = [entry] { return (*Parameters::GetInstance(PT::FLAVOR))(BlockName("FTOP"), entry); };
        // The pass for entry 1 leaves the source at 173.0, so it is set back first; otherwise
        // entry 2 would read 86.5 where 86.285 is expected.
        Parameters::GetInstance(PT::SM)->setBlockValue(SMINPUTS, 6, 172.57);
        EXPECT_EQ(value(), scalar_t(172.57 / 2.0)) << entry;
        Parameters::GetInstance(PT::SM)->setBlockValue(SMINPUTS, 6, 173.0);
        EXPECT_EQ(value(), scalar_t(86.5)) << entry;
    }
    // The source lives in SM, but the type in the parameter's own id decides where its block is
    // created.
    EXPECT_FALSE(blocks.exists("FTOP", PT::SM));
}

// Errors of the registration reach the caller unchanged, and nothing is created.
TEST_F(DependencyAdapterTest, RegistrationErrorsPassThrough) {
    // SMINPUTS is present, so one absent source among several is enough to refuse the block.
    EXPECT_THROW(adapter.add_block_dependency(BlockName("RATIO"), {{PT::SM, {"SMINPUTS"}}, {PT::FLAVOR, {"FBAG"}}},
                                              PT::WILSON, ratio("RATIO")),
                 std::invalid_argument);
    EXPECT_FALSE(blocks.exists("RATIO", PT::WILSON));
    const ParamId absent(PT::SM, SMINPUTS, 99);
    expect_error<std::invalid_argument>(
        [&] {
            adapter.add_param_dependency(ParamId(PT::FLAVOR, FMASS, 1), {absent},
                                         [](const ParamSrc&, std::shared_ptr<DependentParameter>) {});
        },
        "addDependentParameter 'FLAVOR::FMASS::1': missing sources: Param SM::SMINPUTS::99");
    // Repeats the failure through the interface with named arguments, so that both ways of
    // registering give the same message.
    const std::unordered_set<ParamId> absent_sources{absent};
    const IDependency::ParameterFormula nothing = [](const ParamSrc&, std::shared_ptr<DependentParameter>) {};
    expect_error<std::invalid_argument>(
        [&] {
            IDependency& port = adapter;
            port.add_param_dependency(ParamId(PT::FLAVOR, FMASS, 1), absent_sources, nothing);
        },
        "addDependentParameter 'FLAVOR::FMASS::1': missing sources: Param SM::SMINPUTS::99");
    // Unlike removal, an update of an absent block is an error. RATIO is absent because its
    // registration failed above.
    expect_error<std::invalid_argument>([&] { adapter.update_dependency(BlockName("RATIO"), PT::WILSON); },
                                        "Block not found RATIO");
}

} // namespace

}  // namespace dependency_adapters_test
