/*
 * Checks pointer identity and reference counts on the ports record built from the shared doubles:
 * null ports stay null except the Wilson group state, and copying shares ownership instead of
 * cloning.
 */
#include "BusinessLogic/domain/ObservablePortsConfig.h"

#include "BusinessLogic/ObservableTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace ports_record_test {

namespace {

using namespace observable_test;

TEST(ObservablePortsConfig, KeepsWhatItIsGivenAndMakesOnlyAMissingGroupRecord) {
    Ports ports;
    const ObservablePortsConfig given = ports.record();
    EXPECT_EQ(given.wilson_group_state, ports.helper);

    const ObservablePortsConfig partial(nullptr, ports.parameters, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Asserted first because a null pointer would also pass the inequality below.
    ASSERT_TRUE(partial.wilson_group_state);
    EXPECT_NE(partial.wilson_group_state, ports.helper);
    EXPECT_FALSE(partial.wilson_builder);
    EXPECT_FALSE(partial.flavor_parameter_proxy);
    const ObservablePortsConfig copy = partial;
    EXPECT_FALSE(copy.wilson_freezer);
    // The copy must point at the group state made for its source, not make a second one.
    EXPECT_EQ(copy.wilson_group_state, partial.wilson_group_state);
}

TEST(ObservablePortsConfig, CopiesShareEveryPort) {
    Ports ports;
    const ObservablePortsConfig record = ports.record();
    const long before = ports.builder.use_count();
    {
        // The inner scope destroys the copy, so the builder's count must go from `before` to
        // `before + 1` and back.
        const ObservablePortsConfig copy = record;
        EXPECT_EQ(ports.builder.use_count(), before + 1);
        EXPECT_EQ(ports.qcd.use_count(), 3);  // the fixture, the record, the copy
        EXPECT_EQ(copy.sm_parameter_proxy, record.sm_parameter_proxy);
    }
    EXPECT_EQ(ports.builder.use_count(), before);
}

}  // namespace

}  // namespace ports_record_test
