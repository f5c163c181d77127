// The leptonic decays P -> l nu and the K/pi ratios on test doubles of the
// ports: the pseudoscalar-meson table, the rate against the textbook formula
// evaluated here, the new-physics factor's identities, and the decays'
// messages to the character.
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"
#include "BusinessLogic/domain/Decays/BlnuDecay.h"
#include "BusinessLogic/domain/Decays/DlnuDecay.h"
#include "BusinessLogic/domain/Decays/DslnuDecay.h"
#include "BusinessLogic/domain/Decays/KlnuDecay.h"
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace leptonic_decays_test {

namespace {

using namespace decay_test;
using observable_test::logged;
using observable_test::logged_failure;

// Divides lifetimes given in seconds to bring them to GeV^-1, the unit that makes tau times a
// width in GeV a pure number. A lifetime of 1.2380e-8 s becomes about 1.88e16 GeV^-1.
constexpr double hbar = 6.58211889e-25;  // GeV s

// The textbook rate, tau G_F^2 f^2 m_l^2 m_P (1 - m_l^2/m_P^2)^2 |V|^2 / (8 pi),
// from the table's inputs.
double textbook_branching_ratio(const TableParameterPort& p, int meson, int lepton, const LhaID& ckm) {
    const double G_F = p.get("SMINPUTS", {2}).real();
    const double f = p.get("FCONST", {meson, 1}).real();
    const double m_P = p.get("FMASS", {meson}).real();
    const double m_l = p.get("MASS", {lepton}).real();
    const double tau = p.get("FLIFE", {meson}).real() / hbar;
    // Goes negative once the lepton is heavier than the meson, and the square below would then
    // give a positive rate for a closed channel. There is no guard here, so callers must pass
    // pairs with m_l < m_P.
    const double helicity = 1.0 - m_l * m_l / (m_P * m_P);
    // std::norm is the squared modulus, so a complex CKM element contributes |V|^2 and its phase
    // drops out.
    return tau * G_F * G_F / (8.0 * std::numbers::pi) * f * f * m_l * m_l * m_P * helicity * helicity *
           std::norm(p.get("VCKM", ckm));
}

// Hands out a new table at each call, so a test may overwrite entries without disturbing another
// test or another round of its own loop.
std::shared_ptr<TableParameterPort> standard_port() {
    auto p = std::make_shared<TableParameterPort>();
    fill_standard_inputs(*p);
    return p;
}

// ---------------------------------------------------------------- the meson table

TEST(PlnuCalculator, MesonTableHoldsTheFiveChargedMesons) {
    // A row holds the up-type quark's code, the down-type quark's code, then the zero-based row
    // and column of the CKM element. For 521 that is quarks 2 and 5 with element (0, 2).
    const std::vector<std::pair<int, PlnuCalculator::MesonRow>> expected{
        {211, {2, 1, 0, 0}}, {321, {2, 3, 0, 1}}, {411, {4, 1, 1, 0}}, {431, {4, 3, 1, 1}}, {521, {2, 5, 0, 2}}};
    const auto& table = PlnuCalculator::meson_map();
    // Must be an ASSERT: the loop below advances an iterator once per expected row and would run
    // past the end of a shorter table.
    ASSERT_EQ(table.size(), expected.size());
    auto row = table.begin();
    for (const auto& [meson, content] : expected) {
        EXPECT_EQ(row->first, meson);  // iterates in code order
        EXPECT_EQ(row->second, content) << meson;
        ++row;
    }
    // Two neutral mesons, a negative code and 432, the direct neighbour of an entry: the lookup
    // has to match the code exactly, without taking an absolute value.
    for (int absent : {111, 511, -521, 431 + 1}) EXPECT_EQ(table.count(absent), 0u) << absent;
}

TEST(PlnuCalculator, ANeutralOrNegativeCodeIsNoPseudoscalarMeson) {
    for (int code : {511, -521}) {
        // A new port for each code, so that its list of reads can hold nothing but what this one
        // constructor asked for.
        auto port = standard_port();
        const auto [log, message] = logged_failure<std::logic_error>(
            [&] { PlnuCalculator calculator(code, 13, {-1.0, 0.0}, {}, port); });
        const std::string text = std::to_string(code) + " is not a pseudoscalar meson";
        EXPECT_EQ(message, text);
        // Compares the whole log, so a second line, or a message logged twice, fails as well.
        EXPECT_EQ(log.lines, std::vector<std::string>{"[ERROR] [Logic Error] " + text});
        // Holds the constructor to checking the code before it touches the port. A read moved
        // ahead of the check would fail here even with the message unchanged.
        EXPECT_TRUE(port->reads.empty()) << "nothing is read";
    }
}

// Each calculator reads, in this order, the meson's mass, lifetime and decay
// constant, the lepton's mass, the two quark masses (the b quark's as
// m_b(m_b)) and the CKM element of the meson's row; a lepton code outside
// e, mu, tau is read under its own code all the same.
TEST(PlnuCalculator, ReadsTheMesonLeptonQuarkAndCkmEntriesInOrder) {
    struct Case {
        int meson;
        int lepton;
        std::vector<std::pair<const char*, LhaID>> sm_entries;  // after the three FLAVOR ones
    };
    // The up-type quark is read before the down-type one, whichever is heavier: 431 reads mass 4
    // and then 3, and 521 reads mass 2 and then the b quark from SMINPUTS. The last row pairs the
    // meson with lepton code 17.
    const std::vector<Case> cases{
        {521, 15, {{"MASS", {15}}, {"MASS", {2}}, {"SMINPUTS", {5}}, {"VCKM", {0, 2}}}},
        {321, 13, {{"MASS", {13}}, {"MASS", {2}}, {"MASS", {3}}, {"VCKM", {0, 1}}}},
        {431, 15, {{"MASS", {15}}, {"MASS", {4}}, {"MASS", {3}}, {"VCKM", {1, 1}}}},
        {411, 17, {{"MASS", {17}}, {"MASS", {4}}, {"MASS", {1}}, {"VCKM", {1, 0}}}},
    };
    for (const Case& c : cases) {
        auto port = standard_port();
        // Gives code 17 an entry to be read. Its value plays no part, as the test compares the
        // reads and computes no rate.
        port->set("MASS", {17}, 0.5);
        PlnuCalculator calculator(c.meson, c.lepton, {-1.0, 0.0}, {}, port);
        std::vector<std::string> expected{key(pid(PT::FLAVOR, "FMASS", {c.meson})),
                                          key(pid(PT::FLAVOR, "FLIFE", {c.meson})),
                                          key(pid(PT::FLAVOR, "FCONST", {c.meson, 1}))};
        // The remaining entries belong to the SM parameter set, unlike the three FLAVOR ones
        // above. The Fermi constant is not in the list, because construction leaves it to the
        // rate's evaluation.
        for (const auto& [block, id] : c.sm_entries) expected.push_back(key(pid(PT::SM, block, id)));
        EXPECT_EQ(port->reads, expected) << c.meson << " " << c.lepton;
    }
}

// ---------------------------------------------------------------- the rate

TEST(PlnuCalculator, StandardModelRateIsTheTextbookFormulaForEveryPair) {
    struct Case {
        int meson;
        int lepton;
        LhaID ckm;
    };
    // The CKM element is written out for each pair instead of being taken from the calculator's
    // table, so a wrong index there shows up as a wrong rate. Every pair is an open channel, as
    // the unguarded textbook formula requires.
    const std::vector<Case> cases{{521, 15, {0, 2}}, {521, 13, {0, 2}}, {411, 13, {1, 0}}, {431, 13, {1, 1}},
                                  {431, 15, {1, 1}}, {321, 13, {0, 1}}, {321, 11, {0, 1}}, {211, 13, {0, 0}}};
    for (const auto& c : cases) {
        auto port = standard_port();
        PlnuCalculator calculator(c.meson, c.lepton, {-1.0, 0.0}, {}, port);
        // The ratio is compared with 1 because the rates differ by orders of magnitude; an
        // absolute tolerance would be meaningless for the small ones.
        EXPECT_NEAR(calculator.BR_0_SM() / textbook_branching_ratio(*port, c.meson, c.lepton, c.ckm), 1.0, 1e-13)
            << c.meson << " " << c.lepton;
        // Exact equality is justified: with C_A = -1 and C_P = 0 the factor is |-1|^2, which
        // carries no rounding.
        EXPECT_EQ(calculator.R_SM_BSM(), 1.0) << "Standard-Model coefficients";
    }
}

TEST(PlnuCalculator, ClosedChannelsHaveNoRate) {
    // D_s -> tau nu is open, pi -> tau nu is not; at m_l = m_P the phase space
    // closes. Squaring (1 - x^2) must not reopen the channel above.
    auto port = standard_port();
    struct Case {
        double lepton_mass;
        bool open;
    };
    // The masses lie below, at and above the pion's 0.13957039. For 0.2 the bracket 1 - x^2 is
    // about -1.05 and its square about +1.11, so the zero has to come from an explicit treatment
    // of closed channels.
    for (const Case& c : {Case{0.105, true}, Case{0.13957039, false}, Case{0.2, false}, Case{1.77693, false}}) {
        // Moves the mass stored under code 13 and keeps the code. It must precede the construction
        // below, which is when the calculator reads the mass.
        port->set("MASS", {13}, c.lepton_mass);
        PlnuCalculator pion(211, 13, {-1.0, 0.0}, {}, port);
        if (c.open) {
            EXPECT_GT(pion.BR_0_SM(), 0.0) << c.lepton_mass;
        } else {
            EXPECT_EQ(pion.BR_0_SM(), 0.0) << c.lepton_mass;
        }
    }
}

TEST(PlnuCalculator, OnlyTheFermiConstantIsReadAgainAtEachCall) {
    auto port = standard_port();
    PlnuCalculator calculator(411, 13, {-1.0, 0.0}, {}, port);
    const double before = calculator.BR_0_SM();
    port->set("FCONST", {411, 1}, 0.3);
    port->set("FLIFE", {411}, 2e-12);
    port->set("VCKM", {1, 0}, 0.5);
    // Exact equality: the decay constant, lifetime and CKM element were stored at construction, so
    // the same numbers are multiplied again.
    EXPECT_EQ(calculator.BR_0_SM(), before);
    const double G_F = port->get("SMINPUTS", {2}).real();
    port->set("SMINPUTS", {2}, 2.0 * G_F);
    // The rate goes as G_F^2, so doubling the constant gives a factor of 4.
    EXPECT_NEAR(calculator.BR_0_SM() / before, 4.0, 1e-14);
}

TEST(PlnuCalculator, TheBQuarkMassIsMbOfMbFromTheStandardModelInputs) {
    auto port = standard_port();
    port->set("MASS", {5}, 4.78);  // a pole mass the calculator must not take
    // C_P must differ from zero here, since the quark masses enter the factor only through r,
    // which multiplies C_P.
    PlnuCalculator calculator(521, 15, {-1.0, 0.0}, {0.0, 1.0}, port);
    EXPECT_TRUE(port->was_read("SMINPUTS 5"));
    EXPECT_FALSE(port->was_read("MASS 5"));
    // r = m_P^2 / ((m_u + m_b) m_l) is about 3.75, so the factor 1 + r^2 is about 15.05. With the
    // 4.78 set above r would be about 3.28 and the factor about 11.8, far outside the tolerance.
    const double r = std::pow(5.27934, 2) / ((0.00216 + 4.183) * 1.77693);
    EXPECT_NEAR(calculator.R_SM_BSM(), std::norm(std::complex<double>(-1.0, -r)), 1e-12);
}

TEST(PlnuCalculator, NewPhysicsFactorCases) {
    const double r = 2.0 * 2.0 / ((0.5 + 1.5) * 0.5);  // m_P = 2, m_q = 0.5 + 1.5, m_l = 0.5: r = 4
    // The expected factor is |C_A - r C_P|^2. With r = 4 the third case gives |-1 + 1|^2 = 0 and
    // the fourth |-1 - 2|^2 = 9.
    struct Case {
        std::complex<double> C_A;
        std::complex<double> C_P;
        double factor;
    };
    const std::vector<Case> cases{
        {{-1.0, 0.0}, {0.0, 0.0}, 1.0},                      // Standard Model
        {{0.0, 0.0}, {0.0, 0.0}, 0.0},                       // no current at all
        {{-1.0, 0.0}, {-0.25, 0.0}, 0.0},                    // scalar cancelling the SM: -1 + r/4
        {{-1.0, 0.0}, {0.5, 0.0}, std::pow(1.0 + r / 2, 2)},  // adds to the SM
        {{0.0, 1.0}, {0.0, 0.0}, 1.0},                       // a phase alone changes nothing
    };
    for (const auto& c : cases) {
        // The arguments after the coefficients are the meson mass, the two quark masses and the
        // lepton mass. The inputs are exact in binary, which lets the tolerance be as tight as
        // 1e-15.
        EXPECT_NEAR(PlnuCalculator::new_physics_factor(c.C_A, c.C_P, 2.0, 0.5, 1.5, 0.5), c.factor, 1e-15)
            << c.C_A << " " << c.C_P;
    }
}

// ---------------------------------------------------------------- B, D, Ds -> l nu

template <class Decay>
struct LeptonicBench : DecayBench<Decay> {
    // Sets up the Standard Model but does not load it: a test first makes its own changes to
    // parameters and coefficients, then calls load_params, then asks for values. The base depends
    // on the template parameter, so its members need this-> to be found.
    explicit LeptonicBench(const char* name) : DecayBench<Decay>(name) {
        fill_standard_inputs(*this->parameters);
        // One vector coefficient for each quark transition of the five mesons. C_V1 = 1 with no
        // other coefficient gives C_A = C_V2 - C_V1 = -1, the value the calculator tests use for
        // the Standard Model.
        for (WCoef v1 : {WCoef::C_V1_bu, WCoef::C_V1_cd, WCoef::C_V1_cs, WCoef::C_V1_su, WCoef::C_V1_du}) {
            this->wilson->set(v1, 1.0);
        }
    }
    // Takes the first result, and at() throws if the decay returns none.
    double value(Observables o) { return this->decay->compute_observable(o).at(0).value; }
};

TEST(LeptonicDecays, StandardModelGivesTheTextbookRatesAndUnitRatio) {
    LeptonicBench<BlnuDecay> b("B__l_nu");
    b.decay->load_params();
    // The ratio is the new-physics factor alone, exactly 1 here, so no tolerance is needed; the
    // rates below pass through rounding and get one.
    EXPECT_EQ(b.value(Observables::R_TAU_NU), 1.0);
    EXPECT_NEAR(b.value(Observables::BR_BU_TAU_NU) / textbook_branching_ratio(*b.parameters, 521, 15, {0, 2}), 1.0,
                1e-13);
    LeptonicBench<DlnuDecay> d("D__l_nu");
    d.decay->load_params();
    EXPECT_NEAR(d.value(Observables::BR_D__MU_NU) / textbook_branching_ratio(*d.parameters, 411, 13, {1, 0}), 1.0,
                1e-13);
    LeptonicBench<DslnuDecay> ds("Ds__l_nu");
    ds.decay->load_params();
    EXPECT_NEAR(ds.value(Observables::BR_DS__MU_NU) / textbook_branching_ratio(*ds.parameters, 431, 13, {1, 1}), 1.0,
                1e-13);
    EXPECT_NEAR(ds.value(Observables::BR_DS__TAU_NU) / textbook_branching_ratio(*ds.parameters, 431, 15, {1, 1}), 1.0,
                1e-13);
}

TEST(LeptonicDecays, CoefficientsEnterOnlyThroughTheirDifferences) {
    // Equal shifts of C_V1 and C_V2, or of C_S1 and C_S2, change nothing.
    const auto rates = [](std::complex<double> dV, std::complex<double> dS) {
        // A new bench for each call, so the shifts of one case cannot carry over into the next.
        LeptonicBench<DslnuDecay> ds("Ds__l_nu");
        // Replaces the 1 set by the bench. Adding dV to both vector coefficients leaves C_V2 -
        // C_V1 at -1; for dV = 0.3 they are 1.3 and 0.3.
        ds.wilson->set(WCoef::C_V1_cs, 1.0 + dV);
        ds.wilson->set(WCoef::C_V2_cs, dV);
        ds.wilson->set(WCoef::C_S1_cs, dS);
        ds.wilson->set(WCoef::C_S2_cs, dS);
        ds.decay->load_params();
        return std::make_pair(ds.value(Observables::BR_DS__MU_NU), ds.value(Observables::BR_DS__TAU_NU));
    };
    const auto sm = rates(0.0, 0.0);
    // A real vector shift alone, a complex scalar shift alone, then both together.
    for (const auto& [dV, dS] : std::vector<std::pair<std::complex<double>, std::complex<double>>>{
             {0.3, 0.0}, {0.0, {0.2, -0.7}}, {{-0.4, 0.1}, 2.0}}) {
        const auto shifted = rates(dV, dS);
        EXPECT_NEAR(shifted.first / sm.first, 1.0, 1e-13) << dV << " " << dS;
        EXPECT_NEAR(shifted.second / sm.second, 1.0, 1e-13) << dV << " " << dS;
    }
}

TEST(LeptonicDecays, TauOverMuonInDsIsTheHelicityFactorWhateverTheAxialCoefficient) {
    // The second value gives C_A = -0.6 + 0.3i and scales both rates by 0.45, which cancels in
    // their ratio.
    for (std::complex<double> C_V2 : {std::complex<double>(0.0), std::complex<double>(0.4, 0.3)}) {
        LeptonicBench<DslnuDecay> ds("Ds__l_nu");
        ds.wilson->set(WCoef::C_V2_cs, C_V2);
        ds.decay->load_params();
        // Written out instead of read from the table, so they have to agree with the masses in the
        // standard inputs.
        const double m_Ds = 1.96835, m_mu = 0.1056583755, m_tau = 1.77693;
        // G_F, the lifetime, the decay constant, the meson mass and the CKM element are common to
        // both channels and cancel, leaving m_l^2 (1 - m_l^2/m_P^2)^2 for each lepton. The ratio
        // is about 9.74.
        const double expected = m_tau * m_tau * std::pow(1.0 - m_tau * m_tau / (m_Ds * m_Ds), 2) /
                                (m_mu * m_mu * std::pow(1.0 - m_mu * m_mu / (m_Ds * m_Ds), 2));
        EXPECT_NEAR(ds.value(Observables::BR_DS__TAU_NU) / ds.value(Observables::BR_DS__MU_NU) / expected, 1.0,
                    1e-13);
    }
}

TEST(LeptonicDecays, EachDsChannelTakesTheChargedHiggsOfItsOwnLepton) {
    // A type-II charged Higgs matched with the tau, as CC_cs holds it:
    // C_S1 = -m_s m_tau tan^2(beta)/M_H^2, C_S2 = -m_c m_tau/M_H^2 (new
    // physics). Its coupling to a lepton is proportional to the lepton's mass,
    // and the helicity factor m_Ds^2 / ((m_c + m_s) m_l) divides it out again:
    // both channels change by [1 + (m_Ds/M_H)^2 (m_c - m_s tan^2(beta))/(m_c +
    // m_s)]^2 (Akeroyd, Chen 2003). With the tau's coefficients in the muon
    // channel its factor would be m_tau/m_mu = 16.8 times too large.
    struct Case {
        double tan_beta, m_h;
    };
    for (const Case& c : {Case{60.0, 200.0}, Case{30.0, 500.0}}) {
        LeptonicBench<DslnuDecay> ds("Ds__l_nu");
        const double m_s = 0.0935, m_c = 1.273, m_tau = 1.77693, m_Ds = 1.96835;
        const double t2 = c.tan_beta * c.tan_beta, h2 = c.m_h * c.m_h;
        // Stored as the BSM contribution, apart from the C_V1 = 1 that the bench sets for the
        // Standard Model.
        ds.wilson->set(WCoef::C_S1_cs, -m_s * m_tau * t2 / h2, ContributionType::BSM);
        ds.wilson->set(WCoef::C_S2_cs, -m_c * m_tau / h2, ContributionType::BSM);
        ds.decay->load_params();
        // Follows from |C_A - r C_P|^2 with C_A = -1 and C_P = C_S1 - C_S2 = m_tau (m_c - m_s
        // tan^2(beta))/M_H^2; the tau mass cancels against the one in r. The factor is about 0.953
        // for the first case and 0.998 for the second, so both lower the rate.
        const double closed = std::pow(1.0 + m_Ds * m_Ds / h2 * (m_c - m_s * t2) / (m_c + m_s), 2);
        // The muon channel is the telling one. With the tau's coefficients unscaled, the first
        // case's shift of -0.024 would become about -0.40 and the factor about 0.36 instead of
        // 0.953.
        EXPECT_NEAR(ds.value(Observables::BR_DS__MU_NU) / textbook_branching_ratio(*ds.parameters, 431, 13, {1, 1}),
                    closed, 1e-13)
            << c.tan_beta << " " << c.m_h;
        EXPECT_NEAR(ds.value(Observables::BR_DS__TAU_NU) / textbook_branching_ratio(*ds.parameters, 431, 15, {1, 1}),
                    closed, 1e-13)
            << c.tan_beta << " " << c.m_h;
    }
}

TEST(LeptonicDecays, ForeignObservablesAreReportedWithTheDecaysOwnWords) {
    LeptonicBench<BlnuDecay> b("B__l_nu");
    b.decay->load_params();
    // An observable that exists but belongs to another decay: this decay throws out_of_range and
    // logs the same text behind an IndexError prefix.
    const auto [log, message] =
        logged_failure<std::out_of_range>([&] { b.decay->compute_observable(Observables::BR_DS__MU_NU); });
    EXPECT_EQ(message, "Observable BR_Ds__mu_nu doesn't belong to the decay B__l_nu");
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"[ERROR] [IndexError] Observable BR_Ds__mu_nu doesn't belong to the decay B__l_nu"});

    LeptonicBench<DlnuDecay> d("D__l_nu");
    d.decay->load_params();
    expect_error<std::out_of_range>([&] { d.decay->compute_observable(Observables::R_TAU_NU); },
                                    "Observable R_tau_nu doesn't belong to the decay D__l_nu");

    LeptonicBench<DslnuDecay> ds("Ds__l_nu");
    ds.decay->load_params();
    // This decay differs from the two above in exception type, in wording and in logging nothing,
    // so code that catches out_of_range alone misses it.
    const auto [ds_log, ds_message] =
        logged_failure<std::invalid_argument>([&] { ds.decay->compute_observable(Observables::BR_BU_TAU_NU); });
    EXPECT_EQ(ds_message, "Observable BR_Bu__tau_nu does not belong to Ds__l_nu");
    EXPECT_TRUE(ds_log.lines.empty());
    // The neighbours on either side of the accepted 2 and 3, and zero.
    for (int generation : {1, 4, 0}) {
        expect_error<std::invalid_argument>([&] { ds.decay->BR(generation); },
                                            "DslnuDecay supports only muon (2) and tau (3) generations");
    }
}

