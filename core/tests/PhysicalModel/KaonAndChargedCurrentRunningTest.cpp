/*
 * Feeds hand-made matched values and blocks to the static running functions of the kaon and
 * charged-current groups and compares the results with factors worked out here. Values get a
 * different number for each member, and other orders get other scales, so a swapped member or a
 * wrong order changes the result. The two families treat gaps differently: a kaon member or order
 * that is absent gives zero, while a charged-current one makes the function throw.
 */
#include "PhysicalModel/domain/WGroup/KWilsonGroup.h"

#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/domain/WGroup/BclnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DdlnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DslnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/KulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/PIulnuWilsonGroup.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kaon_and_charged_current_running_test {

using namespace group_running_test;

// These nine names are the full result of each kaon function, and their positions set the test
// values through numbered().
const std::vector<std::string> kKaon{"CK9", "CK10", "CKQ1", "CKQ2", "CK_L", "CPK9", "CPK10", "CPKQ1", "CPKQ2"};

// Gives the name at index i the value scale * (i + 1) * (1 - 0.25i), where the last i is the
// imaginary unit. CK10 at index 1 gets 2 - 0.5i at scale 1. The imaginary part shows whether
// complex values survive the running.
Values numbered(const std::vector<std::string>& names, double scale = 1.0) {
    Values out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out[SymbolId<WCoefTag>(names[i])] = scale * scalar_t(i + 1.0, -0.25 * (i + 1.0));
    }
    return out;
}

// Entry {2} is the ratio the kaon functions take as eta. Callers use the view within the same full
// expression, so the temporary Blocks lives until the running function has returned.
Blocks with_eta(double eta) {
    Blocks b;
    b.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(eta));
    return b;
}

// ------------------------------------------------------------------- kaon

// The kaon coefficients do not mix or run; an order-n value only moves from
// the expansion in alpha_s(mu_W)/4pi to that in alpha_s(mu_b)/4pi, a factor
// eta^n. A member without a value of the order is zero.
TEST(KaonRunning, OrderNComesBackTimesEtaToTheN) {
    struct Row {
        const char* name;
        Running function;
        QCDOrder order;
        double factor;  // at eta = 0.55
    };
    // The factors are eta^n at eta = 0.55: 1, 0.55 and 0.3025.
    const Row rows[] = {
        {"LO", &KCoefficientGroup::base_1_LO_calculation, QCDOrder::LO, 1.0},
        {"NLO", &KCoefficientGroup::base_1_NLO_calculation, QCDOrder::NLO, 0.55},
        {"NNLO", &KCoefficientGroup::base_1_NNLO_calculation, QCDOrder::NNLO, 0.55 * 0.55},
    };
    for (const Row& row : rows) {
        // The three orders start at scales 10, 100 and 1000, and the row's own order is then reset
        // to scale 1. A function that added or picked another order would miss the expected value
        // by far.
        Matched matched{{QCDOrder::LO, numbered(kKaon, 10.0)},
                        {QCDOrder::NLO, numbered(kKaon, 100.0)},
                        {QCDOrder::NNLO, numbered(kKaon, 1000.0)}};
        Values& own = matched[row.order];
        own = numbered(kKaon);
        // A member without a matched value must still appear in the result, as zero.
        own.erase(SymbolId<WCoefTag>("CPKQ2"));
        // C9 is no kaon member, and the size check of nine shows that it is not passed on.
        own[SymbolId<WCoefTag>("C9")] = scalar_t(5.0);
        // Moves CK_L to the key "ck_l". The old entry has to be erased first, because keys compare
        // without letter case and operator[] on an existing key would keep the old spelling.
        const scalar_t ck_l = own.at(SymbolId<WCoefTag>("CK_L"));
        own.erase(SymbolId<WCoefTag>("CK_L"));
        own[SymbolId<WCoefTag>("ck_l")] = ck_l;

        const Values result = row.function(matched, with_eta(0.55).view());
        EXPECT_EQ(result.size(), 9u) << row.name;
        const Values expected = numbered(kKaon);
        for (const std::string& name : kKaon) {
            // For CK10 at NNLO this is 0.3025 * (2 - 0.5i) = 0.605 - 0.15125i.
            const scalar_t want = name == "CPKQ2" ? scalar_t(0.0) : row.factor * at(expected, name);
            expect_near(at(result, name), want, 1e-13, std::string(row.name) + " " + name);
        }
        // The result spells its keys in the group's own way, whatever the spelling of the input.
        EXPECT_EQ(result.find(SymbolId<WCoefTag>("CK_L"))->first.name, "CK_L") << row.name;
    }
}

