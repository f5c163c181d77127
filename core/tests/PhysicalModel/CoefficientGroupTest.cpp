/*
 * Exercises one coefficient group without a manager: registering its entries at a chosen order,
 * reading matched values, looking up members, copying into a Standard-Model twin, and printing.
 * The fixture fills a BSM group by hand with constants that reveal both member and order, so a
 * wrong number points at the entry it came from. Registrations pass through a recording composer
 * into a real one, which lets a test check both the order of the requests and the values they
 * yield. The recorder has to be in place before build.adapters() is called, because the group is
 * constructed from what that call returns.
 */
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/WGroup/GenericCoefficientGroup.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace coefficient_group_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

// Composes for real and remembers which entries it was asked for, in order.
class EntryRecorder : public IBlockComposer {
public:
    void compose_block(const std::string& name, const BlockSources& sources, const BlockFormula& formula) override {
        real.compose_block(name, sources, formula);
    }
    // The id is noted before the request is passed on, so entries also keeps a registration that
    // the real composer rejects with an exception.
    void compose_parameter(const ParamId& id, const std::unordered_set<ParamId>& sources,
                           const ParameterFormula& formula) override {
        entries.push_back(id);
        real.compose_parameter(id, sources, formula);
    }
    // Removals and updates are passed on unrecorded. entries is therefore a history of requests
    // and does not shrink when a block goes.
    void remove_block(const std::string& name) override { real.remove_block(name); }
    void update(const std::string& name) override { real.update(name); }
    void remove_all_composed_blocks() override { real.remove_all_composed_blocks(); }

    WilsonParamComposer real;
    std::vector<ParamId> entries;
};

// Builds a storage key from the two FLHA codes, the order index (0 LO, 1 NLO, 2 NNLO) and the
// contribution (0 SM, 1 BSM, 2 TOTAL). key(WCoef::C7, 1, 1) is the NLO BSM entry of C7.
LhaID key(WCoef coef, std::int64_t order_index, std::int64_t contribution) {
    const auto pair = wcoef_flha_mapping().at(coef);
    return LhaID{pair.first, pair.second, order_index, contribution};
}

// A BSM group "Trio" of C9, C7 and C8 (inserted in that order) storing in
// "Trio_EW_SCALE"; member Ck matches to k at LO, 10 k at NLO and 100 k at
// NNLO, except C8, which has no NLO formula.
class GroupTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        build.connect();
        build.composer = recorder;
        group = std::make_shared<GenericCoefficientGroup>(build.adapters());
        group->name = "Trio";
        group->contribution_type = ContributionType::BSM;
        group->set_matching_storage_block("Trio_EW_SCALE");
        // Insertion in the order C9, C7, C8 differs from name order, so the tests can tell the two
        // apart: init registers C7, C8, C9, while member_ids keeps C9, C7, C8.
        for (const auto& [coef, k] : {std::pair{WCoef::C9, 9.0}, std::pair{WCoef::C7, 7.0}, std::pair{WCoef::C8, 8.0}}) {
            std::map<QCDOrder, OrderFormula> formulas{{QCDOrder::LO, constant(k)}, {QCDOrder::NNLO, constant(100 * k)}};
            // C8 has an NLO record with no sources and a null function, which is not the same as a
            // missing record. Its entry is still registered and reads 0, where C7 gives 70.
            formulas[QCDOrder::NLO] = coef == WCoef::C8 ? OrderFormula{{}, nullptr} : constant(10 * k);
            const std::string name = wcoef_mapping().at(coef);
            // The block name "Unclaimed" is a marker: once init has run, the coefficient must
            // report the group's block instead. The member is entered twice, in the coefficient
            // map and in member_ids, as these are separate records.
            group->emplace(name, std::make_shared<FormulaCoefficient>(name + "_THDM", "Unclaimed", formulas));
            group->add_member_id(SymbolId<WCoefTag>(name));
        }
    }

    double matched(const char* member, const char* order) const {
        return group->get_matching_coefficient(member, order, ContributionType::BSM).real();
    }

    std::shared_ptr<EntryRecorder> recorder = std::make_shared<EntryRecorder>();
    Build build;
    std::shared_ptr<CoefficientGroup> group;
};