TEST(LeptonicDecays, IdentifiersAreLookedUpWithoutLetterCase) {
    LeptonicBench<BlnuDecay> b("B__l_nu");
    b.decay->load_params();
    const auto values = b.decay->compute_observable(SymbolId<ObservableTag>("br_BU__TAU_NU"));
    ASSERT_EQ(values.size(), 1u);
    // The result carries the declared spelling, not the one the caller typed.
    EXPECT_EQ(values[0].id.name, "BR_Bu__tau_nu");
    EXPECT_FALSE(values[0].bin.has_value());
    EXPECT_EQ(values[0].value, b.value(Observables::BR_BU_TAU_NU));
    // A name unknown to the program fails differently from a known observable of another decay:
    // the lookup yields an empty optional, so the caller sees bad_optional_access and not
    // out_of_range.
    EXPECT_THROW(b.decay->compute_observable(SymbolId<ObservableTag>("my_own_observable")),
                 std::bad_optional_access);
}

TEST(LeptonicDecays, ThreadsAndConfigurationsAreRefusedOrIgnored) {
    LeptonicBench<BlnuDecay> b("B__l_nu");
    b.decay->load_params();
    const double before = b.value(Observables::BR_BU_TAU_NU);
    const auto log = logged([&] { b.decay->set_n_threads(8); });
    // The request ends in a warning and not an exception, and the count below stays at 1. The
    // space before the full stop is part of the compared text.
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"[WARN] Thread configuration is not implemented for decay B__l_nu . Requested 8 "
                                       "threads."});
    EXPECT_EQ(b.decay->get_n_threads(), 1u);
    EXPECT_FALSE(b.decay->supports_thread_config());
    // A value of an arbitrary type and an empty one are both accepted without an exception.
    // Neither is kept, as get_config still returns an empty any.
    b.decay->set_config(std::any(42));
    b.decay->set_config(std::any());
    EXPECT_EQ(b.value(Observables::BR_BU_TAU_NU), before);
    EXPECT_FALSE(b.decay->get_config().has_value());
}