TEST(KaonRunning, MissingOrdersGiveZerosAndOnlyOrdersAboveLOReadTheCoupling) {
    for (Running f : {&KCoefficientGroup::base_1_LO_calculation, &KCoefficientGroup::base_1_NLO_calculation,
                      &KCoefficientGroup::base_1_NNLO_calculation}) {
        const Values result = f({}, with_eta(0.5).view());
        ASSERT_EQ(result.size(), 9u);
        for (const auto& [id, value] : result) EXPECT_EQ(value, scalar_t(0.0)) << id.name;
    }
    const Matched lo_only{{QCDOrder::LO, numbered(kKaon)}};
    EXPECT_EQ(at(KCoefficientGroup::base_1_LO_calculation(lo_only, Blocks().view()), "CK10"), scalar_t(2.0, -0.5))
        << "LO reads no block";
    // The LO values do not stand in for the absent NNLO ones.
    EXPECT_EQ(at(KCoefficientGroup::base_1_NNLO_calculation(lo_only, with_eta(0.5).view()), "CK10"), scalar_t(0.0));
    // The coupling is read even though there is no NLO value to multiply, so a missing block is an
    // error here and not a zero.
    expect_error_prefix<std::invalid_argument>(
        [&] { KCoefficientGroup::base_1_NLO_calculation(lo_only, Blocks().view()); },
        "Missing source Block 'WPARAM_RUN_SM'");
}

// --------------------------------------------------------- charged current

struct ChargedCurrentGroup {
    const char* suffix;
    Running function;
};

const ChargedCurrentGroup kChargedCurrent[] = {
    {"bc", &BclnuCoefficientGroup::base_1_LO_calculation}, {"bu", &BulnuCoefficientGroup::base_1_LO_calculation},
    {"cs", &DslnuCoefficientGroup::base_1_LO_calculation}, {"cd", &DdlnuCoefficientGroup::base_1_LO_calculation},
    {"su", &KulnuCoefficientGroup::base_1_LO_calculation}, {"du", &PIulnuCoefficientGroup::base_1_LO_calculation},
};

// The order matters to the tests below: indices 0 and 1 are the vector members, 2 and 3 the scalar
// ones and 4 the tensor.
std::vector<std::string> members_of(const std::string& suffix) {
    std::vector<std::string> out;
    for (const char* stem : {"C_V1_", "C_V2_", "C_S1_", "C_S2_", "C_T_"}) out.push_back(stem + suffix);
    return out;
}

// Vector, scalar and tensor members alike keep their LO matched values; the
// block view is not read.
TEST(ChargedCurrentRunning, EveryMemberKeepsItsLeadingOrderValue) {
    for (const ChargedCurrentGroup& group : kChargedCurrent) {
        const std::vector<std::string> names = members_of(group.suffix);
        Values lo = numbered(names);
        lo[SymbolId<WCoefTag>("C_V1_xx")] = scalar_t(1.0);
        // Adds a member of another group, which must be dropped. The bc group takes a bu name
        // here, since a bc name would overwrite its own first value.
        lo[SymbolId<WCoefTag>(group.suffix == std::string("bc") ? "C_V1_bu" : "C_V1_bc")] = scalar_t(8.0);
        const scalar_t tensor = lo.at(SymbolId<WCoefTag>(names[4]));
        lo.erase(SymbolId<WCoefTag>(names[4]));
        std::string lower = names[4];
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lo[SymbolId<WCoefTag>(lower)] = tensor;
        // NLO and NNLO are present at scales 5 and 7 and must not be added to the LO values.
        const Matched matched{{QCDOrder::LO, lo}, {QCDOrder::NLO, numbered(names, 5.0)},
                              {QCDOrder::NNLO, numbered(names, 7.0)}};

        const Values result = group.function(matched, Blocks().view());
        EXPECT_EQ(result.size(), 5u) << group.suffix;
        const Values expected = numbered(names);
        for (const std::string& name : names) {
            // Exact equality is meant: the values are handed through without arithmetic.
            EXPECT_EQ(at(result, name), at(expected, name)) << name;
        }
        EXPECT_EQ(result.find(SymbolId<WCoefTag>(names[4]))->first.name, names[4]);
    }
}

