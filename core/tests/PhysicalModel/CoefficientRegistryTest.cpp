/*
 * Checks which factory a CoefficientRegistry picks for a build context, and what the full set of
 * registrations puts into it. The first tests fill small registries by hand with tagged factories,
 * so that the storage block of the returned object tells which key answered. The later ones call
 * register_all_coefficients and look at the names, blocks, contribution types and dynamic classes
 * of the objects made. marty_request and create are asked with the same context, because both have
 * to settle on the same entry. Each test builds its own registries, so no test depends on the
 * entries of another.
 */
#include "PhysicalModel/domain/CoefficientRegistry.h"

#include "Common/Mapper/WGroup.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"
#include "PhysicalModel/domain/WCoef/BSM/ChargedCurrentScalarCoefficients.h"
#include "PhysicalModel/domain/WCoef/C7.h"
#include "PhysicalModel/domain/WCoef/C9.h"
#include "PhysicalModel/domain/WCoef/CK_L.h"
#include "PhysicalModel/domain/WCoef/CQ1.h"
#include "PhysicalModel/domain/WCoef/ChargedCurrentVectorCoefficients.h"
#include "PhysicalModel/domain/WCoef/KaonZeroCoefficients.h"
#include "PhysicalModel/domain/WCoef/MesonMixingCoefficients.h"
#include "PhysicalModel/domain/WCoef/NameOnlyCoefficients.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace coefficient_registry_test {

// Records which key answered: the factory of key (model, backend) makes a
// coefficient whose storage block names that key.
CoefficientRegistry::Factory tagged(const std::string& tag) {
    // The tag is captured by value, because the stored factory outlives the argument. A CP9 object
    // stands in for either coefficient: its name follows the one asked for, and anything other
    // than CP9 is called CP10, so this helper suits those two alone.
    return [tag](const BuildContext&, WCoef asked) -> std::shared_ptr<WilsonCoefficient> {
        return std::make_shared<CP9>(asked == WCoef::CP9 ? "CP9" : "CP10", tag);
    };
}

// A build request naming the key it was registered under.
CoefficientRegistry::BuildRequest marty_task(const std::string& tag) {
    // The returned optional is always filled, so an empty answer from marty_request means that the
    // chosen entry has no request, not that the request declined.
    return [tag](const BuildContext&, WCoef) -> std::optional<MartyBuildRequest> {
        MartyBuildRequest request;
        request.wilson_name = tag;
        return request;
    };
}

// The contribution arrives as a plain number so that a table row can also pass 3, which the
// fallback table treats as unknown.
BuildContext context(Model model, int backend, int contribution) {
    BuildContext ctx;
    ctx.model = model;
    ctx.backend = backend;
    ctx.contribution = static_cast<ContributionType>(contribution);
    return ctx;
}