TEST(LeptonicDecays, TheFermiConstantFollowsBetweenCallsTheRestOnlyAfterALoad) {
    LeptonicBench<BlnuDecay> b("B__l_nu");
    b.decay->load_params();
    const double before = b.value(Observables::BR_BU_TAU_NU);
    b.parameters->set("FCONST", {521, 1}, 0.2);
    // The decay constant was taken over by load_params, so the change stays without effect until
    // the next load.
    EXPECT_EQ(b.value(Observables::BR_BU_TAU_NU), before);
    b.parameters->set("SMINPUTS", {2}, 1.1e-5);
    const double with_new_G_F = b.value(Observables::BR_BU_TAU_NU);
    // The new constant acts without a load: the rate falls to (1.1/1.1663788)^2, about 0.889 of
    // its value.
    EXPECT_NEAR(with_new_G_F / before, std::pow(1.1e-5 / 1.1663788e-05, 2), 1e-14);
    b.decay->load_params();
    // Divided by the value that already has the new G_F, so what remains is the decay constant's
    // change from 0.19 to 0.2, a factor of about 1.108.
    EXPECT_NEAR(b.value(Observables::BR_BU_TAU_NU) / with_new_G_F, std::pow(0.2 / 0.19, 2), 1e-13);
}

// ---------------------------------------------------------------- K / pi

