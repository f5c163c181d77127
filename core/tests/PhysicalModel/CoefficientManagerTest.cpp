/*
 * Tests the manager that takes coefficient groups through matching at the high scale and running
 * to the low one, then answers queries by group, member, order and contribution. Factories return
 * constants chosen so that a result shows which formula supplied it. A typical test defines a
 * group, sets the answers in the fixture's build (model, MARTY, card input), builds a manager and
 * reads SM, BSM and TOTAL together. The definition must come before the build, and changes to
 * factories or answers must too. Group definitions, name mappings and the parameter database are
 * reached through static calls, so the tests use distinct group names. The last tests cover log
 * lines, failure messages and the decoding of storage keys.
 */
#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/Logger.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/WilsonBlockNames.h"
#include "PhysicalModel/domain/WilsonEntryKey.h"
#include "PhysicalModel/domain/Helper/IWilsonParameterHelper.h"
#include "Core/domain/DependentParameter.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <stdexcept>

namespace coefficient_manager_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::kShippedSmCard;

// Couplings are given as multiples of this, so that alpha_s / 4 pi comes out as a round weight:
// 0.1 * kFourPi weighs each further order by 0.1.
constexpr double kFourPi = 4.0 * std::numbers::pi;

// Values the test coefficients compute, by order LO, NLO, NNLO: the
// library's own Standard-Model formula, a two-Higgs-doublet formula, the
// TOTAL formula of a group that computes the sum itself, and the LO values
// MARTY gives for the SM and the BSM part (MARTY computes LO only).
constexpr std::array<double, 3> kBuiltinSm{1.0, 2.0, 3.0};
// These are powers of two, and with the small integers above their sums are exact in binary (1 +
// 0.5 = 1.5, 2 + 0.25 = 2.25), so whole triplets can be compared with ==.
constexpr std::array<double, 3> kThdm{0.5, 0.25, 0.125};
// A group that computes the sum leaves BSM to be found by subtracting the twin: 4 - 1 = 3 at LO
// and 5 - 2 = 3 at NLO.
constexpr std::array<double, 3> kTotalGroup{4.0, 5.0, 6.0};
// This differs from the built-in LO value 1, so the SM entry tells which twin was matched: with
// the BSM value 5 the total is 15 for MARTY's twin and 6 for the built-in one.
constexpr double kMartySm = 10.0;
constexpr double kMartyBsm = 5.0;

// Gives a formula at all three orders whatever order a group is built at. A zero above the built
// order then comes from the order limit and not from a missing formula.
std::map<QCDOrder, OrderFormula> by_order(const std::array<double, 3>& values) {
    return {{QCDOrder::LO, constant(values[0])}, {QCDOrder::NLO, constant(values[1])},
            {QCDOrder::NNLO, constant(values[2])}};
}

// Factories for every coefficient: (coef, SM, 0) the built-in formula,
// (coef, THDM, 0) the two-Higgs-doublet one (a TOTAL formula for a TOTAL
// build), (coef, SM, 1) MARTY's.
void register_test_factories(CoefficientRegistry& registry, std::vector<WCoef> coefficients) {
    for (WCoef coef : coefficients) {
        registry.register_factory(coef, Model::SM, 0, [](const BuildContext& ctx, WCoef asked) {
            return std::make_shared<FormulaCoefficient>(wcoef_mapping().at(asked), ctx.group.name, by_order(kBuiltinSm));
        });
        registry.register_factory(coef, Model::THDM, 0,
                                  [](const BuildContext& ctx, WCoef asked) -> std::shared_ptr<WilsonCoefficient> {
                                      // The kind of formula is chosen when the coefficient is
                                      // built, from the contribution in the context. One THDM
                                      // registration thus serves both a group that holds the
                                      // new-physics part and a group that holds the full sum.
                                      if (ctx.contribution == ContributionType::TOTAL) {
                                          return std::make_shared<FormulaCoefficient>(
                                              asked, ctx.group.name, ContributionType::TOTAL, by_order(kTotalGroup));
                                      }
                                      return std::make_shared<FormulaCoefficient>(
                                          wcoef_mapping().at(asked) + "_THDM", ctx.group.name, by_order(kThdm));
                                  });
        registry.register_factory(coef, Model::SM, 1, [](const BuildContext& ctx, WCoef asked) {
            // A single registration serves the twin and the group itself: the context's
            // contribution selects 10 or 5. The map has an LO record and nothing for NLO or NNLO,
            // unlike the formulas from by_order.
            const bool sm = ctx.contribution == ContributionType::SM;
            return std::make_shared<FormulaCoefficient>(
                asked, ctx.group.name, ctx.contribution,
                std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, constant(sm ? kMartySm : kMartyBsm)}}, true);
        });
    }
}

class ManagerTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        build.connect();
        // Registering a factory again for the same coefficient, model and number replaces the one
        // set here. Tests that need their own C7 formula rely on this, and have to do it before
        // they build a group.
        register_test_factories(*build.registry, {WCoef::C7, WCoef::C9});
    }

    using Triplet = std::array<double, 3>;  // SM, BSM, TOTAL
    // Reads the matched value for contributions 0, 1 and 2, so the index into the triplet equals
    // the numeric value of ContributionType. The imaginary part is checked to be zero and then
    // dropped; tests with complex coefficients therefore query the manager directly.
    static Triplet matched(CoefficientManager& manager, const std::string& group, const char* member,
                           const char* order) {
        Triplet t{};
        for (int c = 0; c < 3; ++c) {
            const scalar_t v =
                manager.getMatchingCoefficient(group, member, order, static_cast<ContributionType>(c));
            EXPECT_DOUBLE_EQ(v.imag(), 0.0);
            t[c] = v.real();
        }
        return t;
    }
    // The counterpart of matched for run values, in a chosen basis. It doesn't look at imaginary
    // parts. Run blocks are evaluated when they are read, so a failing running function surfaces
    // here as an exception and not while the manager is being built.
    static Triplet run(CoefficientManager& manager, const std::string& group, const char* member, const char* order,
                       WilsonBasis basis = WilsonBasis::STANDARD) {
        Triplet t{};
        for (int c = 0; c < 3; ++c) {
            t[c] = manager.getRunCoefficient(group, member, order, static_cast<ContributionType>(c), basis).real();
        }
        return t;
    }

    // Tests change the answers in here, such as model->value, before they call manage, group or
    // context, which consult them.
    Build build;
};