// Which of the keys (SM 0), (SUSY 0), (SM 1) answers, for registries holding
// some of them; "-" when none does.
TEST(CoefficientRegistry, FallbacksTryTheKeysInOrder) {
    // The three flags choose which entries are registered for a row. The answer is the tag of the
    // entry that must win, or "-" when create must throw.
    struct Case {
        bool sm0, susy0, sm1;
        Model model;
        int backend;
        int contribution;
        const char* answer;
    };
    // The rows for SUSY with backend 1 show the order best. With contribution 1, SM/1 wins if
    // present, and without it SUSY/0 does. With contribution 3 the two swap places, so SUSY/0 wins
    // even though SM/1 is registered. With contribution 2 and SM/0 as the sole entry, the lookup
    // fails rather than pass off the SM formula as a SUSY one.
    const Case cases[] = {
        {true, true, true, Model::SUSY, 0, 1, "SUSY/0"},
        {true, false, true, Model::SUSY, 0, 1, "SM/0"},       // a model without entry: the SM formula
        {false, false, true, Model::SUSY, 0, 1, "-"},        // backend 0 never reaches MARTY
        {true, true, true, Model::SUSY, 1, 1, "SM/1"},       // MARTY answers every model
        {true, true, false, Model::SUSY, 1, 1, "SUSY/0"},    // then the model's own formula
        {true, false, false, Model::SUSY, 1, 2, "-"},        // never the SM formula of another model
        {true, true, true, Model::SUSY, 1, 3, "SUSY/0"},     // an unknown contribution prefers the model
        {true, false, true, Model::SUSY, 1, 3, "SM/1"},
        {true, false, false, Model::SM, 1, 1, "SM/0"},
        {false, false, true, Model::SM, 0, 0, "-"},          // SM with backend 0: no fallback
        {true, true, true, Model::MARTY, 1, 1, "SM/1"},
        {true, true, false, Model::MARTY, 1, 1, "-"},
        {true, true, true, Model::SUSY, 2, 1, "-"},          // no backend 2 anywhere
    };
    for (const Case& c : cases) {
        // A new registry per row keeps the entries of an earlier row from answering a later one.
        CoefficientRegistry registry;
        if (c.sm0) registry.register_factory(WCoef::CP9, Model::SM, 0, tagged("SM/0"));
        if (c.susy0) registry.register_factory(WCoef::CP9, Model::SUSY, 0, tagged("SUSY/0"));
        // Only the MARTY entry asks for programs, and only where it answers.
        if (c.sm1) registry.register_factory(WCoef::CP9, Model::SM, 1, tagged("SM/1"), marty_task("SM/1"));
        const BuildContext ctx = context(c.model, c.backend, c.contribution);
        // The label names the whole row, since a failure inside the loop would otherwise show just
        // two tags. The model is cast because to_string takes numbers.
        const std::string label = std::string(c.answer) + " for model " + std::to_string(static_cast<int>(c.model)) +
                                  ", backend " + std::to_string(c.backend) + ", contribution " +
                                  std::to_string(c.contribution);
        // The request has to come from the entry that create would use. In the row with all three
        // entries, backend 1 and contribution 3, SUSY/0 answers, so no request may come back
        // although SM/1 has one.
        const auto request = registry.marty_request(ctx, WCoef::CP9);
        EXPECT_EQ(request ? request->wilson_name : "-", std::string(c.answer) == "SM/1" ? "SM/1" : "-") << label;
        if (std::string(c.answer) == "-") {
            // A lookup that finds nothing throws instead of returning a null pointer, and the row
            // ends here because there is no object to inspect.
            expect_error<std::runtime_error>([&] { registry.create(ctx, WCoef::CP9); },
                                             "No factory registered for coefficient");
            continue;
        }
        EXPECT_EQ(registry.create(ctx, WCoef::CP9)->get_storage_block(), c.answer) << label;
    }
}

// Registering a key again must replace its build request along with its factory. If the old
// request survived, a coefficient with its own formula would still ask for MARTY programs.
TEST(CoefficientRegistry, AFactoryRegisteredAgainWithoutProgramsAsksForNone) {
    CoefficientRegistry registry;
    registry.register_factory(WCoef::CP10, Model::SM, 1, tagged("MARTY"), marty_task("CP10"));
    // No THDM entry exists, so both lookups reach the SM entry of backend 1 through the fallback.
    const BuildContext ctx = context(Model::THDM, 1, 1);
    // An assertion rather than an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(registry.marty_request(ctx, WCoef::CP10));
    EXPECT_EQ(registry.marty_request(ctx, WCoef::CP10)->wilson_name, "CP10");
    registry.register_factory(WCoef::CP10, Model::SM, 1, tagged("own"));
    EXPECT_FALSE(registry.marty_request(ctx, WCoef::CP10));
    EXPECT_EQ(registry.create(ctx, WCoef::CP10)->get_storage_block(), "own");
}

TEST(CoefficientRegistry, FactoryGetsTheCoefficientAskedForAndLaterRegistrationWins) {
    CoefficientRegistry registry;
    registry.register_factory(WCoef::CP10, Model::SM, 0, tagged("first"));
    registry.register_factory(WCoef::CP10, Model::SM, 0, tagged("second"));
    // The lookup starts from THDM and ends at the SM entry of backend 0. The factory receives the
    // coefficient as its second argument, and the name CP10 below proves that it was passed on.
    const auto made = registry.create(context(Model::THDM, 0, 1), WCoef::CP10);
    EXPECT_EQ(made->get_storage_block(), "second");
    EXPECT_EQ(made->get_name(), "CP10") << "the fallback entry is called with the coefficient asked for";
    // Two registrations under one key leave one entry, so the second overwrote the first instead
    // of standing beside it.
    EXPECT_EQ(registry.factories.size(), 1u);
}

