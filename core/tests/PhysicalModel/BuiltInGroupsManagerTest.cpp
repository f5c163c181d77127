#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace built_in_groups_manager_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

// Matched values per coefficient and order (LO, NLO, NNLO); the others are 0.
using Inputs = std::map<WCoef, std::array<double, 3>>;

// Built-in groups built from their definitions, matched with constant
// formulas and run by the coefficient manager, with the Standard-Model
// helper composing the running inputs as the Wilson builder has it do.
class BuiltInGroupsTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        build.connect();
    }

    void register_constants(WGroup group, const Inputs& inputs) {
        for (WCoef member : wcoef_group_mapping().at(group)) {
            std::array<double, 3> v{};
            if (auto it = inputs.find(member); it != inputs.end()) v = it->second;
            build.registry->register_factory(member, Model::SM, 0, [v](const BuildContext& ctx, WCoef asked) {
                return std::make_shared<FormulaCoefficient>(
                    wcoef_mapping().at(asked), ctx.group.name,
                    std::map<QCDOrder, OrderFormula>{
                        {QCDOrder::LO, constant(v[0])}, {QCDOrder::NLO, constant(v[1])}, {QCDOrder::NNLO, constant(v[2])}});
            });
        }
    }

    std::shared_ptr<CoefficientManager> manage(WGroup group, const std::string& order, double mu_b = 4.8) {
        // The helpers compose the running inputs before the groups are built.
        const SymbolId<WGroupTag> id = GroupMapper::to_id(group);
        auto helper = std::make_shared<WilsonParameterHelper>(build.composer);
        helper->init(2, id);
        CoefficientManager::Groups groups{{id.name, build.group(id)}};
        CoefficientManager::Helpers helpers{{Model::SM, helper}};
        return CoefficientManager::Builder(groups, 80.379, mu_b, order, build.ports(), helpers);
    }

    scalar_t run(CoefficientManager& manager, WGroup group, const char* member, const char* order,
                 WilsonBasis basis = WilsonBasis::STANDARD) {
        return manager.getRunCoefficient(group_mapping().at(group), member, order, ContributionType::TOTAL, basis);
    }

    Build build;
};

// C2(mu_W) = 1 alone gives the published LO C7eff and C8eff at mu_b
// (A.J. Buras, M. Misiak, M. Muenz, S. Pokorski, Nucl. Phys. B 424 (1994)
// 374), in both bases: the dipoles are the same in the traditional one.
TEST_F(BuiltInGroupsTest, BGroupRunsC2IntoTheDipolesWithThePublishedMagicNumbers) {
    register_constants(WGroup::B, {{WCoef::C2, {1.0, 0.0, 0.0}}});
    auto manager = manage(WGroup::B, "LO");
    EXPECT_EQ(manager->getGroupBases(GroupMapper::to_id(WGroup::B)),
              (std::unordered_set<WilsonBasis>{WilsonBasis::STANDARD, WilsonBasis::TRADITIONAL}));
    const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
    const double a[8] = {14.0 / 23.0, 16.0 / 23.0, 6.0 / 23.0, -12.0 / 23.0, 0.4086, -0.4230, -0.8994, 0.1456};
    const double h[8] = {2.2996, -1.0880, -3.0 / 7.0, -1.0 / 14.0, -0.6494, -0.0380, -0.0185, -0.0057};
    const double hbar[8] = {0.8623, 0.0, 0.0, 0.0, -0.9135, 0.0873, -0.0571, 0.0209};
    double c7 = 0.0, c8 = 0.0;
    for (int i = 0; i < 8; ++i) {
        c7 += h[i] * std::pow(eta, a[i]);
        c8 += hbar[i] * std::pow(eta, a[i]);
    }
    for (WilsonBasis basis : {WilsonBasis::STANDARD, WilsonBasis::TRADITIONAL}) {
        EXPECT_NEAR(run(*manager, WGroup::B, "C7", "LO", basis).real(), c7, 1e-3);
        EXPECT_NEAR(run(*manager, WGroup::B, "C8", "LO", basis).real(), c8, 1e-3);
    }
    // C2 itself runs as (eta^(6/23) (2/3) + eta^(-12/23) (1/3)) at LO.
    EXPECT_NEAR(run(*manager, WGroup::B, "C2", "LO").real(),
                (2.0 * std::pow(eta, 6.0 / 23.0) + std::pow(eta, -12.0 / 23.0)) / 3.0, 1e-6);
}

