/*
 * Compares the running of the primed and scalar Wilson coefficients with closed-form powers of
 * eta. The tests feed numbered coefficients, grouped by QCD order, and two parameter blocks
 * holding eta and beta0 to the static calculation functions, then read the result back by name.
 * Extra members and a differently scaled second order show which inputs a calculation reads. The
 * last test of each group takes away a coefficient, an order or a block and expects the lookup to
 * throw.
 */
#include "PhysicalModel/domain/WGroup/BPrimeWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BScalarWilsonGroup.h"

#include "PhysicalModel/GroupRunningSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace primed_and_scalar_running_test {

using namespace group_running_test;

// The position in this list fixes the value that numbered gives a name, and the tests rely on it:
// CP8 holds 8 + 4i, CP10 holds 10 + 5i and CPQ2_TA holds 16 + 8i. Reordering the list breaks the
// divisions by 8 and 16 below.
const std::vector<std::string> kPrimed{"CP1",    "CP2",     "CP3",     "CP4",    "CP5",     "CP6",
                                       "CP7",    "CP8",     "CP9",     "CP10",   "CPQ1_E",  "CPQ1_MU",
                                       "CPQ1_TA", "CPQ2_E", "CPQ2_MU", "CPQ2_TA"};
const std::vector<std::string> kScalar{"CQ1_E", "CQ1_MU", "CQ1_TA", "CQ2_E", "CQ2_MU", "CQ2_TA"};

// Member i holds (i + 1) (1 + i/2) for distinct complex values.
Values numbered(const std::vector<std::string>& names) {
    Values out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out[SymbolId<WCoefTag>(names[i])] = scalar_t(i + 1.0, 0.5 * (i + 1.0));
    }
    return out;
}

// The default beta0 is the five-flavour value, 11 - 2 * 5 / 3 = 23/3. Callers take the view within
// the same expression as the calculation, so the temporary blocks live until that call returns.
Blocks with_eta(double eta, double beta0 = 23.0 / 3.0) {
    Blocks b;
    b.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(eta));
    b.set("WPARAM_SI_SM", LhaID{5}, scalar_t(beta0));
    return b;
}

// ------------------------------------------------------------------ BPrime

// The exponent of eta with which each primed coefficient runs alone: the
// LO anomalous dimensions over 2 beta0, five flavours (16/23 for the
// photon dipole, 14/23 for the gluon dipole, -12/23 for a quark mass, which
// the scalar currents carry).
double primed_exponent(const std::string& name) {
    if (name == "CP7") return 16.0 / 23.0;
    if (name == "CP8") return 14.0 / 23.0;
    // Searching backwards from position 0 makes this a prefix test. CP1 to CP10 have a digit after
    // CP and do not match, so all of them but CP7 and CP8 end at exponent 0.
    if (name.rfind("CPQ", 0) == 0) return -12.0 / 23.0;
    return 0.0;
}

TEST(BPrimeRunning, EachCoefficientRunsAloneWithItsOwnPowerOfEta) {
    const Values lo = numbered(kPrimed);
    for (double eta : {1.0, 0.5, 0.57}) {
        // The NLO entry holds scalar names only. A result of exactly sixteen members shows that
        // nothing from that order leaks into the LO result.
        const Values result = BPrimeCoefficientGroup::base_1_LO_calculation(
            {{QCDOrder::LO, lo}, {QCDOrder::NLO, numbered(kScalar)}}, with_eta(eta).view());
        EXPECT_EQ(result.size(), 16u);
        for (const std::string& name : kPrimed) {
            if (name == "CP7") continue;  // it takes CP8 in as well (next test)
            const scalar_t expected = std::pow(eta, primed_exponent(name)) * at(lo, name);
            expect_near(at(result, name), expected, 1e-14, name + " at eta " + std::to_string(eta));
        }
    }
    // The printed factors at eta = 1/2; the scalar ones exceed 1.
    const Values half = BPrimeCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, numbered(kPrimed)}},
                                                                      with_eta(0.5).view());
    // Dividing by 8 undoes the real part that numbered gave CP8 and leaves the bare factor, about
    // 0.656. For CPQ2_TA the divisor is 16 and the factor is 2^(12/23), about 1.44.
    EXPECT_NEAR(at(half, "CP8").real() / 8.0, std::pow(0.5, 14.0 / 23.0), 1e-15);
    EXPECT_GT(at(half, "CPQ2_TA").real() / 16.0, 1.0);
    EXPECT_EQ(at(half, "CP10"), scalar_t(10.0, 5.0));
}