// Where each value of a matched triplet comes from, per model and MARTY
// setting: the group's own formulas, the Standard-Model twin (built-in or
// MARTY), or zero above the order MARTY computes.
TEST_F(ManagerTest, OutcomeOfMatchingPerModelAndBackend) {
    // One group name serves all the cases. The manager of a case is local to the loop body, so it
    // is destroyed, and its blocks with it, before the next case builds under the same name.
    const SymbolId<WGroupTag> id = define_group("OutcomeGroup", {WCoef::C7});
    struct Case {
        const char* label;
        Model model;
        // These feed use_marty, sm_from_builtin and with_build_group in that order. The built-in
        // twin under MARTY needs the last two together; the case where the third is false has a
        // test of its own below.
        bool marty, tol_sm, build_group;
        ContributionType contribution;
        const char* order;
        // Indexed first by order and then by contribution, so expected[1][2] is the TOTAL value at
        // NLO. For the THDM at NLO that is 2 + 0.25 = 2.25.
        std::array<Triplet, 3> expected;  // LO, NLO, NNLO
        const char* warning;              // expected on the terminal, or ""
    };
    // In the MARTY cases above LO the group's own part stays at LO. With the built-in twin the SM
    // part continues alone: at NLO the triplet is 2, 0, 2. With MARTY's twin both parts stop at
    // LO, and the warning is expected.
    const Case cases[] = {
        {"SM at NNLO", Model::SM, false, false, true, ContributionType::SM, "NNLO",
         {{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}}, ""},
        {"SM at LO", Model::SM, false, false, true, ContributionType::SM, "LO", {{{1, 0, 1}, {0, 0, 0}, {0, 0, 0}}}, ""},
        {"THDM at NLO", Model::THDM, false, false, true, ContributionType::BSM, "NLO",
         {{{1, 0.5, 1.5}, {2, 0.25, 2.25}, {0, 0, 0}}}, ""},
        {"THDM TOTAL group at NLO", Model::THDM, false, false, true, ContributionType::TOTAL, "NLO",
         {{{1, 3, 4}, {2, 3, 5}, {0, 0, 0}}}, ""},
        {"MARTY at LO", Model::MARTY, true, false, true, ContributionType::BSM, "LO",
         {{{10, 5, 15}, {0, 0, 0}, {0, 0, 0}}}, ""},
        {"MARTY at NLO, SM built in", Model::MARTY, true, true, true, ContributionType::BSM, "NLO",
         {{{1, 5, 6}, {2, 0, 2}, {0, 0, 0}}}, ""},
        {"MARTY at NNLO, SM built in", Model::MARTY, true, true, true, ContributionType::BSM, "NNLO",
         {{{1, 5, 6}, {2, 0, 2}, {3, 0, 3}}}, ""},
        {"MARTY at NLO", Model::MARTY, true, false, true, ContributionType::BSM, "NLO",
         {{{10, 5, 15}, {0, 0, 0}, {0, 0, 0}}}, "Marty backend does not support QCD orders beyond LO"},
        {"MARTY at NNLO", Model::MARTY, true, false, true, ContributionType::BSM, "NNLO",
         {{{10, 5, 15}, {0, 0, 0}, {0, 0, 0}}}, "Marty backend does not support QCD orders beyond LO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The copy shares its pointers with the fixture's build. The answers and the composer are
        // therefore replaced by new objects instead of being changed in place, which would carry
        // one case's settings into the fixture. The registry stays shared, and with it the
        // factories.
        Build b = build;
        b.composer = std::make_shared<WilsonParamComposer>();
        b.model = std::make_shared<FixedAnswer<Model>>(c.model);
        b.use_marty = std::make_shared<FixedAnswer<bool>>(c.marty);
        b.sm_from_builtin = std::make_shared<FixedAnswer<bool>>(c.tol_sm);
        b.with_build_group = c.build_group;
        auto group = CoefficientGroupBuilder(*b.registry).build(b.context(id, c.model, c.marty, c.contribution));
        std::shared_ptr<CoefficientManager> manager;
        // The output of the build is captured, as the warnings are part of the outcome being
        // checked. The manager is assigned inside the lambda but declared outside, so it lives on
        // for the reads below.
        const std::string out = physical_model_test::stdout_of([&] {
            manager = CoefficientManager::Builder({{id.name, group}}, 80.0, 4.8, c.order, b.ports(), {});
        });
        const char* orders[] = {"LO", "NLO", "NNLO"};
        const auto c7 = wcoef_flha_mapping().at(WCoef::C7);
        for (int k = 0; k < 3; ++k) {
            const Triplet got = matched(*manager, id.name, "C7", orders[k]);
            for (int v = 0; v < 3; ++v) {
                EXPECT_DOUBLE_EQ(got[v], c.expected[k][v]) << orders[k] << " contribution " << v;
                // The storage key itself, as every other reader finds it.
                EXPECT_DOUBLE_EQ(wilson("OutcomeGroup_EW_SCALE", LhaID{c7.first, c7.second, k, v}),
                                 c.expected[k][v])
                    << orders[k] << " contribution " << v;
            }
        }
        // The comparison works both ways: a case with an empty warning fails on a [WARN] line of
        // whatever content, and a case with a warning fails if there is none. The count below then
        // requires the expected text exactly once.
        EXPECT_EQ(physical_model_test::contains(out, "[WARN]"), std::string(c.warning) != "") << out;
        if (*c.warning) {
            EXPECT_EQ(physical_model_test::count(out, c.warning), 1) << out;
        }
        // Each model other than the SM gets a twin, which the manager keeps as a group of its own
        // under the name of the twin's matching block.
        const bool twin = c.model != Model::SM;
        EXPECT_EQ(manager->getGroups().count(WilsonBlockNames::sm_matching(id)), twin ? 1u : 0u);
    }
}

// With TOL_AS_SM_MARTY but no function to build the built-in twin, the twin
// is the group's own Standard-Model form, matched by MARTY at LO, and both
// warnings say so.
class TwinByGroup : public CoefficientGroup {
public:
    using CoefficientGroup::CoefficientGroup;
    // Starts from a copy of the group and rebinds each map value through the reference, so the
    // original keeps its coefficients. The new coefficients are built as C7 whatever the key, so
    // the class suits a group whose sole member is C7.
    std::shared_ptr<CoefficientGroup> get_sm_group() override {
        auto twin = std::make_shared<TwinByGroup>(*this);
        twin->contribution_type = ContributionType::SM;
        for (auto& [name, coefficient] : *twin) {
            coefficient = std::make_shared<FormulaCoefficient>(
                WCoef::C7, "", ContributionType::SM,
                std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, constant(kMartySm)}}, true);
        }
        return twin;
    }
    // Copies as TwinByGroup. A copy made as another group type would lose the override of
    // get_sm_group that this test depends on.
    std::shared_ptr<CoefficientGroup> clone() const override { return std::make_shared<TwinByGroup>(*this); }
};

TEST_F(ManagerTest, MartyWithoutBuildGroupFallsBackToTheMartyTwinAtLO) {
    const SymbolId<WGroupTag> id = define_group("TwinByGroup", {WCoef::C7});
    build.model->value = Model::MARTY;
    build.use_marty->value = true;
    build.sm_from_builtin->value = true;
    // The settings conflict on purpose of the test: a built-in twin is asked for, but the ports
    // carry no function that could build one.
    build.with_build_group = false;
    // The group is put together by hand because it has to be a TwinByGroup. Name, contribution,
    // matching block, coefficient and member list are filled in here, and the manager needs them
    // before it can match the group.
    auto group = std::make_shared<TwinByGroup>(build.adapters());
    group->name = id.name;
    group->contribution_type = ContributionType::BSM;
    group->matching_storage_block = "TwinByGroup_EW_SCALE";
    group->emplace("C7", build.registry->create(build.context(id, Model::MARTY, true, ContributionType::BSM), WCoef::C7));
    group->member_ids = {SymbolId<WCoefTag>("C7")};
    std::shared_ptr<CoefficientManager> manager;
    const std::string out = physical_model_test::stdout_of(
        [&] { manager = CoefficientManager::Builder({{id.name, group}}, 80.0, 4.8, "NLO", build.ports(), {}); });
    // The SM value 10 shows that MARTY's twin was used; the built-in one would give 1 and a total
    // of 6. Although NLO was requested, the NLO entries are zero, as neither the group nor this
    // twin has a formula there.
    EXPECT_EQ(matched(*manager, id.name, "C7", "LO"), (Triplet{10, 5, 15}));
    EXPECT_EQ(matched(*manager, id.name, "C7", "NLO"), (Triplet{0, 0, 0}));
    EXPECT_EQ(physical_model_test::count(out, "TOL_AS_SM_MARTY=true but no ports_config.build_group provided"), 1);
    EXPECT_EQ(physical_model_test::count(out, "hard_coded_lo=true requested but ports_config.build_group is not set"), 1);
}

// A summed value weighs order k by (alpha_s / 4 pi)^(k - 1), alpha_s at the
// matching scale for matched values and at the hadronic scale for run values.
TEST_F(ManagerTest, SummedValuesWeighTheOrdersByTheStrongCouplingOverFourPi) {
    // Replaces the fixture's C7 with 2, 3, 7. With a weight of 0.1 these give 2.3 up to NLO and
    // 2.37 up to NNLO, so each order can be seen in the sum.
    build.registry->register_factory(WCoef::C7, Model::SM, 0, [](const BuildContext& ctx, WCoef) {
        return std::make_shared<FormulaCoefficient>("C7", ctx.group.name, by_order({2.0, 3.0, 7.0}));
    });
    const SymbolId<WGroupTag> id =
        define_group("SummedGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO});
    auto manager = build.manage({id}, "NNLO");
    auto wilson = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
    // The two couplings differ, so a sum that took the wrong one would show: up to NLO the matched
    // value is 2 + 0.1 * 3 = 2.3 and the run value 2 + 0.2 * 3 = 2.6. Both are stored under the
    // key 1 of their block, where the manager looks for alpha_s.
    for (const auto& [name, alpha_s] : {std::pair{"WPARAM_MATCH_SM", 0.1 * kFourPi}, std::pair{"WPARAM_RUN_SM", 0.2 * kFourPi}}) {
        auto block = std::make_shared<Block>();
        block->set_name(BlockName(name));
        wilson->emplace(BlockName(name), block);
        block->store(LhaID{1}, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, BlockName(name), LhaID{1}),
                                                           scalar_t(alpha_s), scalar_t(0.0), scalar_t(0.0)));
    }
    EXPECT_NEAR(manager->getFullMatchingCoefficient(id.name, "C7", "NLO", ContributionType::SM).real(), 2.3, 1e-14);
    EXPECT_NEAR(manager->getFullMatchingCoefficient(id.name, "C7", "nlo", ContributionType::TOTAL).real(), 2.3, 1e-14);
    EXPECT_NEAR(manager->getFullMatchingCoefficient(id.name, "C7", "NNLO", ContributionType::SM).real(),
                2.0 + 0.1 * 3.0 + 0.01 * 7.0, 1e-14);
    EXPECT_DOUBLE_EQ(manager->getFullMatchingCoefficient(id.name, "C7", "LO", ContributionType::SM).real(), 2.0);
    // The order "None" is accepted and gives an empty sum, so the result is zero even though an LO
    // value is stored.
    EXPECT_DOUBLE_EQ(manager->getFullMatchingCoefficient(id.name, "C7", "None", ContributionType::SM).real(), 0.0);
    EXPECT_DOUBLE_EQ(manager->getFullMatchingCoefficient(id.name, "C7", "NLO", ContributionType::BSM).real(), 0.0);
    EXPECT_NEAR(manager->getFullRunCoefficient(id.name, "C7", "NLO", ContributionType::SM, WilsonBasis::STANDARD).real(),
                2.0 + 0.2 * 3.0, 1e-14);

    // Without the block of couplings a sum over orders cannot be made: it
    // fails, naming the block, rather than keep only the LO term; LO alone
    // needs no coupling.
    wilson->erase_block(BlockName("WPARAM_MATCH_SM"));
    // Capturing the output keeps what the failing read logs off the terminal; the returned text is
    // ignored, as the check is on the exception.
    physical_model_test::stdout_of([&] {
        expect_error<std::runtime_error>(
            [&] { manager->getFullMatchingCoefficient(id.name, "C7", "NNLO", ContributionType::SM); },
            "The Wilson block WPARAM_MATCH_SM of group SummedGroup is gone from the database: build the Wilson "
            "coefficients again.");
    });
    EXPECT_DOUBLE_EQ(manager->getFullMatchingCoefficient(id.name, "C7", "LO", ContributionType::SM).real(), 2.0);
}