// BPrime runs in the standard basis only: every read of its run values in the
// traditional basis fails naming the group and both bases, whichever read
// family asks, where it used to answer zero; the standard basis answers.
TEST_F(BuiltInGroupsTest, AReadInABasisTheGroupDoesNotRunInFails) {
    register_constants(WGroup::BPrime, {{WCoef::CP7, {0.25, 0.0, 0.0}}});
    auto manager = manage(WGroup::BPrime, "LO");
    const std::string group = group_mapping().at(WGroup::BPrime);
    const std::string members[] = {"CP7", "CP8"};
    const std::string* names[] = {&members[0], &members[1]};
    const std::function<scalar_t(WilsonBasis)> reads[] = {
        [&](WilsonBasis b) { return manager->getRunCoefficient(group, "CP7", "LO", ContributionType::TOTAL, b); },
        [&](WilsonBasis b) { return manager->getFullRunCoefficient(group, "CP7", "LO", ContributionType::TOTAL, b); },
        [&](WilsonBasis b) {
            return manager->getFullRunCoefficient(group, "CP7", QCDOrder::LO, ContributionType::TOTAL, b);
        },
        [&](WilsonBasis b) { return manager->getFullRunCoefficients(group, names, "LO", ContributionType::TOTAL, b)[0]; },
    };
    // CP7 runs as eta^(16/23) at LO.
    const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        expect_error<std::invalid_argument>(
            [&] { reads[i](WilsonBasis::TRADITIONAL); },
            "Group BPrimeCoefficients is not run to the hadronic scale in the TRADITIONAL basis: it runs in STANDARD.");
        EXPECT_NEAR(reads[i](WilsonBasis::STANDARD).real(), 0.25 * std::pow(eta, 16.0 / 23.0), 1e-12) << i;
    }
}

// The kaon coefficients do not run: summed over the orders with the
// coupling of its scale, the value at mu_b equals the matched one at mu_W.
TEST_F(BuiltInGroupsTest, KaonSumsAtBothScalesAgree) {
    register_constants(WGroup::K, {{WCoef::CK9, {1.0, 2.0, 3.0}}, {WCoef::CPKQ2, {-0.5, 4.0, 40.0}}});
    auto manager = manage(WGroup::K, "NNLO");
    for (const char* member : {"CK9", "CPKQ2"}) {
        for (const char* order : {"LO", "NLO", "NNLO"}) {
            const scalar_t at_b =
                manager->getFullRunCoefficient("K", member, order, ContributionType::TOTAL, WilsonBasis::STANDARD);
            const scalar_t at_w = manager->getFullMatchingCoefficient("K", member, order, ContributionType::TOTAL);
            EXPECT_NEAR(at_b.real(), at_w.real(), 1e-12) << member << " " << order;
        }
    }
    const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
    EXPECT_NEAR(run(*manager, WGroup::K, "CK9", "NNLO").real(), 3.0 * eta * eta, 1e-12);
}