// The leading-order running of the dipoles does not depend on the chirality
// of the quarks: C8' mixes into C7' with the C8 -> C7 entry of the unprimed
// running, 8/3 (eta^(14/23) - eta^(16/23)) (Buras, Misiak, Muenz, Pokorski,
// Nucl. Phys. B424 (1994) 374, eq. for C7^(0)eff(mu_b)); nothing else mixes.
TEST(BPrimeRunning, TheGluonDipoleMixesIntoThePhotonDipoleAsInTheUnprimedRunning) {
    // The first row has no CP7 of its own and isolates the mixing, the second uses complex values,
    // and at eta = 1 the bracket e14 - e16 vanishes, so both dipoles must come back unchanged.
    const struct {
        double eta;
        scalar_t cp7, cp8;
    } rows[] = {
        {0.55, scalar_t(0.0), scalar_t(0.5)},
        {0.5, scalar_t(-0.02, 0.01), scalar_t(0.3, -0.2)},
        {1.0, scalar_t(0.1), scalar_t(0.7)},
    };
    for (const auto& row : rows) {
        Values lo = numbered(kPrimed);
        lo[SymbolId<WCoefTag>("CP7")] = row.cp7;
        lo[SymbolId<WCoefTag>("CP8")] = row.cp8;
        const Values result =
            BPrimeCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, lo}}, with_eta(row.eta).view());
        const double e14 = std::pow(row.eta, 14.0 / 23.0);
        const double e16 = std::pow(row.eta, 16.0 / 23.0);
        const std::string at_eta = " at eta " + std::to_string(row.eta);
        expect_near(at(result, "CP7"), e16 * row.cp7 + 8.0 / 3.0 * (e14 - e16) * row.cp8, 1e-15, "CP7" + at_eta);
        expect_near(at(result, "CP8"), e14 * row.cp8, 1e-15, "CP8" + at_eta);
    }
    // A C8' of 0.5 at eta = 0.55 moves C7' by +0.046, as C8 moves C7.
    Values lo = numbered(kPrimed);
    lo[SymbolId<WCoefTag>("CP7")] = scalar_t(0.0);
    lo[SymbolId<WCoefTag>("CP8")] = scalar_t(0.5);
    // At eta = 0.55 the two powers are about 0.695 and 0.660, so the shift is 8/3 * 0.035 * 0.5,
    // about 0.047, which lies within the tolerance around the rounded 0.046.
    const double moved =
        at(BPrimeCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, lo}}, with_eta(0.55).view()), "CP7").real();
    EXPECT_NEAR(moved, 0.046, 0.003);
}

TEST(BPrimeRunning, ReadsOnlyItsSixteenLeadingOrderMembers) {
    Values lo = numbered(kPrimed);
    lo[SymbolId<WCoefTag>("C7")] = scalar_t(99.0);
    const scalar_t cp7 = lo.at(SymbolId<WCoefTag>("CP7"));
    lo.erase(SymbolId<WCoefTag>("CP7"));
    // The member is present in lower case only, so the calculation has to find it regardless of
    // case. The check on the stored key name below shows that the result uses the upper-case
    // spelling and not that of the input.
    lo[SymbolId<WCoefTag>("cp7")] = cp7;
    const Values result = BPrimeCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, lo}}, with_eta(1.0).view());
    EXPECT_EQ(result.size(), 16u);
    EXPECT_EQ(result.count(SymbolId<WCoefTag>("C7")), 0u);
    EXPECT_EQ(result.find(SymbolId<WCoefTag>("CP7"))->first.name, "CP7");

    Values missing = numbered(kPrimed);
    missing.erase(SymbolId<WCoefTag>("CPQ2_TA"));
    expect_error<std::out_of_range>(
        [&] { BPrimeCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, missing}}, with_eta(0.5).view()); },
        "unordered_map::at");
    // With no LO entry at all the lookup of the order fails, with the same message as a lookup of
    // a missing coefficient. The NLO values are not used in its place.
    expect_error<std::out_of_range>(
        [&] { BPrimeCoefficientGroup::base_1_LO_calculation({{QCDOrder::NLO, lo}}, with_eta(0.5).view()); },
        "unordered_map::at");
    // The coefficients are complete here, so the missing eta block is what the error has to name.
    expect_error_prefix<std::invalid_argument>(
        [&] { BPrimeCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, lo}}, Blocks().view()); },
        "Missing source Block 'WPARAM_RUN_SM'");
}