TEST(KlnuDecay, StandardModelRatioIsTheHandFormula) {
    LeptonicBench<KlnuDecay> k("K__l_nu");
    // The correction delta, which enters the ratio as 1 - delta. It has to be in the table before
    // the load.
    k.parameters->set("K_lnu", {1}, 0.0069);
    k.decay->load_params();
    EXPECT_EQ(k.value(Observables::R_MU23), 1.0);
    const auto& p = *k.parameters;
    const double m_mu = 0.1056583755, m_K = 0.493677, m_pi = 0.13957039;
    // G_F and the muon mass in front of the helicity brackets are common to both rates and cancel.
    // The decay constants enter as their ratio, 1.1934, squared.
    const double expected = (1.2380e-8 / 2.6033e-8) * (m_K / m_pi) *
                            std::norm(p.get("VCKM", {0, 1}) / p.get("VCKM", {0, 0})) * 1.1934 * 1.1934 *
                            std::pow((1 - m_mu * m_mu / (m_K * m_K)) / (1 - m_mu * m_mu / (m_pi * m_pi)), 2) *
                            (1 - 0.0069);
    EXPECT_NEAR(k.value(Observables::BR_K__MU_NU__BR_PI__MU_NU) / expected, 1.0, 1e-13);
}

TEST(KlnuDecay, OnlyTheDecayConstantRatioAndDeltaEnter) {
    struct Case {
        double f_K;
        double f_pi;
        double delta;
        double factor;  // against the reference point
    };
    // In the second and third rows the separate kaon and pion decay constants change and the ratio
    // must not, since it uses its own f_K/f_pi. The last two rows vary delta: without it the ratio
    // grows by 1/0.9931, and at delta = 1 it vanishes.
    const std::vector<Case> cases{{0.1557, 0.1302, 0.0069, 1.0},
                                  {0.2, 0.1302, 0.0069, 1.0},
                                  {0.1557, 0.09, 0.0069, 1.0},
                                  {0.1557, 0.1302, 0.0, 1.0 / (1 - 0.0069)},
                                  {0.1557, 0.1302, 1.0, 0.0}};
    double reference = 0.0;
    for (const auto& c : cases) {
        LeptonicBench<KlnuDecay> k("K__l_nu");
        k.parameters->set("FCONST", {321, 1}, c.f_K);
        k.parameters->set("FCONST", {211, 1}, c.f_pi);
        k.parameters->set("K_lnu", {1}, c.delta);
        k.decay->load_params();
        const double ratio = k.value(Observables::BR_K__MU_NU__BR_PI__MU_NU);
        // Zero means that no reference has been taken yet, so the first row must be the reference
        // point and have a nonzero ratio. The last row's ratio of 0 does no harm, as the reference
        // is set by then.
        if (reference == 0.0) reference = ratio;
        EXPECT_NEAR(ratio, c.factor * reference, 1e-13 * reference) << c.f_K << " " << c.f_pi << " " << c.delta;
    }
}

