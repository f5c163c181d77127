/*
 * Checks how patches add extra contributions to a group's matching formulas, and how groups, their
 * Standard-Model twins and the database blocks fare when a manager or group is replaced or
 * destroyed. The fixture registers constant formulas, 1.0 for the Standard Model and 0.5 for the
 * two-Higgs-doublet model, so each expected value is a short sum that floating point holds
 * exactly. Tests then build a manager, hand it patches either up front in the ports or later
 * through add_matching_patch, and read C7 back by contribution. The model value has to be set
 * before the manager is built, because it decides whether a twin and a BSM part exist.
 */
#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/Logger.h"
#include "Core/domain/DependentParameter.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/WGroup/GenericCoefficientGroup.h"
#include "PhysicalModel/domain/WilsonBlockNames.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace matching_patch_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

// C7 matches to 1 (SM formula) or 0.5 (two-Higgs-doublet formula) at LO;
// patches add to that.
class PatchTest : public ShippedDatabaseTest {
protected:
    // The parameters are loaded before build.connect(). The factories and the group definition
    // come last but still before any test builds a manager, which is when the group's members are
    // needed.
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        build.connect();
        // C9 gets the same formulas as C7 so that the group has a second member, although the
        // patches made here name C7.
        for (WCoef coef : {WCoef::C7, WCoef::C9}) {
            build.registry->register_factory(coef, Model::SM, 0, [](const BuildContext& ctx, WCoef asked) {
                return std::make_shared<FormulaCoefficient>(
                    wcoef_mapping().at(asked), ctx.group.name,
                    std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, constant(1.0)}});
            });
            // This is the full two-Higgs-doublet contribution, not a replacement for the 1.0
            // above. With Model::THDM the unpatched C7 reads SM 1.0, BSM 0.5 and TOTAL 1.5.
            build.registry->register_factory(coef, Model::THDM, 0, [](const BuildContext& ctx, WCoef asked) {
                return std::make_shared<FormulaCoefficient>(
                    wcoef_mapping().at(asked) + "_THDM", ctx.group.name,
                    std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, constant(0.5)}});
            });
        }
        id = define_group("PatchedGroup", {WCoef::C7, WCoef::C9});
    }

    // Builds an enabled patch on C7 that adds a fixed number. The number is captured by value, so
    // the formula can run long after this call returns, and it ignores its parameter source. The
    // label "fix" is what the error and log messages quote.
    static WilsonMatchingPatch patch(ContributionType contribution, double add, QCDOrder order = QCDOrder::LO) {
        WilsonMatchingPatch p;
        p.group = "PatchedGroup";
        p.coefficient = "C7";
        p.order = order;
        p.contribution = contribution;
        p.compute = [add](const ParamSrc&) { return scalar_t(add); };
        p.label = "fix";
        return p;
    }
    // Reads through the manager by group name, so it sees whichever group object is currently
    // matched under that name. The patches add real numbers, so the real part is enough.
    double bsm(CoefficientManager& m, const char* order = "LO") {
        return m.getMatchingCoefficient(id.name, "C7", order, ContributionType::BSM).real();
    }
    double sm(CoefficientManager& m, const char* order = "LO") {
        return m.getMatchingCoefficient(id.name, "C7", order, ContributionType::SM).real();
    }

    // Copied by one test to set up a second, competing build, so a test may change its own copy
    // without touching this one.
    Build build;
    SymbolId<WGroupTag> id;
};

