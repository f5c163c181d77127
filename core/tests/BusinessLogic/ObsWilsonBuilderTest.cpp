/*
 * Runs ObsWilsonBuilder over a real WilsonBuilder and the shipped parameter database. Each
 * WilsonBuilder starts without a coefficient manager; the first request, matching patch or custom
 * group creates one, and later requests extend it. The EW_SCALE and B_SCALE entries are shared
 * state that builds write, so the tests read them back to see which scales a call used.
 */
#include "BusinessLogic/adapters/ObsWilsonBuilder.h"
#include "BusinessLogic/adapters/ObsWilsonProxy.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>

namespace obs_wilson_builder_test {

namespace {

using namespace observable_test;
using Q = QCDOrder;

const SymbolId<WGroupTag> kB = GroupMapper::to_id(WGroup::B);
const SymbolId<WGroupTag> kK = GroupMapper::to_id(WGroup::K);

// Returned as the base type because that is what `build` accepts; the port has to recover the
// WilsonBuildConfig itself.
std::shared_ptr<AbstractConfig> request(std::unordered_set<SymbolId<WGroupTag>> groups, double mu_w, double mu_b) {
    auto config = std::make_shared<WilsonBuildConfig>();
    config->groups = std::move(groups);
    config->matching_scale = mu_w;
    config->hadronic_scale = mu_b;
    config->order = Q::LO;
    return config;
}

class ObsWilsonBuilderPort : public ShippedSmDatabase {
protected:
    // A Wilson builder that has never been built.
    static std::shared_ptr<WilsonBuilder> never_built() {
        // The null manager is what marks the builder as not yet built.
        return std::make_shared<WilsonBuilder>(std::shared_ptr<CoefficientManager>());
    }
    double scale(const char* block) { return value(ParameterType::WILSON, block, 1).real(); }
};

TEST_F(ObsWilsonBuilderPort, TheFirstRequestBuildsAndLaterOnesExtend) {
    auto wilson = never_built();
    ObsWilsonBuilder port(wilson);
    port.build(request({kB}, 81.0, 4.8));
    const auto manager = wilson->get_coefficient_manager();
    ASSERT_TRUE(manager);
    // Taken before group K exists and kept across the next build.
    auto early = port.get_proxy();

    port.build(request({kK}, 81.0, 4.8));
    EXPECT_EQ(wilson->get_coefficient_manager(), manager);  // extended, not replaced
    // A reader taken before the extension reads the new group too.
    EXPECT_NO_THROW(early->getR(WGroup::K, WCoef::CK9, Q::LO, ContributionType::SM));
    // Both results are alive during the comparison, so different addresses prove that each call
    // makes a new proxy.
    EXPECT_NE(port.get_proxy(), port.get_proxy());

    // Even an empty request moves the manager's scales.
    port.build(request({}, 90.0, 5.0));
    EXPECT_EQ(scale("EW_SCALE"), 90.0);
    EXPECT_EQ(scale("B_SCALE"), 5.0);

    expect_error<std::invalid_argument>([&] { port.build(std::make_shared<AbstractConfig>()); },
                                        "ObsWilsonBuilder::build expects a WilsonBuildConfig.");
}

TEST_F(ObsWilsonBuilderPort, PatchesAndGroupsOnANeverBuiltBuilderBuildItFirst) {
    // Read before anything is built, to compare with what the preliminary build writes.
    const double mu_w = scale("EW_SCALE");
    const double mu_b = scale("B_SCALE");
    auto wilson = never_built();
    ObsWilsonBuilder port(wilson);
    WilsonMatchingPatch patch;
    patch.group = "BCoefficients";
    patch.coefficient = "C10";
    patch.order = Q::LO;
    patch.compute = [](const ParamSrc&) { return scalar_t(1.0); };
    // A patch needs a coefficient manager to attach to, so adding it triggers the build asserted
    // below.
    port.add_matching_patch(patch);
    ASSERT_TRUE(wilson->get_coefficient_manager());
    // The preliminary build writes back the scales the database holds.
    EXPECT_EQ(scale("EW_SCALE"), mu_w);
    EXPECT_EQ(scale("B_SCALE"), mu_b);

    auto other = never_built();
    ObsWilsonBuilder second(other);
    CustomWilsonGroupConfig group{SymbolId<WGroupTag>("PortGroup")};
    CustomWilsonCoefficientConfig c10{SymbolId<WCoefTag>("C10")};
    c10.set_matching(Q::LO, {}, [](const ParamSrc&) { return scalar_t(2.0); });
    group.add_coefficient(c10);
    // These differ from the database's scales, so finding 85 afterwards shows that the group's own
    // scales were applied.
    group.matching_scale = 85.0;
    group.hadronic_scale = 4.5;
    second.add_custom_group(group);
    EXPECT_EQ(scale("EW_SCALE"), 85.0);
    // The matching function returns the constant 2, which must come back unchanged at LO with no
    // imaginary part.
    EXPECT_EQ(second.get_proxy()->getR(SymbolId<WGroupTag>("PortGroup"), SymbolId<WCoefTag>("C10"), Q::LO,
                                       ContributionType::SM),
              WilsonValue(2.0, 0.0));
}

}  // namespace

}  // namespace obs_wilson_builder_test
