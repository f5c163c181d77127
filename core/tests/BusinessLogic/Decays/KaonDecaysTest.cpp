// K_L,S -> l+ l- and K -> pi nu nu on test doubles of the ports: the charm
// fits at their reference points, the two-photon loop function against its
// closed form, the configuration checks, and the published form of
// BR(K+ -> pi+ nu nu) in which the charm term adds to the top term.
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/KPinunuDecay.h"
#include "BusinessLogic/domain/Decays/KllDecay.h"
#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/KaonLoops.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kaon_decays_test {

namespace {

using namespace decay_test;
using observable_test::logged_failure;
using std::numbers::pi;

constexpr double hbar = 6.58211889e-25;

// Sets only CK10, although load_params reads six coefficients, so the Wilson double has to answer
// reads of unset ones. Entry 2 of K_ll enters N_S under a square root; entries 3 and 4 are needed
// by BR_L alone. A test that changes an input does so before load_params.
struct KllBench : DecayBench<KllDecay> {
    KllBench() : DecayBench<KllDecay>("K__l_l") {
        decay->max_order = QCDOrder::NNLO;
        fill_standard_inputs(*parameters);
        parameters->set("K_ll", {1}, 5.47e-4);
        parameters->set("K_ll", {2}, 2.63e-6);
        parameters->set("K_ll", {3}, -1.0);
        parameters->set("K_ll", {4}, 0.5);
        wilson->set(WCoef::CK10, -4.2);
    }
};

// ---------------------------------------------------------------- K -> l l

TEST(KllDecay, CharmFitAtItsReferencePoint) {
    // a = b = 0, c = ln(5.0000000001 / 5): P_c = 0.1198 (0.9622 + 0.0114 c).
    EXPECT_NEAR(KllDecay::P_c(1.3, 0.1187, 0.225, 5.0000000001), 0.1152716, 5e-8);
    // With the fourth argument at exactly 5 the logarithm is exactly zero, which allows a
    // comparison to a few ulps instead of the 5e-8 above.
    EXPECT_DOUBLE_EQ(KllDecay::P_c(1.3, 0.1187, 0.225, 5.0), 0.1198 * 0.9622);
    // lambda enters as (0.225 / lambda)^4.
    EXPECT_NEAR(KllDecay::P_c(1.3, 0.1187, 0.45, 5.0) / KllDecay::P_c(1.3, 0.1187, 0.225, 5.0), 1.0 / 16, 1e-15);
}

// For beta = 0.6, y = 0.25 and L = -1.386, so the imaginary part is about -3.629. Near beta = 0
// the real numerator cancels, since Li2(-1) = -pi^2/12 offsets pi^2/3 - pi^2/4, and the division
// by beta magnifies rounding; 0.05 probes that end.
TEST(KllDecay, TwoPhotonLoopFunctionIsItsClosedForm) {
    for (double beta : {0.05, 0.3, 0.6, 0.9, 0.99}) {
        const double y = (1.0 - beta) / (1.0 + beta);
        const double L = std::log(y);
        const std::complex<double> c = KllDecay::C_gg(beta);
        EXPECT_NEAR(c.imag(), pi * L / (2.0 * beta), 1e-12) << beta;
        EXPECT_NEAR(c.real(), (pi * pi / 3.0 + L * L / 4.0 - pi * pi / 4.0 + Li2(-y)) / beta, 1e-12) << beta;
    }
}

// Only the sign of N_L_sign counts, not its size, and zero counts as positive. The reference value
// uses the default configuration. The configuration changes after load_params, so N_L has to
// follow it without another load.
TEST(KllDecay, SignOfTheLongDistanceAmplitude) {
    KllBench b;
    b.decay->load_params();
    const std::complex<double> plus = b.decay->N_L();
    for (int sign : {0, 7}) {
        b.decay->set_config_spe({sign, 2});
        EXPECT_EQ(b.decay->N_L(), plus) << sign;
    }
    for (int sign : {-1, -7}) {
        b.decay->set_config_spe({sign, 2});
        EXPECT_EQ(b.decay->N_L(), -plus) << sign;
    }
}

TEST(KllDecay, GenerationsOutsideOneToThreeAreRefusedAndTheRecordKept) {
    KllBench b;
    // Both fields are moved off their defaults first, so that a refused call which reset the
    // record would be noticed.
    b.decay->set_config_spe({-1, 1});
    for (int gen : {0, 4, -3}) {
        // The valid sign 1 travels with the bad generation: if the sign were stored before the
        // check, N_L_sign would read 1 below instead of -1.
        const auto [log, message] = logged_failure<std::invalid_argument>([&] { b.decay->set_config_spe({1, gen}); });
        const std::string text = "KllDecayConfig gen must be 1 (e), 2 (mu) or 3 (tau), found " + std::to_string(gen);
        EXPECT_EQ(message, text);
        EXPECT_EQ(log.lines, std::vector<std::string>{"[ERROR] [ValueError] " + text});
        EXPECT_EQ(b.decay->config().gen, 1);
        EXPECT_EQ(b.decay->config().N_L_sign, -1);
    }
    // Through set_config as well, and a foreign record fails with bad_any_cast.
    EXPECT_THROW(b.decay->set_config(KllDecayConfig{1, 9}), std::invalid_argument);
    // The any holds an int, so the cast to the configuration type throws before a generation can
    // be examined.
    EXPECT_THROW(b.decay->set_config(std::any(2)), std::bad_any_cast);
    EXPECT_EQ(b.decay->config().gen, 1);
    EXPECT_EQ(KllDecayConfig{}.N_L_sign, 1);
    EXPECT_EQ(KllDecayConfig{}.gen, 2);
}

// The electron has its own constant A, while mu and tau share one. The mass entry is the particle
// code 9 + 2 gen: 11, 13, 15.
TEST(KllDecay, TheGenerationPicksTheLeptonAndTheKShortConstant) {
    struct Case {
        int gen;
        int mass_entry;
        std::complex<double> A;
    };
    for (const Case& c : {Case{1, 11, {2.11, -40.41}}, Case{2, 13, {-2.821, 1.216}}, Case{3, 15, {-2.821, 1.216}}}) {
        KllBench b;
        b.decay->set_config_spe({1, c.gen});
        b.decay->load_params();
        EXPECT_TRUE(b.parameters->was_read("MASS " + std::to_string(c.mass_entry)));
        const double m_l = b.parameters->get("MASS", {c.mass_entry}).real();
        const double m_K = 0.497611, f_K = 0.1557, m_pi = 0.1349768;
        const double h = std::abs(KP::H(0.0, m_pi / m_K));
        // N_S is linear in the lepton mass, and its coupling is about 1/137.036, not the 1/127.951
        // used in the rates.
        const std::complex<double> expected = c.A * 2.0 * 0.0072973525205055605 * m_l / (pi * f_K * m_K * m_K * h) *
                                              std::sqrt(2.0 * pi * 2.63e-6 / (m_K * 8.954e-11 / hbar));
        const std::complex<double> N_S = b.decay->N_S();
        EXPECT_NEAR(std::abs(N_S - expected) / std::abs(expected), 0.0, 1e-13) << c.gen;
        // For a tau mass near 1.777, 1 - 4 m_l^2 / m_K^2 is about -50. Its square root is NaN, and
        // the rates pass that on instead of throwing or returning zero.
        if (c.gen == 3) {  // m_tau > m_K / 2
            EXPECT_TRUE(std::isnan(b.decay->BR_L()));
            EXPECT_TRUE(std::isnan(b.decay->BR_S()));
        } else {
            EXPECT_GT(b.decay->BR_S(), 0.0);
        }
    }
}

// The prefactor R_S carries (G_F alpha)^2 and the amplitude its inverse, so both couplings cancel
// and a rate proportional to beta^3 |N_S|^2 remains. The default generation 2 makes the muon mass
// the right one here; beta is about 0.905.
TEST(KllDecay, KShortWithoutShortDistanceIsTheTwoPhotonRate) {
    KllBench b;
    b.wilson->values.clear();
    b.parameters->set("VCKM", {1, 0}, 0.0);  // lambda_c = 0
    b.decay->load_params();
    const double G_F = 1.1663788e-05, alpha = 1.0 / 127.951, f_K = 0.1557, m_K = 0.497611, m_mu = 0.1056583755;
    const double beta = std::sqrt(1.0 - 4.0 * m_mu * m_mu / (m_K * m_K));
    const double R_S = std::pow(G_F * alpha * f_K, 2) * (8.954e-11 / hbar) * std::pow(m_K, 3) * beta / (32 * pi * pi * pi);
    const double expected = R_S * beta * beta * std::norm(std::sqrt(2.0) * pi * b.decay->N_S() / (G_F * alpha));
    EXPECT_NEAR(b.decay->BR_S() / expected, 1.0, 1e-13);
    // ... and does not depend on the CKM factors.
    b.parameters->set("VCKM", {2, 0}, std::complex<double>(0.02, -0.01));
    // Loaded again so that factors kept from the first load cannot hide a dependence on the
    // changed entry.
    b.decay->load_params();
    EXPECT_NEAR(b.decay->BR_S() / expected, 1.0, 1e-13);
}

// The two constants are read when BR_L is evaluated, not in load_params; otherwise the load itself
// would fail here. Entry 3 is read before entry 4, hence the one named in the message.
TEST(KllDecay, KShortDoesNotNeedTheKLongBracketConstants) {
    KllBench b;
    b.parameters->erase("K_ll", {3});
    b.parameters->erase("K_ll", {4});
    b.decay->load_params();
    EXPECT_GT(b.decay->compute_observable(Observables::BR_KS__MU_MU).at(0).value, 0.0);
    expect_error<std::out_of_range>([&] { b.decay->compute_observable(Observables::BR_KL__MU_MU); },
                                    "Block K_ll doesn't contain parameter 3");
}

// Each coefficient is read once per load, the primed one before its unprimed partner. The size
// assertion comes first because the loop indexes the recorded reads.
TEST(KllDecay, ObservablesAndReadOrder) {
    KllBench b;
    b.decay->set_order(QCDOrder::NNLO);
    b.decay->load_params();
    const std::vector<WCoef> order{WCoef::CPK10, WCoef::CK10, WCoef::CPKQ1, WCoef::CKQ1, WCoef::CPKQ2, WCoef::CKQ2};
    ASSERT_EQ(b.wilson->reads.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(b.wilson->reads[i].coef, order[i]);
        EXPECT_EQ(b.wilson->reads[i].order, QCDOrder::NNLO);
        EXPECT_EQ(b.wilson->reads[i].contribution, ContributionType::TOTAL);
    }
    // Exact equality holds because both calls evaluate the same loaded state.
    const auto L = b.decay->compute_observable(Observables::BR_KL__MU_MU);
    EXPECT_EQ(L.at(0).id.name, "BR_K_L__mu_mu");
    EXPECT_EQ(L.at(0).value, b.decay->BR_L());
    EXPECT_EQ(b.decay->compute_observable(Observables::BR_KS__MU_MU).at(0).id.name, "BR_K_S__mu_mu");
    expect_error<std::out_of_range>([&] { b.decay->compute_observable(Observables::BR_K__MU_NU__BR_PI__MU_NU); },
                                    "Observable BR_K__mu_nu / BR_pi__mu_nu doesn't belong to the decay K__l_l");
}

// ---------------------------------------------------------------- K -> pi nu nu

struct KPinunuBench : DecayBench<KPinunuDecay> {
    // Entries 1 and 2 are stored without the factor 1e-10 that the rates apply; entry 3 is the
    // relative correction Delta_EM, which enters the charged rate as 1 - 0.003.
    KPinunuBench() : DecayBench<KPinunuDecay>("K__pi_nu_nu") {
        fill_standard_inputs(*parameters);
        parameters->set("K_pi", {1}, 2.231);
        parameters->set("K_pi", {2}, 0.5173);
        parameters->set("K_pi", {3}, -0.003);
    }
};

// At these arguments the fit returns its leading constant exactly, hence EXPECT_EQ. Doubling
// lambda divides it by 16, to about 0.02378.
TEST(KPinunuDecay, CharmFitAtItsReferencePoint) {
    EXPECT_EQ(KPinunuDecay::P_c(1.3, 0.1176, 0.2255), 0.38049);
    EXPECT_NEAR(KPinunuDecay::P_c(1.3, 0.1176, 0.451) / 0.38049, 1.0 / 16, 1e-15);
}

TEST(KPinunuDecay, ChargedRateIsThePublishedFormWithTheCharmTermAdded) {
    // BR = kappa_+ (1 + Delta_EM) [(Im lambda_t X_t / lambda^5)^2
    //      + (Re lambda_c P_c / lambda + Re lambda_t X_t / lambda^5)^2], C_L = X_t / s_W^2.
    const double X_t = 1.469, s2 = 0.23121, lambda = 0.225;
    KPinunuBench b;
    // About 6.354; the rates multiply s_W^2 back in to recover X_t.
    b.wilson->set(WCoef::CK_L, X_t / s2);
    b.decay->load_params();
    const auto& p = *b.parameters;
    // VCKM indices start at zero: row 2 is the top quark, columns 0 and 1 are d and s.
    const std::complex<double> lambda_t = std::conj(p.get("VCKM", {2, 1})) * p.get("VCKM", {2, 0});
    const std::complex<double> lambda_c = std::conj(p.get("VCKM", {1, 1})) * p.get("VCKM", {1, 0});
    const double P_c = KPinunuDecay::P_c(1.273, 0.118, lambda);
    const double top_im = (lambda_t * X_t).imag() / std::pow(lambda, 5);
    const double top_re = (lambda_t * X_t).real() / std::pow(lambda, 5);
    // Divided by lambda once, where the top term takes lambda^5, because P_c already contains the
    // other lambda^-4.
    const double charm = lambda_c.real() / lambda * P_c;
    const double expected = 0.5173e-10 * (1.0 - 0.003) * (top_im * top_im + (charm + top_re) * (charm + top_re));
    EXPECT_NEAR(b.decay->BR_p() / expected, 1.0, 1e-13);
    // The K_L rate keeps only the imaginary top part, with neither the charm term nor Delta_EM.
    EXPECT_NEAR(b.decay->BR_L() / (2.231e-10 * top_im * top_im), 1.0, 1e-13);
    // Charm and top interfere constructively: both real parts are negative.
    EXPECT_LT(lambda_c.real(), 0.0);
    EXPECT_LT(lambda_t.real(), 0.0);
    // With the charm term subtracted, the rate would fall below this top-only value for any charm
    // term smaller than twice the top one.
    EXPECT_GT(b.decay->BR_p(), 0.5173e-10 * (1.0 - 0.003) * (top_im * top_im + top_re * top_re));
}

TEST(KPinunuDecay, IdentitiesOfTheTwoRates) {
    KPinunuBench b;
    // A real lambda_t C_L: no CP violation, no K_L rate.
    b.parameters->set("VCKM", {2, 0}, 0.008);
    b.parameters->set("VCKM", {2, 1}, -0.04);
    b.wilson->set(WCoef::CK_L, 6.3);
    b.decay->load_params();
    EXPECT_EQ(b.decay->BR_L(), 0.0);
    // Re lambda_c = 0: BR_p / BR_L = (kappa_+ / kappa_L)(1 + Delta_EM)(1 + (Re X / Im X)^2).
    KPinunuBench c;
    // lambda_c = 0.97349 * 0.2i is purely imaginary, which removes the charm term from BR_p.
    c.parameters->set("VCKM", {1, 0}, std::complex<double>(0.0, 0.2));
    c.parameters->set("VCKM", {1, 1}, 0.97349);
    c.wilson->set(WCoef::CK_L, 6.3);
    c.decay->load_params();
    const auto& p = *c.parameters;
    // The factors s_W^2 and lambda^5 are left out, as they cancel in Re X / Im X.
    const std::complex<double> X = std::conj(p.get("VCKM", {2, 1})) * p.get("VCKM", {2, 0}) * 6.3;
    EXPECT_NEAR(c.decay->BR_p() / c.decay->BR_L(),
                0.5173 / 2.231 * (1.0 - 0.003) * (1.0 + std::pow(X.real() / X.imag(), 2)), 1e-12);
}

TEST(KPinunuDecay, EachLoadPrintsTheCoefficientOnce) {
    KPinunuBench b;
    b.wilson->set(WCoef::CK_L, -6.4);
    testing::internal::CaptureStdout();
    b.decay->load_params();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "C_L = -6.40000e+00 + 0.00000e+00 i\n");
    // Makes the read of Delta_EM throw. The empty output then shows that the line is printed only
    // after this read has succeeded.
    b.parameters->fail_on = "K_pi 3";
    testing::internal::CaptureStdout();
    EXPECT_THROW(b.decay->load_params(), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing printed after a failed read";
    // An observable of another decay is still refused by name after the failed load.
    expect_error<std::out_of_range>([&] { b.decay->compute_observable(Observables::BR_KL__MU_MU); },
                                    "Observable BR_K_L__mu_mu doesn't belong to the decay K__pi_nu_nu");
}

}  // namespace

}  // namespace kaon_decays_test