// Which groups a patch reaches, tried on a TOTAL group at NLO.
TEST_F(PatchTest, RulesForApplyingAPatchToAGroup) {
    // One rule per row: a change made to an otherwise valid BSM patch, whether the patched member
    // counts as a MARTY one, and whether the patch should then take effect.
    struct Case {
        const char* label;
        void (*change)(WilsonMatchingPatch&);
        bool marty_member;
        bool applied;
    };
    // The base patch is BSM at LO and the matching is asked for at NLO, so an LO patch is within
    // range and an NNLO one is not. Group names are compared without regard to case, whereas
    // coefficient names must match exactly. On a TOTAL group both BSM and TOTAL patches count, but
    // an SM patch does not, since it belongs to the twin.
    const Case cases[] = {
        {"as is", [](WilsonMatchingPatch&) {}, false, true},
        {"disabled", [](WilsonMatchingPatch& p) { p.enabled = false; }, false, false},
        {"order NONE", [](WilsonMatchingPatch& p) { p.order = QCDOrder::NONE; }, false, false},
        {"order above the matching", [](WilsonMatchingPatch& p) { p.order = QCDOrder::NNLO; }, false, false},
        {"group name in other case", [](WilsonMatchingPatch& p) { p.group = "PATCHEDGROUP"; }, false, true},
        {"coefficient name in other case", [](WilsonMatchingPatch& p) { p.coefficient = "c7"; }, false, false},
        {"other group", [](WilsonMatchingPatch& p) { p.group = "Other"; }, false, false},
        {"SM patch on a TOTAL group", [](WilsonMatchingPatch& p) { p.contribution = ContributionType::SM; }, false, false},
        {"TOTAL patch", [](WilsonMatchingPatch& p) { p.contribution = ContributionType::TOTAL; }, false, true},
        {"MARTY-only, built-in member", [](WilsonMatchingPatch& p) { p.marty_only = true; }, false, false},
        {"MARTY-only, MARTY member", [](WilsonMatchingPatch& p) { p.marty_only = true; }, true, true},
    };
    // Manager and group are built anew for each row. An applied patch changes the group's formula
    // and is remembered, so sharing them would let one row decide the result of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CoefficientManager manager(build.ports());
        auto group = std::make_shared<GenericCoefficientGroup>(build.adapters());
        group->name = id.name;
        group->contribution_type = ContributionType::TOTAL;
        // The member has an LO formula only. The last argument marks it as a MARTY member, which
        // is what a marty_only patch looks at.
        group->emplace("C7", std::make_shared<FormulaCoefficient>(
                                 WCoef::C7, "B", ContributionType::TOTAL,
                                 std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, constant(1.0)}}, c.marty_member));
        manager.registerCoefficientGroup(id.name, group);
        WilsonMatchingPatch p = patch(ContributionType::BSM, 0.25);
        c.change(p);
        // Calls the rule directly instead of going through add_matching_patch, so a patch that
        // does not fit is reported by a false return and not by an exception.
        EXPECT_EQ(manager.apply_matching_patch_to_group(id.name, p, 0, QCDOrder::NLO), c.applied);
        // Runs the stored formula itself, without matching or the database. An empty source will
        // do because neither the constant nor the patch reads a parameter. An applied patch gives
        // 1.0 + 0.25 = 1.25; a refused one must leave 1.0 untouched.
        const double formula = group->at("C7")->get_func(QCDOrder::LO)(ParamSrc({}, ""))
                                   .real();
        EXPECT_DOUBLE_EQ(formula, c.applied ? 1.25 : 1.0);
        EXPECT_FALSE(manager.apply_matching_patch_to_group(id.name, p, 0, QCDOrder::NLO))
            << "a (group, patch) pair is applied once";
    }
}

// Adding a patch to a manager that already has groups applies it at once, so a bad patch throws
// from add_matching_patch. The second call reports its own error although the first patch, which
// has no formula, is still in the stored list.
TEST_F(PatchTest, EmptyFormulaAndOrderNoneAreRefused) {
    auto manager = build.manage({id}, "LO");
    WilsonMatchingPatch empty = patch(ContributionType::SM, 0.0);
    empty.compute = nullptr;
    expect_error<std::invalid_argument>([&] { manager->add_matching_patch(empty); },
                                        "Wilson matching patch fix has no compute function.");
    WilsonMatchingPatch none = patch(ContributionType::SM, 1.0, QCDOrder::NONE);
    expect_error<std::invalid_argument>([&] { manager->add_matching_patch(none); },
                                        "Cannot handle QCDOrder::None as qcd index");
    EXPECT_EQ(manager->get_ports_config().patches.size(), 2u) << "stored before anything fails";

    // A manager made by the constructor alone has no groups, so the same order NONE patch that
    // threw above is accepted here: its order is not examined until there is a group to match.
    CoefficientManager empty_manager(build.ports());
    empty_manager.add_matching_patch(none);
    EXPECT_EQ(empty_manager.get_ports_config().patches.size(), 1u) << "without groups a patch is only stored";
}