TEST(KlnuDecay, RMu23IsTheRootOfTheRatioOfTheNewPhysicsFactors) {
    LeptonicBench<KlnuDecay> k("K__l_nu");
    k.parameters->set("K_lnu", {1}, 0.0069);
    k.decay->load_params();
    const double sm_ratio = k.value(Observables::BR_K__MU_NU__BR_PI__MU_NU);
    // The same factor in both groups: R_mu23 = 1 and the ratio unchanged.
    k.wilson->set(WCoef::C_V2_su, 0.1);
    // Both transitions now have C_A = -0.9 and a factor of 0.81, which cancels between kaon and
    // pion.
    k.wilson->set(WCoef::C_V2_du, 0.1);
    k.decay->load_params();
    EXPECT_NEAR(k.value(Observables::R_MU23), 1.0, 1e-15);
    EXPECT_NEAR(k.value(Observables::BR_K__MU_NU__BR_PI__MU_NU) / sm_ratio, 1.0, 1e-14);
    // A scalar coefficient of s -> u alone: R_mu23 = sqrt(R(K)).
    k.wilson->set(WCoef::C_V2_su, 0.0);
    // Both vector shifts are removed first, so that the scalar coefficient is the sole departure
    // from the Standard Model.
    k.wilson->set(WCoef::C_V2_du, 0.0);
    k.wilson->set(WCoef::C_S2_su, 0.01);
    k.decay->load_params();
    // m_K^2 / ((m_u + m_s) m_mu), about 24.1. A coefficient of 0.01 therefore shifts the amplitude
    // by 0.241, and R_mu23 is about 0.759.
    const double r = std::pow(0.493677, 2) / ((0.00216 + 0.0935) * 0.1056583755);
    // C_P = C_S1 - C_S2: C_S2 enters against C_S1, which a type-II charged
    // Higgs makes negative so that it lowers the rate.
    EXPECT_NEAR(k.value(Observables::R_MU23), std::abs(-1.0 + r * 0.01), 1e-13);
    k.wilson->set(WCoef::C_S2_su, 0.0);
    // C_S1 = -0.01 gives the same C_P = -0.01 as C_S2 = +0.01 did, so the expected value is
    // unchanged. C_S2 has to be cleared first, or the two would add up to -0.02.
    k.wilson->set(WCoef::C_S1_su, -0.01);
    k.decay->load_params();
    EXPECT_NEAR(k.value(Observables::R_MU23), std::abs(-1.0 + r * 0.01), 1e-13);
    expect_error<std::out_of_range>([&] { k.decay->compute_observable(Observables::BR_BU_TAU_NU); },
                                    "Observable BR_Bu__tau_nu doesn't belong to the decay K__l_nu");
}

}  // namespace

}  // namespace leptonic_decays_test