TEST(CoefficientRegistry, KeyHashFoldsTheThreeFieldsWithTheGoldenRatioConstant) {
    // Evaluated by hand for (C7 = 6, SUSY = 1, backend 1).
    std::uint64_t h = 6;
    // This step folds in the model. With h = 6 the shifts give 384 and 1, so 6 is xored with the
    // constant plus 1 + 384 + 1 = 386. Unsigned arithmetic wraps modulo 2^64, so an overflow is
    // well defined.
    h ^= 1 + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    // This step folds in the backend. It reads like the line above because model and backend are
    // both 1 here, but the shifts now work on the updated h.
    h ^= 1 + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    EXPECT_EQ(CoefficientRegistry::KeyHash{}({WCoef::C7, Model::SUSY, 1}), static_cast<std::size_t>(h));
    // Widened to 64 bits, -1 becomes 2^64 - 1, so the sum in the last step is two less than for
    // backend 1 and the hashes differ.
    EXPECT_NE(CoefficientRegistry::KeyHash{}({WCoef::C7, Model::SUSY, -1}),
              CoefficientRegistry::KeyHash{}({WCoef::C7, Model::SUSY, 1}))
        << "a negative backend is sign-extended, not folded onto its absolute value";
}

// The name-only coefficients: one key per table cell, made with the cell's
// name and block.
TEST(CoefficientRegistrations, NameOnlyCellsMakeTheirClassWithNameAndBlock) {
    // One registry serves the whole test: first its keys are counted, then objects are made from
    // it.
    CoefficientRegistry registry;
    register_all_coefficients(registry);
    std::size_t marty_keys = 0;
    for (const auto& [key, factory] : registry.factories) {
        if (key.backend == 1) {
            ++marty_keys;
            EXPECT_EQ(key.model, Model::SM) << "every MARTY entry is filed under the Standard Model";
        }
    }
    EXPECT_EQ(marty_keys, 103u) << "every coefficient with FLHA codes of its own";
    // The parts add up for six charged-current pairs: 30 + 54 + 24 + 6 * 15 + 9 + 32 = 239, and
    // with the 103 MARTY keys this gives 342. Adding or dropping a registration means updating
    // these totals and the breakdown.
    EXPECT_EQ(registry.factories.size() - marty_keys, 239u)
        << "B 30, BPrime 54, BScalar 24, 15 per charged-current pair, K 9, meson mixing 32";
    EXPECT_EQ(registry.factories.size(), 342u);

    // The contribution is what the object must report. It is not passed to the registry: the loop
    // asks with contribution 1 for each row, so the SM rows show that the type belongs to the
    // object made and not to the context.
    struct Case {
        WCoef coef;
        Model model;
        const char* name;
        const char* block;
        ContributionType contribution;
    };
    // The block can depend on the model as well as on the coefficient: C_V2_cs goes to an EW_SCALE
    // block for SM and to a MATCH block for THDM.
    const Case cases[] = {
        {WCoef::C1, Model::THDM, "C1_THDM", "BCoefficients_MATCH", ContributionType::BSM},
        {WCoef::C2, Model::SUSY, "C2_SUSY", "BCoefficients_MATCH", ContributionType::BSM},
        {WCoef::CP3, Model::SM, "CP3", "BPrimeCoefficients_MATCH", ContributionType::SM},
        {WCoef::CP3, Model::SUSY, "CP3_SUSY", "BPrimeCoefficients_MATCH", ContributionType::BSM},
        {WCoef::CP10, Model::SM, "CP10", "BPrimeCoefficients_MATCH", ContributionType::SM},
        {WCoef::CPQ1, Model::SM, "CPQ1_MU", "BPrimeCoefficients_MATCH", ContributionType::SM},
        {WCoef::CPQ1_TA, Model::SM, "CPQ1_TA", "BPrimeCoefficients_MATCH", ContributionType::SM},
        {WCoef::CPQ2_E, Model::SM, "CPQ2_E", "BPrimeCoefficients_MATCH", ContributionType::SM},
        {WCoef::C_V2_cs, Model::SM, "C_V2_cs", "DsChargedCurrentCoefficients_EW_SCALE", ContributionType::SM},
        {WCoef::C_V2_cs, Model::THDM, "C_V2_cs_THDM", "DsChargedCurrentCoefficients_MATCH", ContributionType::BSM},
        {WCoef::C_T_cd, Model::SM, "C_T_cd", "DdChargedCurrentCoefficiens_EW_SCALE", ContributionType::SM},
        {WCoef::C_V1_du, Model::SUSY, "C_V1_du_SUSY", "PIuChargedCurrentCoefficients_MATCH", ContributionType::BSM},
    };
    for (const Case& c : cases) {
        const auto made = registry.create(context(c.model, 0, 1), c.coef);
        EXPECT_EQ(made->get_name(), c.name);
        EXPECT_EQ(made->get_storage_block(), c.block) << c.name;
        EXPECT_EQ(made->get_contribution_type(), c.contribution) << c.name;
    }
    // The class is checked apart from the name, since the name is just a string. The temporary
    // pointer lives until the end of the full expression, so the cast works on a live object.
    EXPECT_NE(dynamic_cast<CP3_susy*>(registry.create(context(Model::SUSY, 0, 1), WCoef::CP3).get()), nullptr);
    // The tau variant is an object of the plain CPQ2 class; the lepton is no class of its own.
    EXPECT_NE(dynamic_cast<CPQ2*>(registry.create(context(Model::SM, 0, 0), WCoef::CPQ2_TA).get()), nullptr);

    // A model without a cell of its own gets the Standard-Model object.
    EXPECT_NE(dynamic_cast<CK_L*>(registry.create(context(Model::THDM, 0, 1), WCoef::CK_L).get()), nullptr);
    EXPECT_NE(dynamic_cast<C_S1_bc_THDM*>(registry.create(context(Model::THDM, 0, 1), WCoef::C_S1_bc).get()), nullptr);
    EXPECT_NE(dynamic_cast<C_S2_du_SUSY*>(registry.create(context(Model::SUSY, 0, 1), WCoef::C_S2_du).get()), nullptr);

    // Registration has to be repeatable: a second pass lands on the same keys, so the size stays
    // that of a single pass.
    CoefficientRegistry again;
    register_all_coefficients(again);
    register_all_coefficients(again);
    EXPECT_EQ(again.factories.size(), registry.factories.size()) << "registering twice replaces each key";
}