TEST_F(PatchTest, AddedPatchReMatchesTheGroupAndIsLoggedOnce) {
    auto manager = build.manage({id}, "LO");
    // The message is written only at the verbose level. The logger is a singleton shared by the
    // whole test program, so the level is put back to INFO right after the capture.
    Logger::getInstance()->setLevel(Logger::VERBOSE);
    const std::string out = physical_model_test::stdout_of([&] { manager->add_matching_patch(patch(ContributionType::SM, 0.75)); });
    Logger::getInstance()->setLevel(Logger::INFO);
    EXPECT_DOUBLE_EQ(sm(*manager), 1.75);
    EXPECT_TRUE(physical_model_test::contains(out, "Applied Wilson matching patch fix to PatchedGroup C7 LO")) << out;

    // C7 has no NNLO formula, so this patch supplies the whole NNLO value, 0 + 2.0 = 2.0, and the
    // group must be matched to a higher order than the LO it was built with.
    WilsonMatchingPatch higher = patch(ContributionType::SM, 2.0, QCDOrder::NNLO);
    higher.label = "";
    // Repeats the application by hand for a patch already in place. If it were added again, C7
    // would read 1.0 + 0.75 + 0.75 = 2.5 at the end instead of 1.75.
    manager->apply_matching_patches(id.name, QCDOrder::LO);
    manager->add_matching_patch(higher);
    EXPECT_EQ(manager->getCoefficientGroup(id.name)->get_order(), QCDOrder::NNLO) << "raised to the patch's order";
    EXPECT_DOUBLE_EQ(sm(*manager, "NNLO"), 2.0);
    // A key joins the group name to the patch's position in the stored list. The empty label of
    // the second patch therefore cannot make two patches collide.
    EXPECT_EQ(manager->get_applied_patch_keys(), (std::set<std::string>{"PatchedGroup|0", "PatchedGroup|1"}));
    manager->apply_matching_patches(id.name, QCDOrder::NNLO);
    EXPECT_DOUBLE_EQ(sm(*manager), 1.75) << "never applied twice";
}

// A patch stored before the build reaches the group and its
// Standard-Model twin when they are matched.
TEST_F(PatchTest, StoredPatchesReachGroupAndTwinAtMatching) {
    // Switches to the two-Higgs-doublet model before the group is made, so that the group carries
    // the BSM part and matching adds a Standard-Model twin beside it.
    build.model->value = Model::THDM;
    CoefficientManager::Groups groups{{id.name, build.group(id)}};
    WilsonPortsConfig ports = build.ports();
    ports.patches = {patch(ContributionType::BSM, 0.25), patch(ContributionType::SM, 0.125)};
    auto manager = CoefficientManager::Builder(groups, 80.0, 4.8, "LO", ports, {});
    // The BSM value is 0.5 + 0.25 = 0.75 and the SM value 1.0 + 0.125 = 1.125, together 1.875. The
    // two patches have different sizes, so one landing in the wrong group would show.
    EXPECT_DOUBLE_EQ(bsm(*manager), 0.75);
    EXPECT_DOUBLE_EQ(sm(*manager), 1.125) << "the SM patch reached the twin";
    EXPECT_DOUBLE_EQ(manager->getMatchingCoefficient(id.name, "C7", "LO", ContributionType::TOTAL).real(), 1.875);
}

// Mended: a new group object under a known name (a rebuilt group, or the
// twin every matching builds anew) receives the stored patches; before,
// the record of applied patches was kept by name and the new object never
// got them.
TEST_F(PatchTest, NewGroupObjectUnderAKnownNameReceivesTheStoredPatches) {
    build.model->value = Model::THDM;
    auto manager = build.manage({id}, "LO");
    manager->add_matching_patch(patch(ContributionType::BSM, 0.25));
    manager->add_matching_patch(patch(ContributionType::SM, 0.125));
    EXPECT_DOUBLE_EQ(bsm(*manager), 0.75);

    // The replacement starts from the plain formulas, 0.5 for BSM. Registering it is not enough to
    // update the results: the matching call that follows applies the patches and binds the new
    // formulas.
    manager->registerCoefficientGroup(id.name, build.group(id));
    manager->init_group_matching(id.name, "LO");
    EXPECT_DOUBLE_EQ(bsm(*manager), 0.75) << "the new group carries the patch";
    EXPECT_DOUBLE_EQ(sm(*manager), 1.125) << "so does the twin built anew";
    // The twin is rebuilt from its unpatched 1.0 here and patched afresh, while the group object
    // stays and must not be patched again. A second addition would give 1.0 for BSM or 1.25 for
    // SM.
    manager->init_group_matching(id.name, "LO");
    EXPECT_DOUBLE_EQ(bsm(*manager), 0.75) << "re-matching the same object adds nothing";
    EXPECT_DOUBLE_EQ(sm(*manager), 1.125);
}