TEST_F(GroupTest, InitRegistersEveryOrderUpToTheGivenOneLowOrdersFirstMembersByName) {
    group->init(QCDOrder::NNLO);
    std::vector<ParamId> expected;
    // The order is the outer loop, so the three LO keys come before the NLO keys. Three orders
    // times three members give nine entries, the empty C8 one at NLO included.
    for (std::int64_t k : {0, 1, 2}) {
        for (WCoef coef : {WCoef::C7, WCoef::C8, WCoef::C9}) {
            expected.emplace_back(ParameterType::WILSON, BlockName("Trio_EW_SCALE"), key(coef, k, 1));
        }
    }
    ASSERT_EQ(recorder->entries.size(), 9u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder->entries[i].block(), expected[i].block()) << i;
        EXPECT_EQ(recorder->entries[i].id(), expected[i].id()) << i;
    }
    EXPECT_EQ(group->get_order(), QCDOrder::NNLO);

    const double rows[][3] = {{7, 70, 700}, {8, 0, 800}, {9, 90, 900}};
    const char* members[] = {"C7", "C8", "C9"};
    for (int m = 0; m < 3; ++m) {
        EXPECT_DOUBLE_EQ(matched(members[m], "LO"), rows[m][0]) << members[m];
        EXPECT_DOUBLE_EQ(matched(members[m], "nlo"), rows[m][1]) << members[m] << ": an empty formula reads zero";
        EXPECT_DOUBLE_EQ(matched(members[m], "NNLO"), rows[m][2]) << members[m];
    }
    EXPECT_DOUBLE_EQ(group->get_matching_coefficient("C7", "LO", ContributionType::SM).real(), 0.0)
        << "no SM entry was registered";
}

TEST_F(GroupTest, InitAtNoneClaimsAndRegistersNothing) {
    // A different order is set first, so that reading NONE afterwards shows init wrote it.
    group->order = QCDOrder::NLO;
    group->init(QCDOrder::NONE);
    EXPECT_TRUE(recorder->entries.empty());
    EXPECT_EQ(group->get_order(), QCDOrder::NONE);
    for (const auto& [name, coefficient] : *group) {
        EXPECT_TRUE(coefficient->is_owned()) << name;
        EXPECT_EQ(coefficient->get_storage_block(), "Trio_EW_SCALE") << name;
        EXPECT_EQ(coefficient->get_contribution_type(), ContributionType::BSM) << name;
    }
}

// The formula of an entry asks the group for its member at every
// evaluation: a coefficient put under the member's name after init is the
// one evaluated.
TEST_F(GroupTest, FormulasEvaluateTheMemberHeldAtTheTimeOfReading) {
    // The replacement is given the group's storage block directly, since init does not run again
    // to claim it. Reading -1.5 instead of 7 shows that the registered formula did not hold on to
    // the old coefficient.
    group->init(QCDOrder::LO);
    (*group)["C7"] = std::make_shared<FormulaCoefficient>(
        "C7_THDM", "Trio_EW_SCALE", std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, constant(-1.5)}});
    EXPECT_DOUBLE_EQ(matched("C7", "LO"), -1.5);
}

