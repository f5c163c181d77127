/*
 * Pins the defaults of the run configuration, the numbers behind its flags and the independence of
 * its copies.
 */
#include "Core/domain/TolvarinConfig.h"

#include <gtest/gtest.h>

#include <map>

namespace tolvarin_config_test {

TEST(TolvarinConfig, DefaultsHoldEveryFlagFalseTheSMAndNoMartyField) {
    const TolvarinConfig config;
    // Comparing the whole map also catches a flag that is missing or added, which a check of
    // single entries could let through.
    const std::map<ExternalFlag, bool> all_false = {
        {ExternalFlag::IS_LHA_SPECTRUM, false},
        {ExternalFlag::HAS_WILSON_INPUT, false},
        {ExternalFlag::HAS_TH_OBSERVABLE_INPUT, false},
        {ExternalFlag::TOL_AS_SM_MARTY, false},
    };
    EXPECT_EQ(config.flags, all_false);
    EXPECT_EQ(config.model, Model::SM);
    EXPECT_FALSE(config.mty_model_name.has_value());
    EXPECT_FALSE(config.mty_model_path.has_value());
    EXPECT_FALSE(config.mty_bsm_mapping_path.has_value());
}

TEST(TolvarinConfig, FlagValuesAreThoseOfThePythonInterface) {
    // Python passes these numbers, so reordering the enumerators would silently change which flag
    // a number selects.
    EXPECT_EQ(static_cast<int>(ExternalFlag::IS_LHA_SPECTRUM), 0);
    EXPECT_EQ(static_cast<int>(ExternalFlag::HAS_WILSON_INPUT), 1);
    EXPECT_EQ(static_cast<int>(ExternalFlag::HAS_TH_OBSERVABLE_INPUT), 2);
    EXPECT_EQ(static_cast<int>(ExternalFlag::TOL_AS_SM_MARTY), 3);
}

TEST(TolvarinConfig, ACopyOwnsItsFlagsAndFields) {
    TolvarinConfig original;
    original.mty_model_name = "2HDM";
    TolvarinConfig copy = original;
    copy.flags[ExternalFlag::TOL_AS_SM_MARTY] = true;
    copy.flags.erase(ExternalFlag::HAS_WILSON_INPUT);
    copy.mty_model_name = "SM";
    copy.model = Model::MARTY;

    // The copy turned this flag on and erased another; the object it was made from must show
    // neither change.
    EXPECT_FALSE(original.flags.at(ExternalFlag::TOL_AS_SM_MARTY));
    EXPECT_EQ(original.flags.count(ExternalFlag::HAS_WILSON_INPUT), 1u);
    EXPECT_EQ(original.mty_model_name, "2HDM");
    EXPECT_EQ(original.model, Model::SM);
}

}  // namespace tolvarin_config_test