// Mended: the formulas a group registers hold the group. A group replaced
// under its name, and a twin replaced by the next matching, stay alive for
// as long as a formula of theirs can run (ASan reports a read of a freed
// group here otherwise), and go once the new group's formulas replace them.
TEST_F(PatchTest, FormulasKeepTheirGroupAliveUntilReplaced) {
    build.model->value = Model::THDM;
    auto manager = build.manage({id}, "LO");
    // Weak pointers let the test watch the lifetime of both objects without prolonging it. A
    // shared pointer kept here would make the later expired() checks fail.
    std::weak_ptr<CoefficientGroup> first_group = manager->getCoefficientGroup(id.name);
    std::weak_ptr<CoefficientGroup> first_twin = manager->getCoefficientGroup(WilsonBlockNames::sm_matching(id));

    // The manager now refers to the new group under this name, so what keeps the old one alive is
    // the set of formulas it registered in the database.
    manager->registerCoefficientGroup(id.name, build.group(id));
    ASSERT_FALSE(first_group.expired()) << "its formulas still hold it";
    const auto c7 = wcoef_flha_mapping().at(WCoef::C7);
    EXPECT_DOUBLE_EQ(wilson("PatchedGroup_EW_SCALE", LhaID{c7.first, c7.second, 0, 1}), 0.5)
        << "the database reads through the replaced group's formula";

    manager->init_group_matching(id.name, "LO");
    EXPECT_TRUE(first_group.expired()) << "rebound to the new group's formulas";
    EXPECT_TRUE(first_twin.expired()) << "the twin built anew replaced the first";
    EXPECT_NE(manager->getCoefficientGroup(WilsonBlockNames::sm_matching(id)), nullptr);
    // No patch is involved here, so the values are the bare 1.0 and 0.5, now computed by the new
    // objects.
    EXPECT_DOUBLE_EQ(sm(*manager), 1.0);
    EXPECT_DOUBLE_EQ(bsm(*manager), 0.5);
}

// Mended: a removal that throws in the destructor is logged and the other
// blocks are removed; before, it left the destructor and ended the process.
TEST_F(PatchTest, DestructorSurvivesAFailingRemoval) {
    auto manager = build.manage({id}, "LO");
    // An entry composed into a block of the input: the database refuses to
    // remove that block.
    build.composer->compose_parameter(ParamId(BlockName("D_SCALE"), LhaID{7}), {},
                                      [](const ParamSrc&, std::shared_ptr<DependentParameter> p) {
                                          p->set_expected(scalar_t(1.0));
                                      });
    // Confirms that the block exists beforehand; otherwise its absence after the destructor would
    // prove nothing.
    ASSERT_TRUE(holds(ParameterType::WILSON, "PatchedGroup_EW_SCALE"));
    // Resetting the only owner runs the destructor inside the capture, so the logged error can be
    // examined. An exception leaving the destructor would end the program before the checks below.
    const std::string out = physical_model_test::stdout_of([&] { manager.reset(); });
    EXPECT_TRUE(physical_model_test::contains(out, "[ERROR] [CoefficientManager] Removing the blocks of a Wilson build failed:"))
        << out;
    EXPECT_FALSE(holds(ParameterType::WILSON, "PatchedGroup_EW_SCALE")) << "the other blocks are removed";
    EXPECT_TRUE(holds(ParameterType::WILSON, "D_SCALE"));
}

// Mended: an old manager's destructor leaves the blocks that a newer build
// composed again under the same names (it used to remove them, and every
// later read gave 0 silently).
TEST_F(PatchTest, OldManagerLeavesTheBlocksOfANewerBuild) {
    auto old_manager = build.manage({id}, "LO");
    // The second build shares the set-up but gets its own composer, so the two managers compose
    // blocks of the same names independently of each other.
    Build newer = build;
    newer.composer = std::make_shared<WilsonParamComposer>();
    auto new_manager = newer.manage({id}, "LO");
    // The older manager goes after the newer one has composed its blocks. This order is the point
    // of the test: by then the names belong to the newer build.
    old_manager.reset();
    EXPECT_TRUE(holds(ParameterType::WILSON, "PatchedGroup_EW_SCALE"));
    EXPECT_DOUBLE_EQ(sm(*new_manager), 1.0);
    EXPECT_DOUBLE_EQ(new_manager->getMatchingCoefficient(id.name, "C7", "LO", ContributionType::TOTAL).real(), 1.0);
    // The newer manager still clears up after itself, so leaving the blocks alone above is not a
    // general refusal to remove them.
    new_manager.reset();
    EXPECT_FALSE(holds(ParameterType::WILSON, "PatchedGroup_EW_SCALE"));
}

}  // namespace matching_patch_test