// A matched value read as zero is a value while its storage block stands
// and an error once the block is gone, however often the same value was
// read before: every read, by order or summed, then fails naming the block.
// Expected values: the test formula's 1, 2, 3 by order, weighed by hand.
TEST_F(ManagerTest, EveryMatchedReadOfAGoneStorageBlockFails) {
    const SymbolId<WGroupTag> id =
        define_group("GoneStorageGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO});
    auto manager = build.manage({id}, "NNLO");
    auto wilson = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
    auto block = std::make_shared<Block>();
    block->set_name(BlockName("WPARAM_MATCH_SM"));
    wilson->emplace(BlockName("WPARAM_MATCH_SM"), block);
    block->store(LhaID{1}, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, BlockName("WPARAM_MATCH_SM"),
                                                               LhaID{1}),
                                                       scalar_t(0.1 * kFourPi), scalar_t(0.0), scalar_t(0.0)));
    // The name is taken from the group before anything is erased, as it is needed both to remove
    // the block and to compose the expected message.
    const std::string storage = manager->getGroups().at(id.name)->matching_storage_block;
    auto at = [&](const char* order, ContributionType contribution) {
        // The inner lambda captures order and contribution by value, because they are parameters
        // of the outer call and are gone by the time the read happens. The manager and the id are
        // captured by reference and outlive the table of cases.
        return [&manager, &id, order, contribution] {
            return manager->getMatchingCoefficient(id.name, "C7", order, contribution).real();
        };
    };
    auto summed = [&](const char* order, ContributionType contribution) {
        return [&manager, &id, order, contribution] {
            return manager->getFullMatchingCoefficient(id.name, "C7", order, contribution).real();
        };
    };
    // The zero cases matter here as much as the others: with the block in place a BSM value of the
    // SM model is a valid 0, and once the block is gone the same read has to fail instead of
    // returning 0 again. The summed cases use the weight 0.1, for example 1 + 0.1 * 2 + 0.01 * 3 =
    // 1.23.
    const struct Case {
        const char* label;
        std::function<double()> read;
        double expected;
    } cases[] = {
        {"LO", at("LO", ContributionType::SM), 1.0},
        {"NLO", at("NLO", ContributionType::SM), 2.0},
        {"NNLO", at("nnlo", ContributionType::TOTAL), 3.0},
        {"a zero value", at("NLO", ContributionType::BSM), 0.0},
        {"summed to LO", summed("LO", ContributionType::SM), 1.0},
        {"summed to NLO", summed("NLO", ContributionType::SM), 1.0 + 0.1 * 2.0},
        {"summed to NNLO", summed("NNLO", ContributionType::TOTAL), 1.0 + 0.1 * 2.0 + 0.01 * 3.0},
        {"a zero sum", summed("NNLO", ContributionType::BSM), 0.0},
    };
    // Repeating the reads gives a remembered value, if there is one, the chance to build up before
    // the block is erased. The failures below then show that such a value is not served in place
    // of the missing block.
    for (int pass = 0; pass < 3; ++pass) {
        for (const Case& c : cases) {
            EXPECT_NEAR(c.read(), c.expected, 1e-14) << c.label << ", pass " << pass;
        }
    }
    // Just the storage block is erased; the couplings are still there. The summed reads must
    // therefore complain about the storage block and not about WPARAM_MATCH_SM.
    wilson->erase_block(BlockName(storage));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        physical_model_test::stdout_of([&] {
            expect_error<std::runtime_error>([&] { (void)c.read(); },
                                             "The Wilson block " + storage +
                                                 " of group GoneStorageGroup is gone from the database: build the "
                                                 "Wilson coefficients again.");
        });
    }
    wilson->erase_block(BlockName("WPARAM_MATCH_SM"));
}

// One row or pair of rows for each way of composing a coefficient.
constexpr const char* kRowsOfEachComposition =
    "   0305   4422   00   1   0.11   # C7: BSM and TOTAL\n"
    "   0305   4422   00   2   0.21\n"
    "   0305   6421   00   1   0.12   # C8: BSM only\n"
    "   03051313   4133   00   2   0.23   # C9: TOTAL only\n"
    "   03050707   4133   00   0   0.35   # C3: SM and TOTAL\n"
    "   03050707   4133   00   2   0.45\n";

// Coefficients given in FWCOEF (flag HAS_WILSON_INPUT): per coefficient the
// entries the block holds decide how SM, BSM and TOTAL are composed; the
// twin computes SM = 1 where FWCOEF gives no way to get it.
class FwcoefTest : public ManagerTest {
protected:
    // The coefficient blocks the card adds to the shipped Standard-Model card.
    virtual std::string input_blocks() const {
        // The columns are the two FLHA codes, the order, the contribution and the value, so the
        // first C7 row is its LO BSM part, 0.11. C10 has no row at all and is left to the computed
        // value.
        return std::string("BLOCK FWCOEF Q= 160.0\n") + kRowsOfEachComposition +
               "   03050707   6153   00   0   0.36   # C4: SM only\n"
               "   03050707   4536   00   0   0.37   # C5: all three, not consistent\n"
               "   03050707   4536   00   1   0.17\n"
               "   03050707   4536   00   2   0.99\n";
    }
    // Skips ManagerTest::SetUp and calls the one above it, because the database has to be
    // initialised from the combined card instead of by init_sm. The virtual input_blocks is called
    // from here, after construction, so a derived fixture's rows are the ones written to the card.
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        std::ifstream shipped(kShippedSmCard);
        std::stringstream text;
        // The coefficient blocks are appended to the shipped card, so the Standard-Model inputs
        // stay as shipped and the result is one card that init can read.
        text << shipped.rdbuf() << input_blocks();
        TolvarinConfig config;
        // The flag HAS_WILSON_INPUT makes the initialisation take in the coefficient blocks. The
        // build has its own answer to the same question, has_input, set at the end of SetUp; both
        // are needed for the manager to use the rows.
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        config.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
        const std::filesystem::path path = card("fwcoef.flha", text.str());
        physical_model_test::stdout_of([&] { TolvarinMaster().init(path.native(), config); });
        build.connect();
        // The SM factories return 1 for each listed coefficient, so an SM value of 1 in a result
        // means it was computed, and another value means it came from the card.
        for (WCoef coef : {WCoef::C3, WCoef::C4, WCoef::C5, WCoef::C7, WCoef::C8, WCoef::C9, WCoef::C10}) {
            build.registry->register_factory(coef, Model::SM, 0, [](const BuildContext& ctx, WCoef asked) {
                return std::make_shared<FormulaCoefficient>(wcoef_mapping().at(asked), ctx.group.name,
                                                            by_order({1.0, 1.0, 1.0}));
            });
        }
        build.has_input->value = true;
    }
};

