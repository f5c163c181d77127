/*
 * Checks the library's concrete mappers, which translate between enumerators, table names,
 * registered identifiers and external codes. The names-only mappers are compared by size and by
 * sample lookups. The coefficient mapper is followed further, from a name to its code pair and on
 * to the full identifier with order and contribution, and the group mapper from a name to the
 * block name at a scale and basis. Custom registrations go into registries that last as long as
 * the process, so the names added here must not be ones that another test expects to be unknown.
 */
#include "Common/Mapper/ContributionTypeMapper.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/MassTypeMapper.h"
#include "Common/Mapper/ModelMapper.h"
#include "Common/Mapper/OrderMapper.h"
#include "Common/Mapper/ParameterTypeMapper.h"
#include "Common/Mapper/ScaleTypeMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/Mapper/WilsonBasisMapper.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mapper_test {

namespace {

using Codes = std::pair<int, int>;
using CoefId = SymbolId<WCoefTag>;

TEST(OrderMapper, NamesAndCaseInsensitiveLookup) {
    EXPECT_EQ(OrderMapper::str(QCDOrder::NONE), "None");
    EXPECT_EQ(OrderMapper::get_str(), (std::vector<std::string>{"None", "LO", "NLO", "NNLO"}));
    EXPECT_EQ(OrderMapper::enum_elt("NONE"), QCDOrder::NONE);
    EXPECT_EQ(OrderMapper::enum_elt("nlo"), QCDOrder::NLO);
    // An unknown name gives a message that repeats it, while a value without a row fails in the
    // table's own at, with the library's text.
    expect_error<std::out_of_range>([] { OrderMapper::enum_elt("N3LO"); }, "Unknown name: N3LO");
    expect_error<std::out_of_range>([] { OrderMapper::str(static_cast<QCDOrder>(4)); }, "map::at");
    // Names longer than any of the table's are folded another way: a known
    // name padded past that length is not found, and nothing overruns.
    for (const std::size_t length : {95u, 96u, 97u, 300u}) {
        // The length counts the whole string: 95 stands for nlo followed by 92 spaces. The padded
        // name must miss on either path, since spaces are not trimmed.
        const std::string padded = "nlo" + std::string(length - 3, ' ');
        EXPECT_FALSE(OrderMapper::find_enum(padded).has_value()) << length;
    }
    // The view covers three of the four characters, and a string view need not end in a zero byte.
    // Reading on to the terminator would search for NLOx and find nothing.
    EXPECT_EQ(OrderMapper::find_enum(std::string_view("NLOx", 3)), QCDOrder::NLO) << "the view's own length";
}

// The table name is the text that goes into block names, so str and block give the same result.
TEST(ScaleTypeMapper, NameIsTheScalePartOfBlockNames) {
    EXPECT_EQ(ScaleTypeMapper::str(ScaleType::HADRONIC), "B_SCALE");
    EXPECT_EQ(ScaleTypeMapper::block(ScaleType::HADRONIC), "B_SCALE");
    EXPECT_EQ(ScaleTypeMapper::block(ScaleType::MATCHING), "EW_SCALE");
    EXPECT_EQ(ScaleTypeMapper::id_of("ew_scale").name, "EW_SCALE");
    // The enumerator's identifier is no name.
    expect_error<std::runtime_error>([] { ScaleTypeMapper::id_of("MATCHING"); }, "unknown");
}

// Counts the names held by a mapper's registry, as opposed to the rows of its static table.
template <class Mapper>
std::size_t registered_names() {
    return Mapper::get_str_all().size();
}

// Each pair holds the registered count and the enumerator count of one mapper. They agree only if
// no two of its names differ merely in letter case, since such a name would be registered once.
TEST(NamesOnlyMappers, EveryTableNameIsRegisteredOnce) {
    const std::pair<std::size_t, std::size_t> sizes[] = {
        {registered_names<OrderMapper>(), OrderMapper::get_enum().size()},
        {registered_names<ParameterTypeMapper>(), ParameterTypeMapper::get_enum().size()},
        {registered_names<ModelMapper>(), ModelMapper::get_enum().size()},
        {registered_names<WilsonBasisMapper>(), WilsonBasisMapper::get_enum().size()},
        {registered_names<ContributionTypeMapper>(), ContributionTypeMapper::get_enum().size()},
        {registered_names<MassTypeMapper>(), MassTypeMapper::get_enum().size()},
        {registered_names<ScaleTypeMapper>(), ScaleTypeMapper::get_enum().size()},
    };
    // These counts follow the order of the mappers in sizes, so a mapper added or moved there
    // needs the same change here. A failure prints the position in both lists.
    const std::size_t expected[] = {4, 7, 4, 2, 3, 2, 2};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_EQ(sizes[i].first, expected[i]) << i;
        EXPECT_EQ(sizes[i].second, expected[i]) << i;
    }
    EXPECT_EQ(ContributionTypeMapper::enum_elt("bsm"), ContributionType::BSM);
    EXPECT_EQ(ParameterTypeMapper::enum_elt("Flavor"), ParameterType::FLAVOR);
}