// The group's hook composes its running matrices; C_BD_1 then runs at NLO
// with five flavours as eta^(6/23) [1 + 1.627 (alpha_s(mu_b) -
// alpha_s(mu_W))/4pi] (A.J. Buras, M. Jamin, P.H. Weisz, Nucl. Phys. B 347
// (1990) 491).
TEST_F(BuiltInGroupsTest, MesonMixingComposesItsMatricesAndRunsTheVectorCoefficient) {
    register_constants(WGroup::MESON_MIXING, {{WCoef::C_BD_1, {1.0, 0.0, 0.0}}});
    auto manager = manage(WGroup::MESON_MIXING, "LO");
    EXPECT_TRUE(holds(ParameterType::WILSON, "UM_MATRIX_5"));
    const double alpha_b = wilson("WPARAM_RUN_SM", LhaID{1});
    const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
    const double expected = std::pow(eta, 6.0 / 23.0) * (1.0 + 1.627 * (alpha_b - eta * alpha_b) / (4.0 * std::numbers::pi));
    EXPECT_NEAR(run(*manager, WGroup::MESON_MIXING, "C_BD_1", "LO").real(), expected, 1e-3);
    EXPECT_EQ(run(*manager, WGroup::MESON_MIXING, "C_BS_1", "LO"), scalar_t(0.0));
}


// ------------------------------- the B group's runnings in their form by position

// The B group runs its members by position; a copy of its definition whose
// sources have no form by position runs them through the maps. Matched from
// entries {position, order index, contribution} of a plain block (SM 0 from
// the built-in model's formulas, BSM 1 from the two-Higgs-doublet ones), both
// copies read the same inputs, so their run blocks agree bit for bit after
// every move of an input, and each move reaches the B group's values.
class ByPositionTest : public BuiltInGroupsTest {
protected:
    static constexpr const char* kMatched = "TEST_B_MATCHED";
    static constexpr const char* kOrders[3] = {"LO", "NLO", "NNLO"};

    static LhaID entry(int p, int k, int c) { return LhaID{p, k, c}; }
    static ParamId knob(int p, int k, int c) {
        return ParamId(ParameterType::WILSON, BlockName(kMatched), entry(p, k, c));
    }

    void SetUp() override {
        BuiltInGroupsTest::SetUp();
        auto block = std::make_shared<Block>();
        block->set_name(BlockName(kMatched));
        parameters(ParameterType::WILSON)->get_accessor()->emplace(BlockName(kMatched), block);
        const std::vector<WCoef>& members = wcoef_group_mapping().at(WGroup::B);
        for (int p = 0; p < static_cast<int>(members.size()); ++p) {
            for (int k = 0; k < 3; ++k) {
                for (int c = 0; c < 2; ++c) {
                    // Every number its own, so that no two inputs can stand for each other.
                    const double v = (c == 0 ? 1.0 : -0.4) * (0.3 + 0.07 * p) + 0.013 * k;
                    block->store(entry(p, k, c), std::make_shared<Parameter>(knob(p, k, c), scalar_t(v),
                                                                                 scalar_t(0.0), scalar_t(0.0)));
                }
            }
            for (int c = 0; c < 2; ++c) {
                build.registry->register_factory(
                    members[static_cast<std::size_t>(p)], c == 0 ? Model::SM : Model::THDM, 0,
                    [p, c](const BuildContext& ctx, WCoef asked) {
                        std::map<QCDOrder, OrderFormula> formulas;
                        for (int k = 0; k < 3; ++k) {
                            const ParamId id = knob(p, k, c);
                            formulas[static_cast<QCDOrder>(k + 1)] = {
                                {id}, [id](const ParamSrc& src) { return src.get_val(id); }};
                        }
                        return std::make_shared<FormulaCoefficient>(wcoef_mapping().at(asked) + (c == 0 ? "" : "_THDM"),
                                                                    ctx.group.name, formulas);
                    });
            }
        }
        GroupMapper::register_custom("MapFormB", {}, std::nullopt);
        GroupDefinition twin = GroupDefinitions::B();
        twin.name = SymbolId<WGroupTag>("MapFormB");
        for (auto& [basis, orders] : twin.sources) {
            for (auto& [order, source] : orders) {
                source.by_position = {};
            }
        }
        GroupDefinitions::register_custom(twin);

        build.model->value = Model::THDM;
        auto helper = std::make_shared<WilsonParameterHelper>(build.composer);
        const SymbolId<WGroupTag> b = GroupMapper::to_id(WGroup::B);
        CoefficientManager::Groups groups{{b.name, build.group(b)}, {twin.name.name, build.group(twin.name)}};
        manager = CoefficientManager::Builder(groups, 80.379, 4.8, "NNLO", build.ports(), {{Model::SM, helper}},
                                              {{b.name, "NNLO"}, {twin.name.name, "NNLO"}});
    }