TEST_F(FwcoefTest, EntriesGivenDecideTheComposition) {
    const SymbolId<WGroupTag> id = define_group(
        "InputGroup", {WCoef::C7, WCoef::C8, WCoef::C9, WCoef::C10, WCoef::C3, WCoef::C4, WCoef::C5});
    auto manager = build.manage({id}, "LO");
    // Expected values follow from the rows: C7 has SM = 0.21 - 0.11 = 0.10, C9 has BSM = 0.23 - 1
    // = -0.77, and C3 has BSM = 0.45 - 0.35 = 0.10. For C5 the given parts add up to 0.54, yet the
    // given total 0.99 is kept.
    const std::pair<const char*, Triplet> cases[] = {
        {"C7", {0.10, 0.11, 0.21}},   // SM = TOTAL - BSM of the input
        {"C8", {1.0, 0.12, 1.12}},    // TOTAL = computed SM + BSM
        {"C9", {1.0, -0.77, 0.23}},   // BSM = TOTAL - computed SM
        {"C10", {1.0, 0.0, 1.0}},     // nothing given: TOTAL = computed SM
        {"C3", {0.35, 0.10, 0.45}},
        {"C4", {0.36, 0.0, 0.36}},
        {"C5", {0.37, 0.17, 0.99}},   // taken as given
    };
    for (const auto& [member, expected] : cases) {
        const Triplet got = matched(*manager, id.name, member, "LO");
        for (int v = 0; v < 3; ++v) {
            // A tolerance is used because differences of decimal fractions such as 0.21 - 0.11 are
            // not exact in binary.
            EXPECT_NEAR(got[v], expected[v], 1e-15) << member << " contribution " << v;
        }
        // The twin's formula would give 1 for C7, but the twin must report 0.10, the SM part that
        // follows from the card. The group and its twin would otherwise disagree on the same
        // quantity.
        const scalar_t twin = manager->getMatchingCoefficient(WilsonBlockNames::sm_matching(id), member, "LO",
                                                               ContributionType::SM);
        EXPECT_NEAR(twin.real(), expected[0], 1e-15) << member << ": the twin's SM follows the input";
        const auto pair = WCoefMapper::flha_base(WCoefMapper::id_of(member));
        // Reads the entries straight from the database under the keys other readers use, so the
        // check doesn't depend on the manager's own lookup.
        for (std::int64_t v = 0; v < 3; ++v) {
            EXPECT_NEAR(wilson("InputGroup_EW_SCALE", LhaID{pair.first, pair.second, 0, v}), expected[v], 1e-15)
                << member << " stored under contribution " << v;
        }
        EXPECT_NEAR(wilson("InputGroup_EW_SCALE_SM", LhaID{pair.first, pair.second, 0, 0}), expected[0], 1e-15)
            << member << " in the twin's block";
    }
    // The block header gives Q= 160.0, and that value must end up as entry 1 of EW_SCALE.
    EXPECT_DOUBLE_EQ(wilson("EW_SCALE", LhaID{1}), 160.0) << "the input's scale is the matching scale";
}

// Under HAS_WILSON_INPUT the group's own formulas never run, so no patch
// reaches the group; the twin, whose Standard-Model formula fills what the
// input leaves open, takes the patches as in any matching.
TEST_F(FwcoefTest, PatchesReachOnlyTheTwinWhenCoefficientsAreInput) {
    const SymbolId<WGroupTag> id = define_group("PatchedInput", {WCoef::C7, WCoef::C10});
    CoefficientManager::Groups groups{{id.name, build.group(id)}};
    WilsonPortsConfig ports = build.ports();
    // Both patches have the same form and target the SM part at LO. They differ in the member: C10
    // is absent from the card and C7 is fully determined by it, so one patch shows in the result
    // and the other does not.
    for (const char* member : {"C10", "C7"}) {
        WilsonMatchingPatch patch;
        patch.group = "PatchedInput";
        patch.coefficient = member;
        patch.order = QCDOrder::LO;
        patch.contribution = ContributionType::SM;
        patch.compute = [](const ParamSrc&) { return scalar_t(0.5); };
        ports.patches.push_back(patch);
    }
    auto manager = CoefficientManager::Builder(groups, 80.0, 4.8, "LO", ports, {});
    // Each key joins the block that was patched and the position of the patch in ports.patches.
    // Both name the twin's block; a key with PatchedInput_EW_SCALE would mean that the group
    // itself had been patched.
    EXPECT_EQ(manager->get_applied_patch_keys(),
              (std::set<std::string>{"PatchedInput_EW_SCALE_SM|0", "PatchedInput_EW_SCALE_SM|1"}));
    // The patch adds to the formula: the computed 1 plus 0.5 gives 1.5, and without a card row
    // TOTAL takes over that SM value.
    EXPECT_EQ(matched(*manager, id.name, "C10", "LO"), (Triplet{1.5, 0.0, 1.5}))
        << "nothing given: the patched twin's SM value";
    // The twin's patched C7 formula would also give 1.5, but the card yields SM = 0.21 - 0.11 =
    // 0.10, so the patch leaves no trace in the stored values.
    const Triplet c7 = matched(*manager, id.name, "C7", "LO");
    EXPECT_NEAR(c7[0], 0.10, 1e-15) << "the input decides; the patched twin formula is not read";
    EXPECT_NEAR(c7[2], 0.21, 1e-15);
    const auto c10 = wcoef_flha_mapping().at(WCoef::C10);
    // Evaluates the formula of the group's own coefficient directly. A patch that had reached it
    // would give 1.5 here.
    EXPECT_DOUBLE_EQ(manager->getCoefficientGroup(id.name)->at("C10")->get_func(QCDOrder::LO)(ParamSrc({}, "")).real(),
                     1.0)
        << "the group's own coefficient is left as built";
    EXPECT_DOUBLE_EQ(wilson("PatchedInput_EW_SCALE_SM", LhaID{c10.first, c10.second, 0, 0}), 1.5);
}

// Complex coefficients on a card: each composed value is its FWCOEF row
// plus i times the IMFWCOEF row of the same codes, order and contribution,
// through every way of composing of the table above; an IMFWCOEF row alone
// gives a purely imaginary entry, and a row of another order is not mixed
// in.
class ComplexFwcoefTest : public FwcoefTest {
protected:
    // Called by the inherited SetUp in place of the real-valued rows. The C4 and C5 rows are left
    // out, and C10 now has imaginary rows and no FWCOEF row.
    std::string input_blocks() const override {
        return std::string("BLOCK FWCOEF Q= 160.0\n") + kRowsOfEachComposition +
               "BLOCK IMFWCOEF Q= 160.0\n"
               "   0305   4422   00   1   0.5\n"
               "   0305   4422   00   2   0.7\n"
               "   0305   6421   00   1   -0.25\n"
               "   03051313   4133   00   2   0.125\n"
               "   03050707   4133   00   0   0.0625\n"
               "   03050707   4133   00   2   1.5\n"
               "   03051313   4137   00   1   2.0   # C10: the new physics purely imaginary\n"
               "   03051313   4137   01   1   9.0   # another order stays apart\n";
    }
};

TEST_F(ComplexFwcoefTest, ImaginaryRowsAreTheImaginaryPartsOfTheSameEntries) {
    const SymbolId<WGroupTag> id =
        define_group("ComplexInputGroup", {WCoef::C7, WCoef::C8, WCoef::C9, WCoef::C10, WCoef::C3});
    auto manager = build.manage({id}, "LO");
    using Values = std::array<scalar_t, 3>;  // SM, BSM, TOTAL
    // By the composition rules with z = FWCOEF + i IMFWCOEF for every row,
    // the computed SM being 1.
    const std::pair<const char*, Values> cases[] = {
        {"C7", {scalar_t(0.10, 0.2), scalar_t(0.11, 0.5), scalar_t(0.21, 0.7)}},  // SM = TOTAL - BSM
        {"C8", {scalar_t(1.0, 0.0), scalar_t(0.12, -0.25), scalar_t(1.12, -0.25)}},
        {"C9", {scalar_t(1.0, 0.0), scalar_t(-0.77, 0.125), scalar_t(0.23, 0.125)}},
        {"C10", {scalar_t(1.0, 0.0), scalar_t(0.0, 2.0), scalar_t(1.0, 2.0)}},  // IMFWCOEF alone: BSM = 2i
        {"C3", {scalar_t(0.35, 0.0625), scalar_t(0.10, 1.4375), scalar_t(0.45, 1.5)}},
    };
    // The composition applies to real and imaginary parts alike: for C7 the SM part is 0.7 - 0.5 =
    // 0.2, and for C3 the BSM part is 1.5 - 0.0625 = 1.4375. Where the SM value is computed it is
    // real, so in C8 the imaginary part of BSM passes unchanged into TOTAL.
    for (const auto& [member, expected] : cases) {
        for (int c = 0; c < 3; ++c) {
            // The manager is queried directly, since the helper matched requires a zero imaginary
            // part.
            const scalar_t got =
                manager->getMatchingCoefficient(id.name, member, "LO", static_cast<ContributionType>(c));
            EXPECT_NEAR(got.real(), expected[c].real(), 1e-15) << member << " contribution " << c;
            EXPECT_NEAR(got.imag(), expected[c].imag(), 1e-15) << member << " contribution " << c;
        }
        const scalar_t twin = manager->getMatchingCoefficient(WilsonBlockNames::sm_matching(id), member, "LO",
                                                               ContributionType::SM);
        EXPECT_NEAR(twin.imag(), expected[0].imag(), 1e-15) << member << ": the twin's SM follows the input";
    }
}