// Card values run at LO from the matching scale to the decays' scale. The
// expected factors are the exponents of the one-loop anomalous dimensions
// written out by hand: the scalar density -6 C_F = -8, the tensor current
// 2 C_F = 8/3, over 2 beta0 = 2 (11 - 2 n_f/3), so with a = alpha_s(high) /
// alpha_s(low) the scalar members take a^(-12/23) above mu_b and a^(-12/25)
// below it, the tensor a^(4/23) and a^(4/25); the vector ones do not run.
TEST(ChargedCurrentRunning, CardValuesRunToTheScaleOfTheirDecays) {
    // WPARAM_RUN_SM: {2} alpha_s(mu_W)/alpha_s(mu_b), {3} alpha_s(mu_b) /
    // alpha_s(mu_c), {4} alpha_s(mu_c)/alpha_s(mu_K).
    const double eta_b = 0.52, b_over_c = 0.58, c_over_k = 1.25;
    Blocks blocks;
    blocks.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(eta_b));
    blocks.set("WPARAM_RUN_SM", LhaID{3}, scalar_t(b_over_c));
    blocks.set("WPARAM_RUN_SM", LhaID{4}, scalar_t(c_over_k));
    // At eta_b = 0.52 these are about 1.407 for the scalar members and 0.892 for the tensor.
    const double to_b_scalar = std::pow(eta_b, -12.0 / 23.0), to_b_tensor = std::pow(eta_b, 4.0 / 23.0);
    struct Row {
        const char* suffix;
        Running function;
        double scalar;
        double tensor;
    };
    // The b decays stop at mu_b and use entry {2} alone, the charm ones go on with {3}, and the
    // light ones with {3} and {4}. For cs the scalar factor is about 1.407 * 1.299 = 1.827; for su
    // the ratios below mu_b combine to 0.58 * 1.25 = 0.725, which gives about 1.641.
    const Row rows[] = {
        {"bc", &BclnuCoefficientGroup::card_LO_calculation, to_b_scalar, to_b_tensor},
        {"bu", &BulnuCoefficientGroup::card_LO_calculation, to_b_scalar, to_b_tensor},
        {"cs", &DslnuCoefficientGroup::card_LO_calculation, to_b_scalar * std::pow(b_over_c, -12.0 / 25.0),
         to_b_tensor * std::pow(b_over_c, 4.0 / 25.0)},
        {"cd", &DdlnuCoefficientGroup::card_LO_calculation, to_b_scalar * std::pow(b_over_c, -12.0 / 25.0),
         to_b_tensor * std::pow(b_over_c, 4.0 / 25.0)},
        {"su", &KulnuCoefficientGroup::card_LO_calculation,
         to_b_scalar * std::pow(b_over_c * c_over_k, -12.0 / 25.0), to_b_tensor * std::pow(b_over_c * c_over_k, 4.0 / 25.0)},
        {"du", &PIulnuCoefficientGroup::card_LO_calculation,
         to_b_scalar * std::pow(b_over_c * c_over_k, -12.0 / 25.0), to_b_tensor * std::pow(b_over_c * c_over_k, 4.0 / 25.0)},
    };
    for (const Row& row : rows) {
        const std::vector<std::string> names = members_of(row.suffix);
        const Values lo = numbered(names);
        const Values result = row.function({{QCDOrder::LO, lo}, {QCDOrder::NLO, numbered(names, 3.0)}}, blocks.view());
        ASSERT_EQ(result.size(), 5u) << row.suffix;
        // Listed in the order of members_of(), so index i fits names[i].
        const double factors[] = {1.0, 1.0, row.scalar, row.scalar, row.tensor};
        for (std::size_t i = 0; i < names.size(); ++i) {
            expect_near(at(result, names[i]), factors[i] * at(lo, names[i]), 1e-13, names[i]);
        }
        // The scalar ones grow toward low scales, the tensor one falls.
        EXPECT_GT(row.scalar, 1.0) << row.suffix;
        EXPECT_LT(row.tensor, 1.0) << row.suffix;
    }
    // Unlike base_1_LO_calculation, the card version needs the coupling block already at LO.
    expect_error_prefix<std::invalid_argument>(
        [] { BclnuCoefficientGroup::card_LO_calculation({{QCDOrder::LO, numbered(members_of("bc"))}}, Blocks().view()); },
        "Missing source Block 'WPARAM_RUN_SM'");
}

TEST(ChargedCurrentRunning, WithoutLeadingOrderOrAMemberTheRunningFails) {
    for (const ChargedCurrentGroup& group : kChargedCurrent) {
        const std::vector<std::string> names = members_of(group.suffix);
        // The higher orders are filled in, yet they do not replace the missing LO. The expected
        // text is the standard library's own message for a failed at().
        expect_error<std::out_of_range>(
            [&] {
                group.function({{QCDOrder::NLO, numbered(names)}, {QCDOrder::NNLO, numbered(names)}},
                               Blocks().view());
            },
            "unordered_map::at");
        // Here LO exists but lacks its first scalar member, which must fail in the same way
        // instead of giving zero.
        Values lacking = numbered(names);
        lacking.erase(SymbolId<WCoefTag>(names[2]));
        expect_error<std::out_of_range>([&] { group.function({{QCDOrder::LO, lacking}}, Blocks().view()); },
                                        "unordered_map::at");
    }
}

}  // namespace kaon_and_charged_current_running_test