    void TearDown() override {
        manager.reset();
        BuiltInGroupsTest::TearDown();
    }

    // The bits of every run value of the group, SM, BSM and TOTAL, up to
    // order `highest` in the standard basis and up to NLO in the traditional.
    std::vector<std::uint64_t> run_bits(const std::string& group, int highest) const {
        std::vector<std::uint64_t> bits;
        for (WilsonBasis basis : {WilsonBasis::STANDARD, WilsonBasis::TRADITIONAL}) {
            const int top = basis == WilsonBasis::STANDARD ? highest : std::min(highest, 1);
            for (WCoef member : wcoef_group_mapping().at(WGroup::B)) {
                for (int k = 0; k <= top; ++k) {
                    for (int c = 0; c < 3; ++c) {
                        const scalar_t v = manager->getRunCoefficient(group, wcoef_mapping().at(member), kOrders[k],
                                                                      static_cast<ContributionType>(c), basis);
                        for (double part : {v.real(), v.imag()}) {
                            std::uint64_t b = 0;
                            std::memcpy(&b, &part, sizeof b);
                            bits.push_back(b);
                        }
                    }
                }
            }
        }
        return bits;
    }

    std::shared_ptr<CoefficientManager> manager;
};

TEST_F(ByPositionTest, TheBGroupRunsItsFormByPositionOfEachRunning) {
    for (const auto& [basis, orders] : GroupDefinitions::B().sources) {
        for (const auto& [order, source] : orders) {
            const auto* plain = source.running.target<CoefficientGroupSources::PlainRunning>();
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(source.by_position.same_as, *plain) << order_mapping().at(order);
            EXPECT_EQ(source.by_position.order, order);
            EXPECT_NE(source.by_position.function, nullptr) << order_mapping().at(order);
            ASSERT_EQ(source.by_position.members.size(), 10u);
            for (std::size_t p = 0; p < 10; ++p) {
                EXPECT_EQ(source.by_position.members[p].name, "C" + std::to_string(p + 1));
            }
        }
    }
}

