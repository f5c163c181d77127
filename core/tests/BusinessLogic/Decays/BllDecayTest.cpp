// B_q -> l+ l- on test doubles of the ports: the standard rate recovered
// with k = 1, the untagged rate's exact cases, the messages and the order of
// the coefficient reads.
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/BllDecay.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

namespace bll_decay_test {

namespace {

using namespace decay_test;
using observable_test::logged_failure;

constexpr double hbar = 6.58211889e-25;
const std::complex<double> C10_SM(-4.2, 0.0);

// MS-bar masses of d, s and b as the double gives them: m_q(4.8 GeV) (PDG
// 2024 values run down) times (4.8 GeV / mu)^0.3, enough to tell one scale
// from another.
double running_mass(int pdg, double mu) {
    const double at_4_8 = pdg == 5 ? 4.1616 : pdg == 3 ? 0.0773 : pdg == 1 ? 0.00389 : 1.0;
    return at_4_8 * std::pow(4.8 / mu, 0.3);
}

struct BllBench : DecayBench<BllDecay> {
    explicit BllBench(double y_s = 0.0635) : DecayBench<BllDecay>("B__l_l") {
        decay->max_order = QCDOrder::NNLO;
        fill_standard_inputs(*parameters);
        parameters->set("B_ll", {1}, y_s);
        parameters->set("B_ll", {2}, 1.0);
        parameters->set("B_SCALE", {1}, 4.8);
        qcd->mass = running_mass;
        wilson->set(WCoef::C10, C10_SM);
    }
    double value(Observables o) { return decay->compute_observable(o).at(0).value; }
};

// tau G_F^2 alpha^2 / (16 pi^3) |V_tb V_tq*|^2 f^2 m_B m_l^2 beta |C10|^2, the
// standard rate without scalar operators.
double standard_rate(const TableParameterPort& p, int meson, const LhaID& V_tq, int lepton, std::complex<double> C10) {
    const double G_F = p.get("SMINPUTS", {2}).real();
    const double alpha = p.get("EW", {1, 2}).real();
    const double m_B = p.get("FMASS", {meson}).real();
    const double m_l = p.get("MASS", {lepton}).real();
    const double f = p.get("FCONST", {meson, 1}).real();
    const double tau = p.get("FLIFE", {meson}).real() / hbar;
    const double beta = std::sqrt(1.0 - 4.0 * m_l * m_l / (m_B * m_B));
    const double lambda2 = std::norm(p.get("VCKM", {2, 2}) * std::conj(p.get("VCKM", V_tq)));
    return tau * G_F * G_F * alpha * alpha / (16.0 * std::pow(std::numbers::pi, 3)) * lambda2 * f * f * m_B * m_l *
           m_l * beta * std::norm(C10);
}

TEST(BllDecay, WithKEqualOneTheRateIsTheStandardFormula) {
    BllBench b;
    b.decay->load_params();
    struct Case {
        Observables observable;
        int meson;
        LhaID V_tq;
        int lepton;
    };
    for (const Case& c : {Case{Observables::BR_BS_MUMU, 531, {2, 1}, 13}, Case{Observables::BR_BD_MUMU, 511, {2, 0}, 13},
                          Case{Observables::BR_BS_EE, 531, {2, 1}, 11}, Case{Observables::BR_BD_EE, 511, {2, 0}, 11}}) {
        EXPECT_NEAR(b.value(c.observable) / standard_rate(*b.parameters, c.meson, c.V_tq, c.lepton, C10_SM), 1.0, 1e-13)
            << observable_mapping().at(c.observable);
    }
    // Helicity suppression: electrons below muons by (m_e/m_mu)^2, times the
    // ratio of the velocities.
    const double m_e = 0.00051099895, m_mu = 0.1056583755, m_Bs = 5.36692;
    const double beta_ratio = std::sqrt((1 - 4 * m_e * m_e / (m_Bs * m_Bs)) / (1 - 4 * m_mu * m_mu / (m_Bs * m_Bs)));
    EXPECT_NEAR(b.value(Observables::BR_BS_EE) / b.value(Observables::BR_BS_MUMU) /
                    (std::pow(m_e / m_mu, 2) * beta_ratio),
                1.0, 1e-13);
}

TEST(BllDecay, UntaggedRateExactCases) {
    struct Case {
        double y_s;
        std::complex<double> C10_total;  // C10 read with TOTAL; C10' = 0 and no scalars
        double factor;                   // untagged / averaged
    };
    const std::complex<double> rotated = C10_SM * std::polar(1.0, 0.3);
    const std::vector<Case> cases{
        {0.0, C10_SM, 1.0},                                              // no width difference
        {0.0635, C10_SM, 1.0 / (1.0 - 0.0635)},                          // A_DeltaGamma = 1
        {0.0635, -C10_SM, 1.0 / (1.0 - 0.0635)},                         // the sign of C10 drops out
        {0.0635, rotated, (1.0 + 0.0635 * std::cos(0.6)) / (1.0 - 0.0635 * 0.0635)},  // cos(2 arg(C10/C10_SM))
    };
    for (const auto& c : cases) {
        BllBench b(c.y_s);
        b.wilson->set(WCoef::C10, c.C10_total, ContributionType::TOTAL);
        b.decay->load_params();
        for (auto [untagged, averaged] : {std::pair{Observables::BR_BS_MUMU_UNTAG, Observables::BR_BS_MUMU},
                                          std::pair{Observables::BR_BS_EE_UNTAG, Observables::BR_BS_EE}}) {
            EXPECT_NEAR(b.value(untagged) / b.value(averaged), c.factor, 1e-14) << c.y_s << " " << c.C10_total;
        }
    }
}

TEST(BllDecay, ScalarOperatorsAddTheirOwnTerms) {
    // With C10 only through C_Q2 (S = 0): |2 D C10 + r P|^2 -> P = -2 D C10 / r
    // cancels the rate; S alone gives beta^3 |r S|^2, r = m_Bs / (m_b + m_s)
    // from <0| s-bar gamma_5 b |B_s> = f m_Bs^2 / (m_b + m_s), the MS-bar
    // masses at the scale of the operators (4.8 GeV here).
    BllBench b;
    b.wilson->set(WCoef::C10, 0.0, ContributionType::SM);
    b.wilson->set(WCoef::CQ1_MU, 0.1, ContributionType::BSM);
    b.decay->load_params();
    const auto& p = *b.parameters;
    const double m_B = 5.36692, m_mu = 0.1056583755;
    const double r = m_B / (4.1616 + 0.0773);
    const double beta = std::sqrt(1.0 - 4.0 * m_mu * m_mu / (m_B * m_B));
    const double G_F = 1.1663788e-05, alpha = 1.0 / 132.25, f = 0.2303, tau = 1.520e-12 / hbar;
    const double lambda2 = std::norm(p.get("VCKM", {2, 2}) * std::conj(p.get("VCKM", {2, 1})));
    const double expected = tau * std::pow(G_F * alpha, 2) / (64.0 * std::pow(std::numbers::pi, 3)) * lambda2 * f * f *
                            std::pow(m_B, 3) * beta * beta * beta * std::pow(r * 0.1, 2);
    EXPECT_NEAR(b.value(Observables::BR_BS_MUMU) / expected, 1.0, 1e-13);

    BllBench c;
    const double D = m_mu / m_B;
    c.wilson->set(WCoef::CQ2_MU, -2.0 * D * C10_SM / r, ContributionType::BSM);
    c.decay->load_params();
    EXPECT_NEAR(c.value(Observables::BR_BS_MUMU), 0.0, 1e-25);
    // The primed partners enter with the opposite sign: C'_Q2 = C_Q2 restores the SM.
    c.wilson->set(WCoef::CPQ2_MU, -2.0 * D * C10_SM / r, ContributionType::BSM);
    EXPECT_NEAR(c.value(Observables::BR_BS_MUMU) / standard_rate(p, 531, {2, 1}, 13, C10_SM), 1.0, 1e-13);
}

TEST(BllDecay, ScalarAmplitudesTakeTheMsBarMassesAtTheHadronicScale) {
    // A scalar coefficient alone: the rate goes as r^2 = (m_B / (m_b(mu) +
    // m_q(mu)))^2 with mu the hadronic scale, for B_s and B_d alike.
    struct Case {
        Observables observable;
        double m_B;
        int light;
    };
    for (const Case& c : {Case{Observables::BR_BS_MUMU, 5.36692, 3}, Case{Observables::BR_BD_MUMU, 5.27966, 1}}) {
        double rates[2];
        const double scales[2] = {4.8, 2.5};
        for (int i = 0; i < 2; ++i) {
            BllBench b;
            b.parameters->set("B_SCALE", {1}, scales[i]);
            b.wilson->set(WCoef::C10, 0.0, ContributionType::SM);
            b.wilson->set(WCoef::CQ1_MU, 0.1, ContributionType::BSM);
            b.decay->load_params();
            rates[i] = b.value(c.observable);
            EXPECT_FALSE(b.qcd->mass_requests.empty());
            for (const auto& [pdg, scale, m_b_type, m_t_type] : b.qcd->mass_requests) {
                EXPECT_EQ(scale, scales[i]) << pdg;
                EXPECT_EQ(m_b_type, MassType::MSBAR) << pdg;
            }
        }
        const auto r = [&](double mu) { return c.m_B / (running_mass(5, mu) + running_mass(c.light, mu)); };
        EXPECT_NEAR(rates[1] / rates[0], std::pow(r(2.5) / r(4.8), 2), 1e-13) << c.light;
    }
}

TEST(BllDecay, ReadsTheFourScalarCoefficientsOfTheLeptonAtEachCall) {
    BllBench b;
    b.decay->set_order(QCDOrder::NLO);
    b.decay->load_params();
    ASSERT_EQ(b.wilson->reads.size(), 3u);
    EXPECT_EQ(b.wilson->reads[0].coef, WCoef::C10);
    EXPECT_EQ(b.wilson->reads[0].contribution, ContributionType::SM);
    EXPECT_EQ(b.wilson->reads[1].coef, WCoef::C10);
    EXPECT_EQ(b.wilson->reads[2].group, WGroup::BPrime);
    EXPECT_EQ(b.wilson->reads[2].coef, WCoef::CP10);
    // The decay's current order, or the highest one the group is run to:
    // BPrime runs at LO only, BScalar to NLO.
    const std::vector<QCDOrder> vector_orders{QCDOrder::NLO, QCDOrder::NLO, QCDOrder::LO};
    for (std::size_t i = 0; i < vector_orders.size(); ++i) {
        EXPECT_EQ(b.wilson->reads[i].getter, "FR") << i;
        EXPECT_EQ(b.wilson->reads[i].order, vector_orders[i]) << i;
    }
    b.wilson->reads.clear();
    b.value(Observables::BR_BD_EE);
    const std::vector<std::tuple<WGroup, WCoef, QCDOrder>> expected{{WGroup::BPrime, WCoef::CPQ1_E, QCDOrder::LO},
                                                                    {WGroup::BScalar, WCoef::CQ1_E, QCDOrder::NLO},
                                                                    {WGroup::BPrime, WCoef::CPQ2_E, QCDOrder::LO},
                                                                    {WGroup::BScalar, WCoef::CQ2_E, QCDOrder::NLO}};
    ASSERT_EQ(b.wilson->reads.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(b.wilson->reads[i].group, std::get<0>(expected[i])) << i;
        EXPECT_EQ(b.wilson->reads[i].coef, std::get<1>(expected[i])) << i;
        EXPECT_EQ(b.wilson->reads[i].order, std::get<2>(expected[i])) << i;
        EXPECT_EQ(b.wilson->reads[i].contribution, ContributionType::TOTAL) << i;
    }
}

TEST(BllDecay, QuarkAndLeptonIndicesAreChecked) {
    BllBench b;
    b.decay->load_params();
    for (int q : {2, 0, 5}) {
        const auto [log, message] = logged_failure<std::invalid_argument>([&] { b.decay->BR_avg_Bq_ll(q, 2); });
        const std::string text = "In Bq > l l, q can only be d (1) or s (3), found " + std::to_string(q);
        EXPECT_EQ(message, text);
        EXPECT_EQ(log.lines, std::vector<std::string>{"[ERROR] [ValueError] " + text});
    }
    b.wilson->reads.clear();
    expect_error<std::out_of_range>([&] { b.decay->BR_avg_Bq_ll(3, 0); },
                                    "Invalid zero-based lepton generation index for CPQ1");
    expect_error<std::out_of_range>([&] { b.decay->BR_untag_Bs_ll(4); },
                                    "Invalid zero-based lepton generation index for CPQ1");
    EXPECT_TRUE(b.wilson->reads.empty()) << "no coefficient read";
    // The quark is checked first.
    expect_error<std::invalid_argument>([&] { b.decay->BR_avg_Bq_ll(2, 0); },
                                        "In Bq > l l, q can only be d (1) or s (3), found 2");
    for (auto [family, base] : {std::pair{"CQ1", WCoef::CQ1_E}, std::pair{"CPQ2", WCoef::CPQ2_E},
                                std::pair{"CQ2", WCoef::CQ2_E}}) {
        expect_error<std::out_of_range>([&] { BllDecay::lepton_coefficient(base, family, 3); },
                                        std::string("Invalid zero-based lepton generation index for ") + family);
        EXPECT_EQ(BllDecay::lepton_coefficient(base, family, 2), static_cast<WCoef>(static_cast<int>(base) + 2));
    }
}

TEST(BllDecay, TauModesAreDefinedBelowThresholdAndNaNAbove) {
    BllBench b;
    b.decay->load_params();
    EXPECT_GT(b.decay->BR_avg_Bq_ll(1, 3), 0.0);
    b.parameters->set("MASS", {15}, 2.7);  // above half the B_d mass
    b.decay->load_params();
    EXPECT_TRUE(std::isnan(b.decay->BR_avg_Bq_ll(1, 3)));
}

TEST(BllDecay, EveryOtherObservableIsForeign) {
    BllBench b;
    b.decay->load_params();
    for (Observables o : {Observables::TEST, Observables::R_TAU_NU, Observables::DELTA_M_BS}) {
        expect_error<std::out_of_range>([&] { b.decay->compute_observable(o); },
                                        "Observable " + observable_mapping().at(o) + " doesn't belong to the decay B__l_l");
    }
}

}  // namespace

}  // namespace bll_decay_test