// id_of answers with the table's spelling, C7 for c7, which makes an identifier found by name
// equal to the one made from the enumerator.
TEST(WCoefMapper, IdentifiersKeepTheTableSpelling) {
    const CoefId from_table = WCoefMapper::to_id(WCoef::C7);
    const CoefId from_name = WCoefMapper::id_of("c7");
    EXPECT_EQ(from_table.name, "C7");
    EXPECT_EQ(from_name.name, "C7");
    EXPECT_EQ(from_table, from_name);
    const auto names = WCoefMapper::get_str();
    ASSERT_EQ(names.size(), 107u);
    EXPECT_EQ(names.front(), "C1");
    EXPECT_EQ(names.back(), "CK_L");
    // The same unknown name throws from id_of but gives an empty optional from external_of.
    expect_error<std::runtime_error>([] { WCoefMapper::id_of("C11"); }, "unknown");
    EXPECT_EQ(WCoefMapper::external_of(CoefId("C11")), std::nullopt);
}

TEST(WCoefMapper, EveryCodePairLeadsBackToItsCoefficient) {
    // Goes from each code pair to its identifier, then back to the enumerator and the pair. This
    // holds only while no two coefficients share a pair and no custom registration claims a
    // built-in one, because the reverse lookup gives one name for each pair.
    for (const auto& [coef, codes] : wcoef_flha_mapping()) {
        const auto id = WCoefMapper::from_external(codes);
        ASSERT_TRUE(id) << codes.first << "," << codes.second;
        EXPECT_EQ(WCoefMapper::enum_of(*id), coef);
        EXPECT_EQ(WCoefMapper::external_of(*id), codes);
    }
}

// Expected pairs are those the catalogue gives CQ1_MU, CQ2_MU, CPQ1_MU,
// CPQ2_MU and C7.
TEST(WCoefMapper, FlhaKeyOfScalarsWithoutLeptonIsTheMuonOne) {
    const std::pair<const char*, Codes> cases[] = {
        {"CQ1", {3051313, 3230}}, {"cq2", {3051313, 3233}}, {"CPQ1", {3051313, 3130}},
        {"CpQ2", {3051313, 3133}}, {"C7", {305, 4422}},      {"c7", {305, 4422}},
    };
    // The identifier overload must accept a name in any letter case, and the enumerator overload
    // must give the same pair.
    for (const auto& [name, codes] : cases) {
        EXPECT_EQ(WCoefMapper::flha_base(CoefId(name)), codes) << name;
        EXPECT_EQ(WCoefMapper::flha_base(WCoefMapper::enum_elt(name)), codes) << name;
    }
    // The muon pair is supplied by flha_base alone. The registry holds no pair for CQ1, so
    // external_of stays empty.
    EXPECT_EQ(WCoefMapper::external_of(CoefId("CQ1")), std::nullopt);
    // The value 107 equals the number of names in the table and has no row.
    expect_error<std::out_of_range>([] { WCoefMapper::flha_base(static_cast<WCoef>(107)); }, "map::at");
}