// A coefficient set from a script as a complex number keeps its imaginary
// part, and the IMFWCOEF row of the entry adds to it.
TEST_F(ComplexFwcoefTest, AComplexValueSetOnAnEntryReachesTheCoefficient) {
    const SymbolId<WGroupTag> id = define_group("SetComplexGroup", {WCoef::C8, WCoef::C10});
    auto manager = build.manage({id}, "LO");
    const auto c8 = wcoef_flha_mapping().at(WCoef::C8);
    // The entry is changed after the manager was built, and the next read must pick it up. The key
    // means LO and BSM. The new 0.5 + 0.75i replaces the card's 0.12, while the IMFWCOEF row of
    // -0.25 still counts, which gives 0.5 + 0.5i.
    Parameters::GetInstance(ParameterType::WILSON)
        ->setBlockValue(FWCOEF, LhaID{c8.first, c8.second, 0, 1}, scalar_t(0.5, 0.75));
    const scalar_t bsm = manager->getMatchingCoefficient(id.name, "C8", "LO", ContributionType::BSM);
    EXPECT_NEAR(bsm.real(), 0.5, 1e-15);
    EXPECT_NEAR(bsm.imag(), 0.75 - 0.25, 1e-15);
}

// A row of an order above the one the group is built at is read by nothing
// of the build: one warning names the row, its block and the built order.
// Built at that order, the row is read and nothing is said.
TEST_F(ComplexFwcoefTest, ARowAboveTheBuiltOrderIsNamed) {
    const SymbolId<WGroupTag> id = define_group("OrderedInputGroup", {WCoef::C10});
    // The row is named by its key joined with underscores: two codes, order 1 (NLO) and
    // contribution 1 (BSM). The leading zero of the first code on the card does not appear, as
    // codes are integers.
    const std::string warning =
        "[WARN] The row 3051313_4137_1_1 of IMFWCOEF (C10 at NLO, new-physics part) is not read: the group "
        "OrderedInputGroup is built at LO, and its coefficients of higher orders are zero.\n";
    // The returned manager is dropped at the end of the statement, so it is gone before the same
    // group is built again at NLO.
    const std::string at_lo = physical_model_test::stdout_of([&] { (void)build.manage({id}, "LO"); });
    EXPECT_NE(at_lo.find(warning), std::string::npos) << at_lo;
    // The first and the last occurrence coincide, so the warning is printed once.
    EXPECT_EQ(at_lo.find(warning), at_lo.rfind(warning)) << at_lo;
    std::shared_ptr<CoefficientManager> at_nlo;
    const std::string said = physical_model_test::stdout_of([&] { at_nlo = build.manage({id}, "NLO"); });
    EXPECT_EQ(said.find("is not read"), std::string::npos) << said;
    // Built at NLO, the row is used: the BSM value at that order has the imaginary part 9 given on
    // the card.
    const scalar_t nlo = at_nlo->getMatchingCoefficient(id.name, "C10", "NLO", ContributionType::BSM);
    EXPECT_EQ(nlo.imag(), 9.0);
}

// Run values: the SM and BSM matched values are run on their own (here by
// an identity) and summed into TOTAL; the systematic error of each entry is
// its contribution's number.
TEST_F(ManagerTest, RunBlocksHoldTheRunSmAndBsmValuesAndTheirSum) {
    // A custom group has to be known in two places: its name in GroupMapper, and its members and
    // running functions in GroupDefinitions. A group that lacks the name fails when it is matched.
    GroupMapper::register_custom("RunGroup", {}, std::nullopt);
    GroupDefinition definition;
    definition.name = SymbolId<WGroupTag>("RunGroup");
    definition.members = {WCoef::C7, WCoef::C9};
    // The running functions below keep a reference to this vector and are run when blocks are
    // evaluated. It is declared before the manager and so outlives it.
    std::vector<QCDOrder> calls;
    for (QCDOrder k : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        CoefficientGroupSources sources = identity_running(k);
        // Records its order and runs C7 by an identity. The result is returned under "c7" in lower
        // case and must still reach the member C7. C9 is left out on purpose, to see what a member
        // without a run value reads.
        sources.running = [k, &calls](const CoefficientGroupSources::MatchedValues& m, const BlockSrc&) {
            calls.push_back(k);
            EXPECT_EQ(m.size(), 3u) << "every used order is handed to every running function";
            return CoefficientGroupSources::Values{{SymbolId<WCoefTag>("c7"), m.at(k).at(SymbolId<WCoefTag>("C7"))}};
        };
        definition.sources[WilsonBasis::STANDARD][k] = sources;
    }
    // The second basis runs every member by the plain identity. C9 therefore has values in
    // TRADITIONAL and zeros in STANDARD, which shows that the two bases do not share results.
    definition.sources[WilsonBasis::TRADITIONAL][QCDOrder::LO] = identity_running(QCDOrder::LO);
    definition.sources[WilsonBasis::TRADITIONAL][QCDOrder::NLO] = identity_running(QCDOrder::NLO);
    definition.sources[WilsonBasis::TRADITIONAL][QCDOrder::NNLO] = identity_running(QCDOrder::NNLO);
    GroupDefinitions::register_custom(definition);

    build.model->value = Model::THDM;
    auto manager = build.manage({definition.name}, "NNLO");
    // Each basis has three blocks: two intermediate ones for the run SM and BSM values, and the
    // final one that holds both and their sum.
    for (const char* block : {"RunGroup_B_SCALE_STANDARD", "RunGroup_B_SCALE_STANDARD__SM_INTERMEDIATE",
                              "RunGroup_B_SCALE_STANDARD__BSM_INTERMEDIATE", "RunGroup_B_SCALE_TRADITIONAL",
                              "RunGroup_B_SCALE_TRADITIONAL__SM_INTERMEDIATE",
                              "RunGroup_B_SCALE_TRADITIONAL__BSM_INTERMEDIATE"}) {
        EXPECT_TRUE(holds(ParameterType::WILSON, block)) << block;
    }
    const char* orders[] = {"LO", "NLO", "NNLO"};
    for (int k = 0; k < 3; ++k) {
        // At LO this is 1, 0.5 and 1.5. The comparison is exact, which works because the constants
        // and their sums are exact in binary.
        EXPECT_EQ(run(*manager, "RunGroup", "C7", orders[k]), (Triplet{kBuiltinSm[k], kThdm[k], kBuiltinSm[k] + kThdm[k]}))
            << orders[k];
        EXPECT_EQ(run(*manager, "RunGroup", "C9", orders[k]), (Triplet{0, 0, 0}))
            << "a member the running function leaves out reads zero";
        EXPECT_EQ(run(*manager, "RunGroup", "C9", orders[k], WilsonBasis::TRADITIONAL),
                  (Triplet{kBuiltinSm[k], kThdm[k], kBuiltinSm[k] + kThdm[k]}));
    }
    ASSERT_FALSE(calls.empty());
    // The number of evaluations isn't fixed, so the check is on the pattern: whole passes of NNLO,
    // NLO, LO, one after another. An interrupted or reordered pass would shift the rest and fail.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i], (std::array<QCDOrder, 3>{QCDOrder::NNLO, QCDOrder::NLO, QCDOrder::LO}[i % 3]))
            << "every run goes from the highest order down";
    }

    const auto final_block = parameters(ParameterType::WILSON)->get_accessor()->at(BlockName("RunGroup_B_SCALE_STANDARD"));
    const auto pair = wcoef_flha_mapping().at(WCoef::C7);
    for (int c = 0; c < 3; ++c) {
        // Takes the NLO entries as a sample. The error pair holds 0 first and then the
        // contribution number as the systematic error, so the SM, BSM and TOTAL entries carry 0, 1
        // and 2.
        const auto entry = final_block->retrieve(LhaID{pair.first, pair.second, 1, c});
        EXPECT_EQ(entry->get_std().first, scalar_t(0.0));
        EXPECT_EQ(entry->get_std().second, scalar_t(static_cast<double>(c))) << "systematic error = contribution";
    }
    EXPECT_EQ(manager->getGroupBases(definition.name),
              (std::unordered_set<WilsonBasis>{WilsonBasis::STANDARD, WilsonBasis::TRADITIONAL}));
}

