/*
 * Checks that a computed parameter is traced back to the inputs it rests on. The fixture registers
 * two ratios, the second built on the first, and the provider must then name the inputs at the
 * ends of the chain and leave out the ratio in between.
 */
#include "Core/adapters/ParamSourcesProvider.h"

#include "Core/MemoryManagerFixture.h"
#include "Core/adapters/CompositeParamAdapter.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ParamSrc.h"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_set>

namespace sources_provider_test {

namespace {

using PT = ParameterType;
using Ids = std::unordered_set<ParamId>;

// FRATIO{1} = FMASS{511} / SMINPUTS{5} and FRATIO{2} = FRATIO{1} x FMASS{521},
// over the fixture's inputs: a chain across two parameter types.
class SourcesProviderTest : public MemoryManagerFixture {
protected:
    // The adapter is a local object: the dependencies it registers stay in force after it is gone,
    // and the tests read them through the separate provider.
    void add_chain() {
        CompositeParamAdapter dependencies;
        const ParamId b0(PT::FLAVOR, FMASS, 511);
        const ParamId mb(PT::SM, SMINPUTS, 5);
        dependencies.add_param_dependency(ratio(1), {b0, mb},
                                          [b0, mb](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
                                              self->set_expected(src.get_val(b0) / src.get_val(mb));
                                          });
        // Captured by value below, because the function may run after this method has returned.
        const ParamId first = ratio(1);
        dependencies.add_param_dependency(
            ratio(2), {first, bplus()}, [first](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
                self->set_expected(src.get_val(first) * src.get_val(ParamId(PT::FLAVOR, FMASS, 521)));
            });
    }

    static ParamId ratio(int entry) { return ParamId(PT::FLAVOR, BlockName("FRATIO"), entry); }
    static ParamId bplus() { return ParamId(PT::FLAVOR, FMASS, 521); }

    ParamSourcesProvider sources;
};

TEST_F(SourcesProviderTest, LeafSourcesFollowTheChainAcrossTypes) {
    init();
    add_chain();
    const Ids leaves{ParamId(PT::FLAVOR, FMASS, 511), ParamId(PT::SM, SMINPUTS, 5), bplus()};
    EXPECT_EQ(sources.get_all_leaf_sources({ratio(2)}), leaves);
    // ratio(1) is asked for and is also a source of ratio(2); asking for both adds no leaf, since
    // the result is a set.
    EXPECT_EQ(sources.get_all_leaf_sources({ratio(1), ratio(2)}), leaves);
    EXPECT_EQ(sources.get_all_leaf_sources({ratio(1)}),
              (Ids{ParamId(PT::FLAVOR, FMASS, 511), ParamId(PT::SM, SMINPUTS, 5)}));
    EXPECT_TRUE(sources.get_all_leaf_sources({}).empty());
}

} // namespace

}  // namespace sources_provider_test