TEST_F(GroupTest, LookupsAreExactOnMemberNamesAndZeroForAbsentEntries) {
    group->init(QCDOrder::LO);
    expect_error<std::out_of_range>([&] { matched("c7", "LO"); }, "Coefficient 'c7' not found in group 'Trio'");
    expect_error<std::out_of_range>(
        [&] { group->get_running_coefficient("C6", "LO", ContributionType::BSM, WilsonBasis::STANDARD); },
        "Coefficient 'C6' not found in group 'Trio'");
    expect_error<std::out_of_range>([&] { matched("C7", "N3LO"); }, "Unknown QCD order: N3LO");
    // C7 is a member, so a value that was not run reads zero; an unknown member name, as above, is
    // an error.
    EXPECT_EQ(group->get_running_coefficient("C7", "LO", ContributionType::TOTAL, WilsonBasis::TRADITIONAL),
              scalar_t(0.0, 0.0))
        << "nothing was run";
}

TEST_F(GroupTest, MemberIdentifiersAndRunningSources) {
    group->add_member_id(SymbolId<WCoefTag>("c7"));
    ASSERT_EQ(group->member_ids.size(), 3u) << "an identifier equal in any letter case is not added";
    EXPECT_EQ(group->member_ids[1].name, "C7") << "the first spelling stays";
    EXPECT_EQ(group->member_ids[0].name, "C9") << "in the order added";

    // Asking for sources inserts an empty record for the basis and order. The second identical
    // call must find that record, which keeps the count at 1.
    EXPECT_TRUE(group->get_sources(QCDOrder::NLO, WilsonBasis::TRADITIONAL).empty());
    EXPECT_EQ(group->running_sources.count(WilsonBasis::TRADITIONAL), 1u) << "asking leaves an empty record";
    EXPECT_TRUE(group->get_sources(QCDOrder::NLO, WilsonBasis::TRADITIONAL).empty());
    EXPECT_EQ(group->running_sources.at(WilsonBasis::TRADITIONAL).size(), 1u);
}

TEST_F(GroupTest, TwinIsAnSmCopyOwningItsCoefficients) {
    const auto twin = group->get_sm_group();
    EXPECT_EQ(twin->contribution_type, ContributionType::SM);
    EXPECT_EQ(group->contribution_type, ContributionType::BSM) << "the group asked keeps its own";
    EXPECT_EQ(twin->at("C7")->get_contribution_type(), ContributionType::BSM) << "until the twin is initialised";
    EXPECT_NE(twin->at("C7"), group->at("C7"));
    EXPECT_EQ(twin->config.composer, group->config.composer) << "the services are shared";
    // The patch adds 1 to the twin's 7, giving 8, while the group's own C7 stays at 7, so the copy
    // is deep. An empty ParamSrc is enough because constant formulas read no source.
    twin->at("C7")->add_matching_patch(QCDOrder::LO, {}, [](const ParamSrc&) { return scalar_t(1.0); });
    EXPECT_EQ(group->at("C7")->get_func(QCDOrder::LO)(ParamSrc({}, "")), scalar_t(7.0));
    EXPECT_EQ(twin->at("C7")->get_func(QCDOrder::LO)(ParamSrc({}, "")), scalar_t(8.0));
}

TEST_F(GroupTest, PrintsSevenLinesPerMember) {
    // This group gets no member_ids and no init, so the output shows that printing walks the
    // coefficient map and reads unregistered values as zero. One heading and two lines for each of
    // three orders make seven.
    GenericCoefficientGroup single(build.adapters());
    single.name = "Single";
    single.emplace("C7", std::make_shared<FormulaCoefficient>("C7", "Nowhere", std::map<QCDOrder, OrderFormula>{}));
    std::ostringstream out;
    out << single;
    EXPECT_EQ(out.str(),
              "C7 --------------------------------\n"
              "LO at mu_W: (0,0)\n"
              "LO at mu_h: (0,0)\n"
              "NLO at mu_W: (0,0)\n"
              "NLO at mu_h: (0,0)\n"
              "NNLO at mu_W: (0,0)\n"
              "NNLO at mu_h: (0,0)\n");
    std::ostringstream none;
    none << GenericCoefficientGroup(build.adapters());
    EXPECT_EQ(none.str(), "");
}

}  // namespace coefficient_group_test