// The run blocks see the matched values through their view alone: a group
// whose running functions do not list its matching block runs nothing, and
// its final run block holds zeros for every member at every used order.
TEST_F(ManagerTest, RunningWithoutTheMatchingBlockAmongItsSourcesGivesZeros) {
    GroupMapper::register_custom("BlindRunGroup", {}, std::nullopt);
    GroupDefinition definition;
    definition.name = SymbolId<WGroupTag>("BlindRunGroup");
    definition.members = {WCoef::C7, WCoef::C9};
    int calls = 0;
    for (QCDOrder k : {QCDOrder::LO, QCDOrder::NLO}) {
        // The sources name SMINPUTS and leave out the matching block, which a running function
        // normally lists through the placeholder $MATCHING_BLOCK$. Without it the run blocks have
        // no matched values to hand over.
        CoefficientGroupSources sources;
        sources.blocks[ParameterType::SM] = {"SMINPUTS"};
        // If it were called, this function would raise the counter and ask for the LO values. The
        // counter staying at 0 shows that the zeros below come from skipping the function and not
        // from its result.
        sources.running = [&calls](const CoefficientGroupSources::MatchedValues& m, const BlockSrc&) {
            ++calls;
            return m.at(QCDOrder::LO);
        };
        definition.sources[WilsonBasis::STANDARD][k] = sources;
    }
    GroupDefinitions::register_custom(definition);
    // The THDM gives non-zero SM and BSM values at matching (1 and 0.5), so zeros after running
    // cannot be explained by zero input.
    build.model->value = Model::THDM;
    auto manager = build.manage({definition.name}, "NLO");

    EXPECT_EQ(matched(*manager, "BlindRunGroup", "C7", "LO"), (Triplet{1.0, 0.5, 1.5})) << "matched as usual";
    EXPECT_EQ(run(*manager, "BlindRunGroup", "C7", "NLO"), (Triplet{0.0, 0.0, 0.0}));
    const auto final_block =
        parameters(ParameterType::WILSON)->get_accessor()->at(BlockName("BlindRunGroup_B_SCALE_STANDARD"));
    for (WCoef coef : {WCoef::C7, WCoef::C9}) {
        const auto pair = wcoef_flha_mapping().at(coef);
        for (std::int64_t k = 0; k < 3; ++k) {
            for (std::int64_t c = 0; c < 3; ++c) {
                const LhaID key{pair.first, pair.second, k, c};
                // A build at NLO stores the order indices 0 and 1 but not 2. For each member that
                // is 2 orders times 3 contributions, six entries. The check is an ASSERT because
                // the entry is retrieved right after it.
                ASSERT_EQ(final_block->contains(key), k < 2) << wcoef_mapping().at(coef) << " " << key.to_string();
                if (k < 2) {
                    EXPECT_EQ(final_block->retrieve(key)->get_val(), scalar_t(0.0, 0.0)) << key.to_string();
                }
            }
        }
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ManagerTest, RunValuesFollowANewScaleAtTheirNextRead) {
    // C7 matched = ln(mu_W / M_Z) at LO; run = matched * mu_b.
    build.registry->register_factory(WCoef::C7, Model::SM, 0, [](const BuildContext& ctx, WCoef) {
        const ParamId scale(ParameterType::WILSON, BlockName("EW_SCALE"), LhaID{1});
        const ParamId mz(ParameterType::SM, BlockName("SMINPUTS"), LhaID{4});
        // The formula lists both parameters as its sources and reads them through src. That is how
        // the stored value comes to depend on EW_SCALE and is worked out again once the scale
        // changes. The ids are captured by value, as the lambda outlives the factory call.
        OrderFormula lo{{scale, mz}, [scale, mz](const ParamSrc& src) {
                            return scalar_t(std::log(src.get_val(scale).real() / src.get_val(mz).real()));
                        }};
        return std::make_shared<FormulaCoefficient>("C7", ctx.group.name, std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, lo}});
    });
    GroupMapper::register_custom("ScaleGroup", {}, std::nullopt);
    GroupDefinition definition;
    definition.name = SymbolId<WGroupTag>("ScaleGroup");
    definition.members = {WCoef::C7};
    CoefficientGroupSources lo;
    // The placeholder stands for the group's own matching block, so the definition needn't know
    // its name. B_SCALE is listed too because the running function reads mu_b from it, and the run
    // value has to follow when mu_b changes.
    lo.blocks[ParameterType::WILSON] = {"$MATCHING_BLOCK$", "B_SCALE"};
    lo.running = [](const CoefficientGroupSources::MatchedValues& m, const BlockSrc& src) {
        const auto c7 = SymbolId<WCoefTag>("C7");
        return CoefficientGroupSources::Values{{c7, m.at(QCDOrder::LO).at(c7) * src.get_val("B_SCALE", 1)}};
    };
    definition.sources[WilsonBasis::STANDARD][QCDOrder::LO] = lo;
    GroupDefinitions::register_custom(definition);

    const double mz = value(ParameterType::SM, "SMINPUTS", LhaID{4});
    auto manager = build.manage({definition.name}, "LO", 160.0, 4.2);
    EXPECT_NEAR(run(*manager, "ScaleGroup", "C7", "LO")[0], std::log(160.0 / mz) * 4.2, 1e-13);
    // Both scales change without a new build. The reads that follow must give ln(80 / M_Z) and
    // ln(80 / M_Z) * 5, so the run block sees the new hadronic scale and, through the matching
    // block, the new matching scale.
    manager->update(80.0, 5.0);
    EXPECT_NEAR(matched(*manager, "ScaleGroup", "C7", "LO")[2], std::log(80.0 / mz), 1e-13);
    EXPECT_NEAR(run(*manager, "ScaleGroup", "C7", "LO")[2], std::log(80.0 / mz) * 5.0, 1e-13);
    // The hadronic scale is the last one written, with the new value, so update writes it after
    // the matching scale.
    EXPECT_EQ(build.scales->writes.back(), (std::pair{ScaleType::HADRONIC, 5.0}));
}

TEST_F(ManagerTest, RunningFailuresNameGroupBasisAndOrder) {
    // The definition has an LO running function, but the group is built at NLO. Building succeeds
    // and the first read of a run value fails. The message names NLO although LO was asked for,
    // because the orders are run from the highest down and all used orders are needed.
    const SymbolId<WGroupTag> missing = define_group("MissingNlo", {WCoef::C7}, {QCDOrder::LO});
    auto manager = build.manage({missing}, "NLO");
    expect_error<std::invalid_argument>(
        [&] { run(*manager, "MissingNlo", "C7", "LO"); },
        "Missing Wilson running function for group=MissingNlo, basis=STANDARD, order=NLO");

    GroupMapper::register_custom("Outsider", {}, std::nullopt);
    GroupDefinition outsider;
    outsider.name = SymbolId<WGroupTag>("Outsider");
    outsider.members = {WCoef::C7};
    CoefficientGroupSources lo = identity_running(QCDOrder::LO);
    // Returns a value for C9 in a group whose sole member is C7. The result is rejected with an
    // error instead of being stored or dropped silently.
    lo.running = [](const CoefficientGroupSources::MatchedValues&, const BlockSrc&) {
        return CoefficientGroupSources::Values{{SymbolId<WCoefTag>("C9"), scalar_t(1.0)}};
    };
    outsider.sources[WilsonBasis::STANDARD][QCDOrder::LO] = lo;
    GroupDefinitions::register_custom(outsider);
    // The first manager is still alive here. Two managers can exist side by side as they hold
    // groups of different names.
    auto second = build.manage({outsider.name}, "LO");
    expect_error<std::invalid_argument>(
        [&] { run(*second, "Outsider", "C7", "LO"); },
        "Wilson running function returned coefficient 'C9' outside the group member list for group=Outsider, "
        "basis=STANDARD, order=LO");
}

TEST_F(ManagerTest, QueriesAndLookupFailures) {
    const SymbolId<WGroupTag> id = define_group("QueryGroup", {WCoef::C7});
    auto manager = build.manage({id}, "LO");
    EXPECT_EQ(manager->getModel(), "SM");
    // Group names are matched exactly, but a name that differs in letter case is close enough for
    // the message to suggest the right one.
    expect_error<std::out_of_range>([&] { manager->getMatchingCoefficient("querygroup", "C7", "LO", ContributionType::SM); },
                                    "map::at: no Wilson coefficient group querygroup is built on this interface; the "
                                    "closest group built is QueryGroup. Build the group (WilsonBuildConfig.groups) or "
                                    "add it with add_custom_group before reading it.");
    expect_error<std::out_of_range>([&] { manager->getMatchingCoefficient("QueryGroup", "c7", "LO", ContributionType::SM); },
                                    "Coefficient 'c7' not found in group 'QueryGroup'");
    // This lookup has its own wording: it lists the groups held instead of suggesting one.
    expect_error<std::out_of_range>([&] { manager->getCoefficientGroup("Absent"); },
                                    "Coefficient group Absent not found in manager. Existing groups are:\n"
                                    "\t- QueryGroup\n");
    const std::string printed =
        physical_model_test::stdout_of([&] { manager->printGroupCoefficients("QueryGroup"); });
    EXPECT_TRUE(physical_model_test::contains(printed, "C7 --------------------------------\nLO at mu_W: (1,0)\n"
                                                       "LO at mu_h: (0,0)\n"))
        << "the matched TOTAL value; nothing was run\n" << printed;
    expect_error<std::out_of_range>([&] { manager->printGroupCoefficients("Absent"); },
                                    "Coefficient group Absent not found in manager. Existing groups are:\n"
                                    "\t- QueryGroup\n");
    // A null group can be registered and is handed back as null. Asking it for a value must end in
    // an out_of_range exception and not in a null dereference.
    manager->registerCoefficientGroup("Empty", nullptr);
    EXPECT_EQ(manager->getCoefficientGroup("Empty"), nullptr);
    EXPECT_THROW(manager->getMatchingCoefficient("Empty", "C7", "LO", ContributionType::SM), std::out_of_range);

    CoefficientManager bare(build.ports());
    expect_error<std::out_of_range>([&] { bare.getCoefficientGroup("X"); },
                                    "Coefficient group X not found in manager. Existing groups are:\n");
}