// The two-Higgs-doublet and charged-current keys: the class of the model,
// the lepton asked for, the muon's for a flavour-less scalar key.
TEST(CoefficientRegistrations, ModelKeysMakeTheirModelsClass) {
    CoefficientRegistry registry;
    register_all_coefficients(registry);
    struct Case {
        WCoef coef;
        Model model;
        const char* name;
        const char* block;
    };
    // Unlike the THDM and SUSY cells in the previous test, these coefficients are stored in
    // EW_SCALE blocks. CQ1 and CPQ2 carry no lepton in their key, and their objects are named with
    // MU.
    const Case cases[] = {
        {WCoef::C3, Model::THDM, "C3_THDM", "BCoefficients_EW_SCALE"},
        {WCoef::C10, Model::THDM, "C10_THDM", "BCoefficients_EW_SCALE"},
        {WCoef::CP9, Model::THDM, "CP9_THDM", "BPrimeCoefficients_EW_SCALE"},
        {WCoef::CQ1, Model::THDM, "CQ1_MU_THDM", "BScalarCoefficients_EW_SCALE"},
        {WCoef::CQ2_E, Model::THDM, "CQ2_E_THDM", "BScalarCoefficients_EW_SCALE"},
        {WCoef::CPQ1_TA, Model::THDM, "CPQ1_TA_THDM", "BPrimeCoefficients_EW_SCALE"},
        {WCoef::CPQ2, Model::THDM, "CPQ2_MU_THDM", "BPrimeCoefficients_EW_SCALE"},
        {WCoef::C_S1_bc, Model::SUSY, "C_S1_bc_SUSY", "BcChargedCurrentCoefficients_EW_SCALE"},
        {WCoef::C_S2_cd, Model::THDM, "C_S2_cd_THDM", "DdChargedCurrentCoefficiens_EW_SCALE"},
        {WCoef::C_S1_du, Model::THDM, "C_S1_du_THDM", "PIuChargedCurrentCoefficients_EW_SCALE"},
    };
    for (const Case& c : cases) {
        const auto made = registry.create(context(c.model, 0, 1), c.coef);
        EXPECT_EQ(made->get_name(), c.name);
        EXPECT_EQ(made->get_storage_block(), c.block) << c.name;
        EXPECT_EQ(made->get_contribution_type(), ContributionType::BSM) << c.name;
        // The first object is still held while the second is made, so equal addresses could not
        // come from reused memory but would mean a shared object.
        EXPECT_NE(made.get(), registry.create(context(c.model, 0, 1), c.coef).get()) << "a new object per call";
    }
    EXPECT_NE(dynamic_cast<CQ2_THDM*>(registry.create(context(Model::THDM, 0, 1), WCoef::CQ2).get()), nullptr);
}