// ----------------------------------------------------------------- BScalar

// Each order runs as a quark mass, eta^(-4/beta0), times the eta of its
// expansion coupling: -12/23 at LO, 11/23 at NLO with beta0 = 23/3.
TEST(BScalarRunning, EveryMemberRunsAsAQuarkMass) {
    struct Row {
        const char* name;
        // A function pointer lets one loop drive both orders, which share this signature.
        BScalarCoefficientGroup::Values (*function)(const Matched&, const BlockSrc&);
        QCDOrder order;
        double eta;
        double factor;
    };
    // With beta0 = 23/3 the LO factor at eta = 1/2 is 2^(12/23), about 1.44, and the additional
    // power of eta at NLO turns it into 2^(-11/23), about 0.72.
    const Row rows[] = {
        {"LO at eta 1", &BScalarCoefficientGroup::base_1_LO_calculation, QCDOrder::LO, 1.0, 1.0},
        {"NLO at eta 1", &BScalarCoefficientGroup::base_1_NLO_calculation, QCDOrder::NLO, 1.0, 1.0},
        {"LO at eta 1/2", &BScalarCoefficientGroup::base_1_LO_calculation, QCDOrder::LO, 0.5, std::pow(2.0, 12.0 / 23.0)},
        {"NLO at eta 1/2", &BScalarCoefficientGroup::base_1_NLO_calculation, QCDOrder::NLO, 0.5,
         std::pow(2.0, -11.0 / 23.0)},
    };
    const Values own = numbered(kScalar);
    Values other = numbered(kScalar);
    // Values a thousand times larger sit in the order not under test, so a read from the wrong
    // order misses the expected result by that factor.
    for (auto& [id, value] : other) value = 1000.0 * value;
    other[SymbolId<WCoefTag>("CP1")] = scalar_t(3.0);
    for (const Row& row : rows) {
        Matched matched{{QCDOrder::LO, other}, {QCDOrder::NLO, other}};
        matched[row.order] = own;
        // CPQ1_E differs from CQ1_E by one letter. The count of six below shows that it is left
        // out of the result.
        matched[row.order][SymbolId<WCoefTag>("CPQ1_E")] = scalar_t(7.0);
        const Values result = row.function(matched, with_eta(row.eta).view());
        EXPECT_EQ(result.size(), 6u) << row.name;
        for (const std::string& name : kScalar) {
            expect_near(at(result, name), row.factor * at(own, name), 1e-13, std::string(row.name) + " " + name);
        }
    }
}

TEST(BScalarRunning, ReadsItsOwnOrderAndFindsMembersInAnyLetterCase) {
    Values nlo_only = numbered(kScalar);
    const scalar_t cq1_mu = nlo_only.at(SymbolId<WCoefTag>("CQ1_MU"));
    nlo_only.erase(SymbolId<WCoefTag>("CQ1_MU"));
    nlo_only[SymbolId<WCoefTag>("cq1_mu")] = cq1_mu;
    const Matched matched{{QCDOrder::NLO, nlo_only}};
    expect_error<std::out_of_range>(
        [&] { BScalarCoefficientGroup::base_1_LO_calculation(matched, with_eta(0.5).view()); }, "unordered_map::at");
    // At eta = 1 the NLO factor is 1, which allows an exact comparison of the value further down.
    const Values result = BScalarCoefficientGroup::base_1_NLO_calculation(matched, with_eta(1.0).view());
    const auto found = result.find(SymbolId<WCoefTag>("CQ1_MU"));
    // A fatal assertion, because the next lines dereference the iterator.
    ASSERT_NE(found, result.end());
    EXPECT_EQ(found->first.name, "CQ1_MU");
    EXPECT_EQ(found->second, cq1_mu);

    Values lacking = numbered(kScalar);
    lacking.erase(SymbolId<WCoefTag>("CQ2_TA"));
    expect_error<std::out_of_range>(
        [&] { BScalarCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, lacking}}, with_eta(0.5).view()); },
        "unordered_map::at");
    // Eta is supplied and beta0 is not, so the error must name the second block.
    Blocks no_beta0;
    no_beta0.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(0.5));
    expect_error_prefix<std::invalid_argument>(
        [&] { BScalarCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, numbered(kScalar)}}, no_beta0.view()); },
        "Missing source Block 'WPARAM_SI_SM'");
}

}  // namespace primed_and_scalar_running_test