// A parameter helper that records its calls and how many scales had been
// written by then.
class RecordingHelper : public IWilsonParameterHelper {
public:
    // The base class gets a null pointer, which is enough because the overrides here do not use
    // what the base holds. The calls go to a vector owned by the test, so they can be inspected
    // after the helper is gone.
    RecordingHelper(std::string tag, std::vector<std::string>& calls, const DatabaseScaleSetter& scales)
        : IWilsonParameterHelper(nullptr), tag(std::move(tag)), calls(calls), scales(scales) {}
    void init(int lepton, SymbolId<WGroupTag> group) override {
        // The number of scale writes at the time of the call is part of the record. "after 0 scale
        // writes" then proves that the helpers ran before a scale was set.
        calls.push_back(tag + " " + std::to_string(lepton) + " " + group.name + " after " +
                        std::to_string(scales.writes.size()) + " scale writes");
    }
    void cleanup() override {}
    void init_scale_independent_block(int) override {}
    void init_matching_block() override {}
    void init_running_block(SymbolId<WGroupTag>) override {}

private:
    std::string tag;
    // Both references belong to the test and must outlive the helper; the vector is also shared by
    // several helpers, which is what puts their calls into one sequence.
    std::vector<std::string>& calls;
    const DatabaseScaleSetter& scales;
};

// Helpers by model, then groups in byte order of their names (upper case
// before lower case), all before anything is registered; then every group is
// matched and run before the next.
TEST_F(ManagerTest, BuilderInitialisesHelpersThenMatchesAndRunsGroupsInByteOrder) {
    CoefficientManager::Groups groups;
    // The names are added in neither of the possible orders. Upper-case O sorts before lower-case
    // o in byte order, so the expected sequence is OrderMid, OrderZeta, orderAlpha; an order that
    // ignored case would start with orderAlpha.
    for (const char* name : {"orderAlpha", "OrderZeta", "OrderMid"}) {
        const SymbolId<WGroupTag> id = define_group(name, {WCoef::C7}, {QCDOrder::LO});
        groups[id.name] = build.group(id);
    }
    std::vector<std::string> calls;
    // SUSY is listed before SM, yet the SM helper is expected first, so the order of the calls
    // does not come from this list.
    CoefficientManager::Helpers helpers{
        {Model::SUSY, std::make_shared<RecordingHelper>("susy", calls, *build.scales)},
        {Model::SM, std::make_shared<RecordingHelper>("sm", calls, *build.scales)}};
    // The step messages are logged at DEBUG. The level belongs to a shared logger and is put back
    // to INFO after the build, so the tests that follow are not affected.
    Logger::getInstance()->setLevel(Logger::DEBUG);
    const std::string out = physical_model_test::stdout_of(
        [&] { CoefficientManager::Builder(groups, 80.0, 4.8, "LO", build.ports(), helpers); });
    Logger::getInstance()->setLevel(Logger::INFO);
    // There are two helpers and three groups, hence six calls: one helper goes through all groups
    // before the next one starts. The 2 in each record is the lepton argument.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "sm 2 OrderMid after 0 scale writes", "sm 2 OrderZeta after 0 scale writes",
                         "sm 2 orderAlpha after 0 scale writes", "susy 2 OrderMid after 0 scale writes",
                         "susy 2 OrderZeta after 0 scale writes", "susy 2 orderAlpha after 0 scale writes"}));
    const std::vector<std::string> steps{
        "(CoefficientManager) Registering coefficient group OrderMid",
        "(CoefficientManager) Registering coefficient group OrderZeta",
        "(CoefficientManager) Registering coefficient group orderAlpha",
        "(CoefficientManager) Setting matching scale",
        "(CoefficientManager) Setting hadronic scale",
        "(CoefficientManager) Initializing group matching OrderMid at LO",
        "(CoefficientManager) Initializing group hadronic OrderMid at LO",
        "(CoefficientManager) Initializing group matching OrderZeta at LO",
        "(CoefficientManager) Initializing group hadronic OrderZeta at LO",
        "(CoefficientManager) Initializing group matching orderAlpha at LO",
        "(CoefficientManager) Initializing group hadronic orderAlpha at LO",
        "(CoefficientManager) Manager successfully initialized",
    };
    std::size_t at = 0;
    // Each search starts where the last match ended, so the steps have to appear in this order,
    // while other lines may stand between them.
    for (const std::string& step : steps) {
        const std::size_t found = out.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << out;
        at = found + step.size();
    }
    // Three groups are built but each scale is written once, the matching scale before the
    // hadronic one.
    EXPECT_EQ(build.scales->writes,
              (std::vector<std::pair<ScaleType, double>>{{ScaleType::MATCHING, 80.0}, {ScaleType::HADRONIC, 4.8}}));
}

TEST_F(ManagerTest, BuilderWithoutGroupsWritesNoScaleAndLogsNothing) {
    std::vector<std::string> calls;
    Logger::getInstance()->setLevel(Logger::DEBUG);
    std::shared_ptr<CoefficientManager> manager;
    // The level is DEBUG here too, so empty output means that the builder took none of the steps
    // it would log. A helper is passed although there are no groups; helpers are initialised per
    // group, so it must not be called.
    const std::string out = physical_model_test::stdout_of([&] {
        manager = CoefficientManager::Builder({}, 80.0, 4.8, "NNLO", build.ports(),
                                              {{Model::SM, std::make_shared<RecordingHelper>("sm", calls, *build.scales)}});
    });
    Logger::getInstance()->setLevel(Logger::INFO);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(build.scales->writes.empty());
    EXPECT_TRUE(manager->getGroups().empty());
}

TEST_F(ManagerTest, DestructorWithoutComposerOnlyLogs) {
    // Works on its own copy of the ports, so the fixture's build keeps its composer for the
    // teardown.
    WilsonPortsConfig ports = build.ports();
    ports.composer = nullptr;
    auto manager = std::make_shared<CoefficientManager>(ports);
    Logger::getInstance()->setLevel(Logger::TRACE);
    // At TRACE the destructor's own message becomes visible. Exactly one line is expected: with no
    // composer there is nothing through which blocks could be removed, and that must not fail.
    const std::string out = physical_model_test::stdout_of([&] { manager.reset(); });
    Logger::getInstance()->setLevel(Logger::INFO);
    EXPECT_EQ(physical_model_test::count(out, "\n"), 1) << out;
    EXPECT_TRUE(physical_model_test::contains(out, "Call to CoefficientManager destructor")) << out;
}

// Mended: a build that fails releases its half-built manager while the
// failure unwinds; a removal that fails then is logged, the other blocks go,
// and the build's own failure reaches the caller (a throwing destructor
// during unwinding ended the process).
TEST_F(ManagerTest, FailedBuildUnwindsPastAFailingRemoval) {
    // Known to the definitions, not to the group names: the build succeeds,
    // the matching fails once the group's own values are composed.
    GroupDefinition definition;
    // The name is deliberately not registered with GroupMapper, which is what makes the matching
    // fail with a message containing "unknown".
    definition.name = SymbolId<WGroupTag>("UnnamedForMatching");
    definition.members = {WCoef::C7};
    GroupDefinitions::register_custom(definition);
    CoefficientManager::Groups groups{{definition.name.name, build.group(definition.name)}};
    // Adds an entry of its own to the composer that the build uses. Its id has a block and a key
    // but no parameter type, and the removal of the composed blocks comes across it while the
    // failure unwinds.
    build.composer->compose_parameter(ParamId(BlockName("D_SCALE"), LhaID{7}), {},
                                      [](const ParamSrc&, std::shared_ptr<DependentParameter> p) {
                                          p->set_expected(scalar_t(1.0));
                                      });
    const std::string out = physical_model_test::stdout_of([&] {
        expect_error<std::runtime_error>(
            [&] { CoefficientManager::Builder(groups, 80.0, 4.8, "LO", build.ports(), {}); }, "unknown");
    });
    EXPECT_TRUE(physical_model_test::contains(out, "Removing the blocks of a Wilson build failed:")) << out;
    // The group's matching block had been composed before the failure. It must be gone although
    // the removal of another block failed, so the removal carries on past an error.
    EXPECT_FALSE(holds(ParameterType::WILSON, "UnnamedForMatching_EW_SCALE")) << "the other blocks are removed";
}