TEST_F(ByPositionTest, RunValuesFollowEveryInputAsTheMapFormDoes) {
    const std::string b = group_mapping().at(WGroup::B);
    int highest = 2;
    std::vector<std::uint64_t> last = run_bits(b, highest);
    ASSERT_EQ(last, run_bits("MapFormB", highest));

    // Moves, then compares with the copy run through the maps.
    auto step = [&](const std::string& what, const std::function<void()>& move) {
        move();
        const std::vector<std::uint64_t> now = run_bits(b, highest);
        EXPECT_EQ(now, run_bits("MapFormB", highest)) << what;
        EXPECT_NE(now, last) << what << " did not reach the run values";
        last = now;
    };
    for (int p = 0; p < 10; ++p) {
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 2; ++c) {
                step("matched input " + entry(p, k, c).to_string(), [&] {
                    set(ParameterType::WILSON, kMatched, entry(p, k, c), 1.5 * wilson(kMatched, entry(p, k, c)) + 0.25);
                });
            }
        }
    }
    step("alpha_s(M_Z)", [&] { set(ParameterType::SM, "SMINPUTS", LhaID{3}, 0.1205); });
    step("the matching scale", [&] { manager->update(120.0, 4.8); });
    step("the hadronic scale", [&] { manager->update(120.0, 4.2); });
    // An entry gone from a matching block reads as zero (its observers told
    // as a recomputation of the block tells them).
    step("a matched entry taken out", [&] {
        for (const std::string& group : {b, std::string("MapFormB")}) {
            const std::string block = manager->getCoefficientGroup(group)->matching_storage_block;
            const auto [first, second] = wcoef_flha_mapping().at(WCoef::C3);
            const auto matching = parameters(ParameterType::WILSON)->get_accessor()->at(BlockName(block));
            matching->erase_local(LhaID{first, second, 1, 1});
            matching->notifyObservers();
        }
    });
    // The traditional basis runs at most at NLO.
    const struct {
        const char* standard;
        const char* traditional;
        int highest;
    } orders[] = {{"NLO", "NLO", 1}, {"LO", "LO", 0}, {"NNLO", "NLO", 2}};
    for (const auto& order : orders) {
        step(std::string("the order ") + order.standard, [&] {
            highest = order.highest;
            for (const std::string& group : {b, std::string("MapFormB")}) {
                manager->init_group_hadronic(group, order.standard, WilsonBasis::STANDARD);
                manager->init_group_hadronic(group, order.traditional, WilsonBasis::TRADITIONAL);
            }
        });
    }
}

// A group whose sources hold the B group's forms by position but whose
// runnings are other functions, or the B group's at other orders, runs as
// the same definition without the forms: a form stands only for the running
// of the order it was made from.
TEST_F(ByPositionTest, AFormByPositionStandsOnlyForItsOwnRunningAtItsOwnOrder) {
    const struct Case {
        const char* name;
        std::function<void(QCDOrder, CoefficientGroupSources&)> change;
    } cases[] = {
        {"OwnRunningB",
         [](QCDOrder order, CoefficientGroupSources& source) { source.running = identity_running(order).running; }},
        // The form made from the leading-order function, as a definition
        // makes it from its running, wherever that function is put.
        {"LeadingOrderRunningB",
         [](QCDOrder, CoefficientGroupSources& source) {
             const bool standard = source.by_position.function == GroupDefinitions::B()
                                                                      .sources.at(WilsonBasis::STANDARD)
                                                                      .at(QCDOrder::LO)
                                                                      .by_position.function;
             const CoefficientGroupSources::PlainRunning lo =
                 standard ? &BCoefficientGroup::base_1_LO_calculation : &BCoefficientGroup::base_2_LO_calculation;
             source.running = lo;
             source.by_position = BCoefficientGroup::by_position(lo);
         }},
    };
    // Kept to the end: a manager removes the blocks its composer composed,
    // the shared running inputs among them.
    std::vector<std::shared_ptr<CoefficientManager>> managers{manager};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoefficientManager::Groups groups;
        std::map<std::string, std::string> orders;
        for (const bool with_forms : {true, false}) {
            const std::string name = std::string(c.name) + (with_forms ? "" : "Maps");
            GroupMapper::register_custom(name, {}, std::nullopt);
            GroupDefinition definition = GroupDefinitions::B();
            definition.name = SymbolId<WGroupTag>(name);
            for (auto& [basis, by_order] : definition.sources) {
                for (auto& [order, source] : by_order) {
                    ASSERT_NE(source.by_position.function, nullptr);
                    c.change(order, source);
                    if (!with_forms) {
                        source.by_position = {};
                    }
                }
            }
            GroupDefinitions::register_custom(definition);
            groups[name] = build.group(definition.name);
            orders[name] = "NNLO";
        }
        manager = CoefficientManager::Builder(groups, 80.379, 4.8, "NNLO", build.ports(), {}, orders);
        managers.push_back(manager);
        EXPECT_EQ(run_bits(c.name, 2), run_bits(std::string(c.name) + "Maps", 2));
    }
}

}  // namespace built_in_groups_manager_test