// Every built-in coefficient has a Standard-Model formula of backend 0: its
// own class, named after it; the generic scalar coefficients stand for the
// muon's. The fallbacks of other models and backends rest on this.
TEST(CoefficientRegistrations, EveryCoefficientHasAStandardModelEntry) {
    CoefficientRegistry registry;
    register_all_coefficients(registry);
    // These four are the exceptions to the rule that an object bears the name of its key.
    const std::map<WCoef, std::string> muon_default{
        {WCoef::CQ1, "CQ1_MU"}, {WCoef::CQ2, "CQ2_MU"}, {WCoef::CPQ1, "CPQ1_MU"}, {WCoef::CPQ2, "CPQ2_MU"}};
    // The bound is written by hand, so a coefficient numbered above 106 is not covered until it is
    // raised. A number without a name makes at() throw and fails the test.
    for (int value = 0; value <= 106; ++value) {
        const WCoef coef = static_cast<WCoef>(value);
        const std::string name = wcoef_mapping().at(coef);
        // The exact key is counted instead of trusting create, which might reach an entry through
        // a fallback.
        ASSERT_EQ(registry.factories.count({coef, Model::SM, 0}), 1u) << name;
        const auto made = registry.create(context(Model::SM, 0, 0), coef);
        const auto it = muon_default.find(coef);
        EXPECT_EQ(made->get_name(), it == muon_default.end() ? name : it->second);
        EXPECT_EQ(made->get_contribution_type(), ContributionType::SM) << name;
        EXPECT_NE(made.get(), registry.create(context(Model::SM, 0, 0), coef).get()) << "a new object per call";
    }
    // The classes are sampled, as the loop compares names alone. CT_SD_3 shows that a class may be
    // called something quite different from its key.
    const BuildContext sm = context(Model::SM, 0, 0);
    EXPECT_NE(dynamic_cast<C7*>(registry.create(sm, WCoef::C7).get()), nullptr);
    EXPECT_NE(dynamic_cast<CQ1*>(registry.create(sm, WCoef::CQ1_TA).get()), nullptr);
    EXPECT_NE(dynamic_cast<CQ1*>(registry.create(sm, WCoef::CQ1).get()), nullptr);
    EXPECT_NE(dynamic_cast<CPKQ1*>(registry.create(sm, WCoef::CPKQ1).get()), nullptr);
    EXPECT_NE(dynamic_cast<CK_L*>(registry.create(sm, WCoef::CK_L).get()), nullptr);
    EXPECT_NE(dynamic_cast<C_V1_cd*>(registry.create(sm, WCoef::C_V1_cd).get()), nullptr);
    EXPECT_NE(dynamic_cast<C_mix_sd_3_tilde*>(registry.create(sm, WCoef::CT_SD_3).get()), nullptr);
    // The kaon and mixing coefficients have no model of their own: a THDM
    // build falls back on the Standard-Model class.
    EXPECT_NE(dynamic_cast<C_mix_bd_1*>(registry.create(context(Model::THDM, 0, 1), WCoef::C_BD_1).get()), nullptr);
    // MARTY computes the BSM part of C9; the Standard-Model part of a MARTY
    // build stays the library's C9.
    EXPECT_NE(dynamic_cast<C9*>(registry.create(context(Model::SM, 1, 0), WCoef::C9).get()), nullptr);
}

}  // namespace coefficient_registry_test