// With the order LO only the LO running function runs, it is handed the LO
// values of its contribution alone (never TOTAL, never a higher order), and
// the final block holds nothing above LO.
TEST_F(ManagerTest, RunningAtLoUsesOnlyTheLoFunctionAndTheMatchedValuesOfOneContribution) {
    GroupMapper::register_custom("LoRunGroup", {}, std::nullopt);
    GroupDefinition definition;
    definition.name = SymbolId<WGroupTag>("LoRunGroup");
    definition.members = {WCoef::C7, WCoef::C9};
    std::vector<std::string> calls;
    for (QCDOrder k : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        CoefficientGroupSources sources = identity_running(k);
        // Writes down what it was handed as text: its own order, then each order in the map with
        // the C7 value. A call that also received NLO values would give a longer string and miss
        // the expected list. std::to_string prints six decimals, hence "LO C7=0.500000".
        sources.running = [k, &calls](const CoefficientGroupSources::MatchedValues& m, const BlockSrc&) {
            std::string seen = order_mapping().at(k) + ":";
            for (const auto& [order, values] : m) {
                seen += " " + order_mapping().at(order) + " C7=" +
                        std::to_string(values.at(SymbolId<WCoefTag>("C7")).real());
            }
            calls.push_back(seen);
            return m.at(k);
        };
        definition.sources[WilsonBasis::STANDARD][k] = sources;
    }
    GroupDefinitions::register_custom(definition);
    build.model->value = Model::THDM;
    auto manager = build.manage({definition.name}, "LO");

    EXPECT_EQ(run(*manager, "LoRunGroup", "C7", "LO"), (Triplet{1.0, 0.5, 1.5}));
    // The database may evaluate a block more than once while its sources
    // settle; what matters is what each call was handed.
    std::sort(calls.begin(), calls.end());
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"LO: LO C7=0.500000", "LO: LO C7=1.000000"}))
        << "the SM 1 and the BSM 0.5 are run; TOTAL 1.5 never is";
    EXPECT_EQ(matched(*manager, "LoRunGroup", "C7", "NLO"), (Triplet{0, 0, 0}));
    EXPECT_EQ(matched(*manager, "LoRunGroup", "C7", "NNLO"), (Triplet{0, 0, 0}));
    const auto final_block = parameters(ParameterType::WILSON)->get_accessor()->at(BlockName("LoRunGroup_B_SCALE_STANDARD"));
    for (WCoef coef : {WCoef::C7, WCoef::C9}) {
        const auto pair = wcoef_flha_mapping().at(coef);
        for (std::int64_t c = 0; c < 3; ++c) {
            // For each member the final block has the three LO entries, while the keys of the
            // order indices 1 and 2 are absent altogether and not stored as zeros.
            EXPECT_TRUE(final_block->contains(LhaID{pair.first, pair.second, 0, c})) << wcoef_mapping().at(coef);
            EXPECT_FALSE(final_block->contains(LhaID{pair.first, pair.second, 1, c})) << wcoef_mapping().at(coef);
            EXPECT_FALSE(final_block->contains(LhaID{pair.first, pair.second, 2, c})) << wcoef_mapping().at(coef);
        }
    }

    // The run blocks keep the function they were registered with until the
    // group is run again.
    manager->getCoefficientGroup("LoRunGroup")->running_sources[WilsonBasis::STANDARD][QCDOrder::LO].running =
        [](const CoefficientGroupSources::MatchedValues& m, const BlockSrc&) {
            // The new function doubles its input, so it is clear from the value which function
            // ran: 1, 0.5, 1.5 for the old one and 2, 1, 3 for the new one.
            CoefficientGroupSources::Values doubled;
            for (const auto& [coefficient, value] : m.at(QCDOrder::LO)) {
                doubled[coefficient] = 2.0 * value;
            }
            return doubled;
        };
    // New scales force a fresh evaluation, and the values are still those of the old function.
    // Changing running_sources is not enough; init_group_hadronic has to register the run blocks
    // again.
    manager->update(81.0, 4.9);
    EXPECT_EQ(run(*manager, "LoRunGroup", "C7", "LO"), (Triplet{1.0, 0.5, 1.5}));
    manager->init_group_hadronic("LoRunGroup", "LO", WilsonBasis::STANDARD);
    EXPECT_EQ(run(*manager, "LoRunGroup", "C7", "LO"), (Triplet{2.0, 1.0, 3.0}));
}

TEST(WilsonEntryKeys, DecodeCodesOrderAndContribution) {
    const auto c7 = wcoef_flha_mapping().at(WCoef::C7);
    const auto cq1_ta = wcoef_flha_mapping().at(WCoef::CQ1_TA);
    struct Case {
        LhaID key;
        const char* coefficient;
        QCDOrder order;
        ContributionType contribution;
    };
    // The third case has an order index of 5 and a contribution of 9, both above their range. They
    // decode to the highest value of each, NNLO and TOTAL, and do not raise an error.
    const Case cases[] = {
        {LhaID{c7.first, c7.second, 1, 0}, "C7", QCDOrder::NLO, ContributionType::SM},
        {LhaID{c7.first, c7.second, 0, 1}, "C7", QCDOrder::LO, ContributionType::BSM},
        {LhaID{c7.first, c7.second, 5, 9}, "C7", QCDOrder::NNLO, ContributionType::TOTAL},
        {LhaID{cq1_ta.first, cq1_ta.second, 2, 2}, "CQ1_TA", QCDOrder::NNLO, ContributionType::TOTAL},
    };
    for (const Case& c : cases) {
        const WilsonEntryKey decoded = lha_wilson_deserialize(c.key);
        EXPECT_EQ(decoded.coefficient, SymbolId<WCoefTag>(c.coefficient)) << c.key.to_string();
        EXPECT_EQ(decoded.order, c.order) << c.key.to_string();
        EXPECT_EQ(decoded.contribution, c.contribution) << c.key.to_string();
    }
    // Codes are treated more strictly than the other two parts of the key: a pair that belongs to
    // no coefficient is an error.
    expect_error<std::invalid_argument>([] { lha_wilson_deserialize(LhaID{1, 2, 0, 0}); },
                                        "bad lha id for wilson conversion (unknown custom/base key)");
    EXPECT_EQ(WilsonBlockNames::sm_matching(SymbolId<WGroupTag>("BCoefficients")), "BCoefficients_EW_SCALE_SM");
}

// Read-back keys are remembered per thread: what codes decode to follows
// each registration. Codes no coefficient has fail, then decode to the
// coefficient registered with them, then to the one that took them over.
TEST(WilsonEntryKeys, FollowTheCoefficientsRegisteredWithTheirCodes) {
    // The same key is decoded at each stage, so a remembered failure or a remembered coefficient
    // would show up as a wrong answer after the next registration. Its last two numbers mean LO
    // and BSM.
    const LhaID key{880431, 77, 0, 1};
    expect_error<std::invalid_argument>([&] { lha_wilson_deserialize(key); },
                                        "bad lha id for wilson conversion (unknown custom/base key)");
    ASSERT_TRUE(WCoefMapper::register_custom("KeyCodesFirst", {}, std::pair<int, int>{880431, 77}));
    EXPECT_EQ(lha_wilson_deserialize(key).coefficient, SymbolId<WCoefTag>("KeyCodesFirst"));
    // The codes are already taken by KeyCodesFirst. The registration still succeeds, and from then
    // on the codes decode to the newer name.
    ASSERT_TRUE(WCoefMapper::register_custom("KeyCodesSecond", {}, std::pair<int, int>{880431, 77}));
    EXPECT_EQ(lha_wilson_deserialize(key).coefficient, SymbolId<WCoefTag>("KeyCodesSecond"));
    EXPECT_EQ(lha_wilson_deserialize(key).contribution, ContributionType::BSM);
}

TEST_F(ManagerTest, MissingGroupMessagesAndLogLines) {
    CoefficientManager manager(build.ports());
    // Null groups are enough here, since the lookups below fail on the name before a group is
    // used. They are registered in reverse alphabetical order, while the messages list
    // BCoefficients first.
    manager.registerCoefficientGroup("MesonMixing", nullptr);
    manager.registerCoefficientGroup("BCoefficients", nullptr);
    std::string logged = physical_model_test::stdout_of([&] {
        expect_error<std::out_of_range>([&] { manager.getCoefficientGroup("Absent"); },
                                        "Coefficient group Absent not found in manager. Existing groups are:\n"
                                        "\t- BCoefficients\n\t- MesonMixing\n");
    });
    // getCoefficientGroup logs its failure as well as throwing. The value queries further down
    // just throw, which the empty output at the end confirms.
    EXPECT_TRUE(physical_model_test::contains(logged, "[ERROR] [KeyError] Coefficient group Absent")) << logged;
    logged = physical_model_test::stdout_of([&] {
        // "Absent" resembles neither name, so the message lists all the groups built. In the next
        // check "bcoefficients" differs from a group by case alone, and the message names that one
        // as the closest.
        expect_error<std::out_of_range>(
            [&] { manager.getMatchingCoefficient("Absent", "C7", "LO", ContributionType::SM); },
            "map::at: no Wilson coefficient group Absent is built on this interface; the groups built are "
            "BCoefficients, MesonMixing. Build the group (WilsonBuildConfig.groups) or add it with add_custom_group "
            "before reading it.");
        expect_error_prefix<std::out_of_range>(
            [&] { manager.getGroupBases(SymbolId<WGroupTag>("bcoefficients")); },
            "map::at: no Wilson coefficient group bcoefficients is built on this interface; the closest group built "
            "is BCoefficients.");
    });
    EXPECT_EQ(logged, "") << "the value queries fail without a log line";
}

}  // namespace coefficient_manager_test
