/*
 * Pins the text names of the shared enumerations, so that a renamed, reordered or inserted
 * enumerator shows up as a failed comparison. A helper walks a table in key order, holds the
 * numeric values against a counter and hands back the names, which the first test compares with
 * literal lists. The other tests look up single enumerators whose names differ from their
 * spelling, ask for values just past the end, and compare addresses to show that a table is shared
 * and not rebuilt.
 */
#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/MassType.h"
#include "Common/Mapper/Model.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/WilsonBasis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace enumeration_tables_test {

namespace {

// Every table must run from value 0 without gaps, in the stated order, with
// exactly these names (transcribed by hand from the published vocabulary).
template <typename E>
std::vector<std::string> names_in_value_order(const std::map<E, std::string>& table) {
    // A std::map iterates in ascending key order, so the names come out by numeric value however
    // the table was filled.
    std::vector<std::string> names;
    std::int32_t expected_value = 0;
    for (const auto& [value, name] : table) {
        // The counter does not catch up after a gap: with keys 0 and 2, the second step compares 2
        // with 1, and later keys fail too. The name is streamed to tell which entry is off.
        EXPECT_EQ(static_cast<std::int32_t>(value), expected_value++) << name;
        names.push_back(name);
    }
    return names;
}

TEST(EnumerationTables, NamesInValueOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(names_in_value_order(parametertype_mapping()),
              (V{"SM", "BSM", "FLAVOR", "WILSON", "DECAY", "PASSTHROUGH", "OBSERVABLE"}));
    EXPECT_EQ(names_in_value_order(model_mapping()), (V{"SM", "SUSY", "THDM", "MARTY"}));
    EXPECT_EQ(names_in_value_order(order_mapping()), (V{"None", "LO", "NLO", "NNLO"}));
    EXPECT_EQ(names_in_value_order(contributiontype_mapping()), (V{"SM", "BSM", "TOTAL"}));
    EXPECT_EQ(names_in_value_order(wilsonbasis_mapping()), (V{"STANDARD", "TRADITIONAL"}));
    EXPECT_EQ(names_in_value_order(scaletype_mapping()), (V{"EW_SCALE", "B_SCALE"}));
    EXPECT_EQ(names_in_value_order(masstype_mapping()), (V{"POLE", "MSBAR"}));
    EXPECT_EQ(names_in_value_order(decays_mapping()),
              (V{"B__D_l_nu", "B__Dstar_l_nu", "B__Kstar_gamma", "B__l_l", "B__l_nu", "B__Xs",
                 "B__Xs_ll", "B__K_l_l", "B__K*_l_l", "Bs__phi_l_l", "Lambda_b__Lambda_l_l",
                 "M0_Mix", "K__l_l", "K__pi_nu_nu", "K__l_nu", "D__l_nu", "Ds__l_nu"}));
    EXPECT_EQ(names_in_value_order(group_mapping()),
              (V{"BCoefficients", "BPrimeCoefficients", "BScalarCoefficients",
                 "BcChargedCurrentCoefficients", "BuChargedCurrentCoefficients",
                 "DsChargedCurrentCoefficients", "DdChargedCurrentCoefficiens",
                 "KuChargedCurrentCoefficients", "PIuChargedCurrentCoefficients", "MesonMixing",
                 "K"}));
}

TEST(EnumerationTables, EnumeratorsMapToTheirOwnNames) {
    // The places where enumerator and name differ.
    EXPECT_EQ(order_mapping().at(QCDOrder::NONE), "None");
    EXPECT_EQ(scaletype_mapping().at(ScaleType::MATCHING), "EW_SCALE");
    EXPECT_EQ(scaletype_mapping().at(ScaleType::HADRONIC), "B_SCALE");
    EXPECT_EQ(decays_mapping().at(Decays::B__Xs_gamma), "B__Xs");
    EXPECT_EQ(decays_mapping().at(Decays::B__Xs_l_l), "B__Xs_ll");
    EXPECT_EQ(decays_mapping().at(Decays::B__Kstar_l_l), "B__K*_l_l");
    const std::string& cd = group_mapping().at(WGroup::CC_cd);
    EXPECT_EQ(cd.size(), 27u);
    // The length of 27 puts the last 11 characters at index 16, right after "DdChargedCurrent", so
    // both checks together hold the exact spelling.
    EXPECT_EQ(cd.substr(cd.size() - 11), "Coefficiens");
    EXPECT_EQ(group_mapping().at(WGroup::MESON_MIXING), "MesonMixing");
}

TEST(EnumerationTables, ValueOutsideTheRangeIsNoKey) {
    // QCDOrder runs from 0 to 3, so -1 and 4 are the nearest values on either side.
    for (int value : {-1, 4}) {
        try {
            (void)order_mapping().at(static_cast<QCDOrder>(value));
            ADD_FAILURE() << "value " << value << " was found";
        } catch (const std::out_of_range& e) {
            // This text is the one libstdc++ gives for std::map::at; another standard library may
            // word it differently.
            EXPECT_STREQ(e.what(), "map::at");
        }
    }
    // With 17 decays numbered 0 to 16 and 11 groups numbered 0 to 10, these are the first values
    // past the end.
    EXPECT_THROW((void)decays_mapping().at(static_cast<Decays>(17)), std::out_of_range);
    EXPECT_THROW((void)group_mapping().at(static_cast<WGroup>(11)), std::out_of_range);
}

TEST(EnumerationTables, EveryCallReturnsTheSameTable) {
    // Equal addresses mean that a reference kept by a caller, such as cd above, still refers to
    // the table after later calls.
    EXPECT_EQ(&decays_mapping(), &decays_mapping());
    EXPECT_EQ(&order_mapping(), &order_mapping());
}

}  // namespace

}  // namespace enumeration_tables_test