// The full identifier is the code pair followed by an order number, -1 for NONE and 0, 1, 2 for
// LO, NLO, NNLO, and a contribution number, 0 for SM, 1 for BSM, 2 for TOTAL. C9 at NLO for BSM
// therefore ends in 1, 1.
TEST(WCoefMapper, FullFlhaIdentifierCarriesOrderAndContribution) {
    struct Case {
        QCDOrder order;
        ContributionType type;
        LhaID expected;
    };
    const Case cases[] = {
        {QCDOrder::NLO, ContributionType::BSM, LhaID{3051313, 4133, 1, 1}},
        {QCDOrder::NONE, ContributionType::SM, LhaID{3051313, 4133, -1, 0}},
        {QCDOrder::LO, ContributionType::TOTAL, LhaID{3051313, 4133, 0, 2}},
        {QCDOrder::NNLO, ContributionType::SM, LhaID{3051313, 4133, 2, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WCoefMapper::flha_full(CoefId("C9"), c.order, c.type), c.expected) << c.expected;
        EXPECT_EQ(WCoefMapper::flha_full(WCoef::C9, c.order, c.type), c.expected) << c.expected;
    }
    // The full form starts from the same base pair as flha_base, so CQ1 gets the muon codes here
    // as well.
    EXPECT_EQ(WCoefMapper::flha_full(WCoef::CQ1, QCDOrder::LO, ContributionType::SM), (LhaID{3051313, 3230, 0, 0}));
}

TEST(WCoefMapper, CustomCoefficientsUseTheirRegisteredCodes) {
    // The built-in name refuses the call, and the pair offered with it must not become a key
    // either.
    EXPECT_FALSE(WCoefMapper::register_custom("c7", {"my_dipole"}, Codes{1, 2}));
    EXPECT_EQ(WCoefMapper::from_external(Codes{1, 2}), std::nullopt);

    EXPECT_TRUE(WCoefMapper::register_custom("CustomScalar", {"cs_alias"}, Codes{3059999, 1234}));
    // A custom coefficient has no enumerator, so its codes have to come from the registry. An
    // alias serves as well, because id_of turns it into the registered name first.
    EXPECT_EQ(WCoefMapper::flha_base(WCoefMapper::id_of("CS_ALIAS")), (Codes{3059999, 1234}));
    EXPECT_EQ(WCoefMapper::flha_full(CoefId("customscalar"), QCDOrder::LO, ContributionType::BSM),
              (LhaID{3059999, 1234, 0, 1}));

    // A name registered without codes and one never registered fail alike. The message repeats the
    // spelling of the identifier that was passed in, not the registered NoCodes.
    EXPECT_TRUE(WCoefMapper::register_custom("NoCodes", {}, std::nullopt));
    expect_error<std::runtime_error>([] { WCoefMapper::flha_base(CoefId("nOcOdEs")); },
                                             "No FLHA key for nOcOdEs");
    expect_error<std::runtime_error>(
        [] { WCoefMapper::flha_full(CoefId("Unregistered"), QCDOrder::LO, ContributionType::SM); },
        "No FLHA key for Unregistered");
}

// At the MATCHING scale the block name is the group and the scale; at HADRONIC the basis is
// appended. Group B thus gives BCoefficients_EW_SCALE in the one case and
// BCoefficients_B_SCALE_STANDARD in the other.
TEST(GroupMapper, BlockNamesOfAGroupAtAScale) {
    struct Case {
        WGroup group;
        ScaleType scale;
        WilsonBasis basis;
        const char* expected;
    };
    // A basis value without a row. It must make no difference at MATCHING, where the basis is not
    // part of the name, and must throw at HADRONIC, where its name is needed.
    const auto bogus_basis = static_cast<WilsonBasis>(7);
    const Case cases[] = {
        {WGroup::B, ScaleType::MATCHING, WilsonBasis::TRADITIONAL, "BCoefficients_EW_SCALE"},
        {WGroup::B, ScaleType::HADRONIC, WilsonBasis::STANDARD, "BCoefficients_B_SCALE_STANDARD"},
        {WGroup::MESON_MIXING, ScaleType::HADRONIC, WilsonBasis::TRADITIONAL, "MesonMixing_B_SCALE_TRADITIONAL"},
        {WGroup::CC_cd, ScaleType::MATCHING, WilsonBasis::STANDARD, "DdChargedCurrentCoefficiens_EW_SCALE"},
        {WGroup::K, ScaleType::HADRONIC, WilsonBasis::TRADITIONAL, "K_B_SCALE_TRADITIONAL"},
        {WGroup::BPrime, ScaleType::MATCHING, bogus_basis, "BPrimeCoefficients_EW_SCALE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupMapper::str(c.group, c.scale, c.basis), c.expected);
        EXPECT_EQ(GroupMapper::str_id(GroupMapper::to_id(c.group), c.scale, c.basis), c.expected);
    }
    // A group known only by identifier keeps the identifier's spelling.
    EXPECT_EQ(GroupMapper::str_id(GroupMapper::Id("myGroup"), ScaleType::HADRONIC, WilsonBasis::TRADITIONAL),
              "myGroup_B_SCALE_TRADITIONAL");
    // The identifier's text is used as it is, so this failure comes from the basis and not from
    // the group.
    expect_error<std::out_of_range>(
        [&] { GroupMapper::str_id(GroupMapper::Id("B"), ScaleType::HADRONIC, bogus_basis); }, "map::at");
    expect_error<std::out_of_range>(
        [&] { GroupMapper::str(WGroup::B, ScaleType::HADRONIC, bogus_basis); }, "map::at");
    expect_error<std::out_of_range>(
        [] { GroupMapper::str(static_cast<WGroup>(11), ScaleType::MATCHING, WilsonBasis::STANDARD); }, "map::at");
    expect_error<std::out_of_range>(
        [] { GroupMapper::str(WGroup::B, static_cast<ScaleType>(2), WilsonBasis::STANDARD); }, "map::at");
}

TEST(GroupMapper, NamesAndRegistry) {
    EXPECT_EQ(GroupMapper::str(WGroup::CC_cd), "DdChargedCurrentCoefficiens");
    const auto names = GroupMapper::get_str();
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "BCoefficients");
    EXPECT_EQ(names.back(), "K");
    EXPECT_EQ(GroupMapper::id_of("bcoefficients").name, "BCoefficients");
    // The external table for groups is empty, so a built-in group has no external identifier. A
    // custom group may bring one, which is a string here rather than a code pair.
    EXPECT_TRUE(group_external_mapping().empty());
    EXPECT_EQ(GroupMapper::external_of(SymbolId<WGroupTag>("K")), std::nullopt);

    EXPECT_FALSE(GroupMapper::register_custom("mesonmixing", {}, std::string("ext")));
    EXPECT_TRUE(GroupMapper::register_custom("LeptoquarkGroup", {"lq"}, std::string("LQ_EXT")));
    EXPECT_EQ(GroupMapper::id_of("LQ").name, "LeptoquarkGroup");
    EXPECT_EQ(GroupMapper::from_external("LQ_EXT")->name, "LeptoquarkGroup");
    EXPECT_EQ(GroupMapper::enum_of(GroupMapper::id_of("lq")), std::nullopt);
    // Single names are counted, so the check does not depend on order or on other custom groups.
    // MesonMixing must still be there exactly once after the refused mesonmixing above.
    const auto all = GroupMapper::get_str_all();
    EXPECT_EQ(std::count(all.begin(), all.end(), "LeptoquarkGroup"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "MesonMixing"), 1);
}

}  // namespace

}  // namespace mapper_test
