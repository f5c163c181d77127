// Neutral-meson mixing on test doubles of the ports: the loop functions at
// the points the definitions print, the matrix elements, the hadronic scale
// written for each meson and given back afterwards, and the identities of a
// Standard-Model M_12 without any fixed shift.
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/M0_Mixing.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>
#include <numbers>

namespace meson_mixing_test {

namespace {

using namespace decay_test;

// ---------------------------------------------------------------- loop functions

TEST(MesonMixingLoops, ValuesAtXEqualFour) {
    // The values the definitions print, to their last digit.
    struct Case {
        const char* name;
        double value;
        double printed;
        double unit;  // half a unit of the last printed digit
    };
    const std::vector<Case> cases{
        {"S_18", M0Mixing::S_18(4.0), -21.5452379, 5e-8},
        {"S_11", M0Mixing::S_11(4.0), -23.6172877, 5e-8},
        {"S_1t", M0Mixing::S_1t(4.0), -38.6714630, 5e-8},
        {"dS0_dx", M0Mixing::dS0_dx(4.0), 0.434405012, 5e-10},
        {"S0", S0(4.0), 2.26237995, 5e-9},
        {"S0_ct", M0Mixing::S0_ct(0.001, 4.0), 0.00744565716, 5e-12},
        {"F_S1", M0Mixing::F_S1(4.0, 80.0, 160.0, 40.0), -12.9981739, 5e-8},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.value, c.printed, c.unit) << c.name;
}

TEST(MesonMixingLoops, IdentitiesOfTheLoopFunctions) {
    for (double x : {0.5, 2.0, 4.0, 4.6, 9.0}) {
        // S_1t combines the colour parts with 1/3 and 4/3.
        EXPECT_NEAR(M0Mixing::S_1t(x), (M0Mixing::S_18(x) + 4.0 * M0Mixing::S_11(x)) / 3.0, 1e-12) << x;
        // dS0_dx is the derivative of S0 (five-point difference).
        const double h = 1e-3;
        const double numeric = (-S0(x + 2 * h) + 8 * S0(x + h) - 8 * S0(x - h) + S0(x - 2 * h)) / (12 * h);
        EXPECT_NEAR(M0Mixing::dS0_dx(x), numeric, 1e-9) << x;
        // The scale-dependent addition vanishes at mu = M_W.
        EXPECT_EQ(M0Mixing::F_S1(x, 80.4, 80.4, 80.4), 0.0) << x;
    }
    EXPECT_TRUE(std::isnan(M0Mixing::S0_ct(0.0, 4.0)));
    EXPECT_FALSE(std::isfinite(M0Mixing::S_18(1.0)));
}

// ---------------------------------------------------------------- matrix elements

TEST(MesonMixingMatrixElements, PrintedCasesOfTheBagParameterForm) {
    M0Mixing::MatrixElements Q{};
    M0Mixing::populate_Q_from_bag(Q, {1, 1, 1, 1, 1}, 2.0, 1.0, true);
    const M0Mixing::MatrixElements shifted{0.66667, -0.41667, 0.16666, 1.083335, 0.583345};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(Q[i], shifted[i], 1e-15) << i;
    M0Mixing::populate_Q_from_bag(Q, {1, 1, 1, 1, 1}, 2.0, 1.0, false);
    EXPECT_NEAR(Q[3], 1.0, 1e-15);
    EXPECT_NEAR(Q[4], 0.33334, 1e-15);
    // Q_1 and Q_2 carry no R; everything scales with B and (f M)^2.
    EXPECT_EQ(M0Mixing::Q_i(0, 2.0, 7.0, 3.0, true), 6.0 * 0.66667);
    EXPECT_EQ(M0Mixing::Q_i(1, 2.0, 7.0, 3.0, true), 6.0 * -0.41667);
    expect_error<std::out_of_range>([] { M0Mixing::Q_i(5, 1.0, 1.0, 1.0, true); },
                                    "array::at: __n (which is 5) >= _Nm (which is 5)");
    EXPECT_THROW(M0Mixing::Q_i(-1, 1.0, 1.0, 1.0, true), std::out_of_range);
}

// ---------------------------------------------------------------- the decay

struct MixingBench : DecayBench<M0Mixing> {
    MixingBench() : DecayBench<M0Mixing>("M0_Mix") {
        fill_standard_inputs(*parameters);
        auto& p = *parameters;
        p.set("EW_SCALE", {1}, 80.3692);
        p.set("B_SCALE", {1}, 4.78);
        const double bags[3][5] = {{0.837, 1.28478, 0.761, 1.054, 0.986},
                                   {0.826, 1.30651, 0.830, 1.040, 0.964},
                                   {0.5240, 15.0041, 0.746, 0.892249, 0.656725}};
        const int mesons[3] = {511, 531, 311};
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < 5; ++i) p.set("FBAG", {mesons[m], i + 1}, bags[m][i]);
        p.set("M0_Mix", {1}, 1.59008);
        p.set("M0_Mix", {2}, 1.58557);
        p.set("M0_Mix", {3}, 31.2977);
        const double D[5] = {0.0805, -0.1561, 0.0464, 0.2747, 0.1035};
        for (int i = 0; i < 5; ++i) p.set("M0_Mix", {4, i + 1}, D[i]);
        p.set("M0_Mix", {5, 1}, 2.7e-14);
        p.set("M0_Mix", {5, 2}, 3.1);
        p.set("M0_Mix", {6}, 0.083);
        p.set("M0_Mix", {7}, 0.923);
        p.set("M0_Mix", {8}, 4.183);
        p.set("M0_Mix", {9}, 3.0);
        p.set("M0_Mix", {10}, 2.5);
        p.set("M0_Mix", {11}, 1.87);
        p.set("M0_Mix", {12}, 0.496);
        p.set("M0_Mix", {13}, 3.484e-15);
        qcd->alpha_s = [](double scale) { return scale > 50 ? 0.1205 : scale > 4 ? 0.2250 : 0.2545; };
        qcd->mass = [](int pdg, double) { return pdg == 6 ? 163.5 : 1.0; };
        writer = std::make_shared<RecordingScaleWriter>(parameters);
        decay->scale_writer = writer;
    }
    double value(Observables o) { return decay->compute_observable(o).at(0).value; }
    std::shared_ptr<RecordingScaleWriter> writer;
};

TEST(M0Mixing, EachMesonIsReadAtItsOwnScaleAndTheScaleFoundIsGivenBack) {
    MixingBench b;
    std::vector<std::pair<WCoef, double>> seen;
    b.wilson->scale_dependent = [&](WCoef coef, ContributionType, double scale) -> std::optional<std::complex<double>> {
        seen.emplace_back(coef, scale);
        return std::nullopt;
    };
    b.decay->load_params();
    // B_s shares the scale of B_d: that value is not written twice.
    const std::vector<std::pair<std::string, double>> writes{
        {"B_SCALE 1", 4.183}, {"B_SCALE 1", 3.0}, {"B_SCALE 1", 2.5}, {"B_SCALE 1", 4.78}};
    EXPECT_EQ(b.writer->writes, writes);
    EXPECT_EQ(b.parameters->get("B_SCALE", {1}).real(), 4.78);
    ASSERT_EQ(seen.size(), 32u);
    const auto& list = M0Mixing::coefficient_list();
    for (std::size_t k = 0; k < 32; ++k) {
        EXPECT_EQ(seen[k].first, list[k]);
        EXPECT_EQ(seen[k].second, k < 16 ? 4.183 : k < 24 ? 3.0 : 2.5) << wcoef_mapping().at(list[k]);
    }
    for (const auto& read : b.wilson->reads) {
        EXPECT_EQ(read.group, WGroup::MESON_MIXING);
        EXPECT_EQ(read.contribution, ContributionType::BSM);
        EXPECT_EQ(read.getter, "FR");
    }
}

TEST(M0Mixing, TheScaleFoundIsGivenBackWhenAReadFails) {
    for (WCoef failing : {WCoef::C_BD_1, WCoef::C_SD_3, WCoef::CT_CU_3}) {
        MixingBench b;
        b.wilson->fail_on = failing;
        EXPECT_THROW(b.decay->load_params(), std::runtime_error);
        ASSERT_FALSE(b.writer->writes.empty());
        EXPECT_EQ(b.writer->writes.back(), std::make_pair(std::string("B_SCALE 1"), 4.78));
        EXPECT_EQ(b.parameters->get("B_SCALE", {1}).real(), 4.78) << wcoef_mapping().at(failing);
    }
}

// One input moved after a first load, with the scales the next load must
// write and how many mesons it must run again.
struct RunCase {
    const char* what;
    std::function<void(MixingBench&)> move;
    std::vector<std::pair<std::string, double>> writes;
    std::size_t mesons_run;
};

// Loads, moves the case's input and loads again: the second load writes the
// case's scales and reads eight run coefficients per meson it runs.
void expect_runs_after_move(MixingBench& b, const RunCase& c) {
    b.decay->load_params();
    ASSERT_EQ(b.writer->writes.size(), 4u);
    b.writer->writes.clear();
    b.wilson->reads.clear();
    c.move(b);
    b.decay->load_params();
    EXPECT_EQ(b.writer->writes, c.writes) << c.what;
    std::size_t run_reads = 0;
    for (const auto& read : b.wilson->reads) run_reads += read.getter == std::string("FR");
    EXPECT_EQ(run_reads, 8 * c.mesons_run) << c.what;
}

// A QCD port that tells the number of active flavours lets the decay keep
// each meson's coefficients: a load that finds every number their run reads
// unchanged writes no scale and reads no coefficient at the hadronic scale;
// a moved number sends exactly the mesons whose run reads it to their scale
// again. The coefficients depend on the scale, so a kept value read at the
// wrong one would show in x_D.
TEST(M0Mixing, KeptCoefficientsFollowEveryNumberTheirRunReads) {
    const RunCase cases[] = {
        {"nothing", [](MixingBench&) {}, {}, 0},
        {"a matched kaon coefficient",
         [](MixingBench& b) { b.wilson->set(WCoef::C_SD_4, {3e-16, 0.0}, ContributionType::BSM); },
         {{"B_SCALE 1", 3.0}, {"B_SCALE 1", 4.78}},
         1},
        {"alpha_s at the D-meson scale",
         [](MixingBench& b) { b.qcd->alpha_s = [](double scale) { return scale == 2.5 ? 0.27 : 0.2; }; },
         {{"B_SCALE 1", 2.5}, {"B_SCALE 1", 4.78}},
         1},
        {"alpha_s at D_SCALE, which no meson's run reads",
         [](MixingBench& b) { b.qcd->alpha_s = [](double scale) { return scale == 1.3 ? 0.35 : 0.2; }; },
         {},
         0},
        {"the flavours active at the B scale",
         [](MixingBench& b) { b.qcd->flavours = [](double scale) { return scale > 4.1 ? 5 : 4; }; },
         {{"B_SCALE 1", 4.183}, {"B_SCALE 1", 4.78}},
         2},
        {"the kaon's scale",
         [](MixingBench& b) { b.parameters->set("M0_Mix", {9}, 3.1); },
         {{"B_SCALE 1", 3.1}, {"B_SCALE 1", 4.78}},
         1},
        {"the hadronic scale found, given back in any case",
         [](MixingBench& b) { b.parameters->set("B_SCALE", {1}, 4.5); },
         {{"B_SCALE 1", 4.183}, {"B_SCALE 1", 3.0}, {"B_SCALE 1", 2.5}, {"B_SCALE 1", 4.5}},
         4},
    };
    const auto prepare = [](MixingBench& b) {
        b.parameters->set("D_SCALE", {1}, 1.3);
        b.qcd->alpha_s = [](double) { return 0.2; };
        b.qcd->flavours = [](double) { return 4; };
        // Every meson carries new physics: a run of zeros alone is kept
        // across moved couplings (ZeroRunsAreKeptAcrossMovedScalesAndCouplings).
        b.wilson->set(WCoef::C_BD_1, {1e-13, 0.0}, ContributionType::BSM);
        b.wilson->set(WCoef::C_BS_2, {-2e-13, 0.0}, ContributionType::BSM);
        b.wilson->set(WCoef::CT_SD_1, {0.0, 1e-16}, ContributionType::BSM);
        b.wilson->set(WCoef::C_CU_1, {2e-13, 1e-13}, ContributionType::BSM);
        b.wilson->scale_dependent = [](WCoef coef, ContributionType, double scale)
            -> std::optional<std::complex<double>> { return coef == WCoef::C_CU_1 ? std::optional(scale * 1e-13) : std::nullopt; };
    };
    // No case moves the D meson's scale: x_D stays that of the first load.
    MixingBench first;
    prepare(first);
    first.decay->load_params();
    for (const auto& c : cases) {
        MixingBench b;
        prepare(b);
        expect_runs_after_move(b, c);
        EXPECT_EQ(b.decay->x_D(), first.decay->x_D()) << c.what;
    }
}

// A meson without new physics in its mixing runs eight zeros, which give
// zeros at any finite positive scales and couplings: after the first load
// its run is neither written for nor read again when only those move (a
// Monte Carlo over the Standard-Model inputs). What the zeros are run with
// still counts: other matched values, the number of flavours, a coupling
// that is not a finite positive number. Only the D meson carries new physics
// here, and it follows every number its run reads; its fake run moves with
// the scale, so a D-meson run kept when it should not have been shows in
// x_D. Every case ends with the observables of a load on a new decay.
TEST(M0Mixing, ZeroRunsAreKeptAcrossMovedScalesAndCouplings) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RunCase cases[] = {
        {"alpha_s at every scale",
         [](MixingBench& b) { b.qcd->alpha_s = [](double scale) { return scale > 50 ? 0.12 : 0.23; }; },
         {{"B_SCALE 1", 2.5}, {"B_SCALE 1", 4.78}},
         1},
        {"the scale of B_d and B_s", [](MixingBench& b) { b.parameters->set("M0_Mix", {8}, 4.3); }, {}, 0},
        {"the kaon's scale", [](MixingBench& b) { b.parameters->set("M0_Mix", {9}, 3.1); }, {}, 0},
        {"the hadronic scale found", [](MixingBench& b) { b.parameters->set("B_SCALE", {1}, 4.5); },
         {{"B_SCALE 1", 2.5}, {"B_SCALE 1", 4.5}},
         1},
        {"D_SCALE, which no meson's run reads", [](MixingBench& b) { b.parameters->set("D_SCALE", {1}, 1.4); },
         {},
         0},
        {"the matching scale", [](MixingBench& b) { b.parameters->set("EW_SCALE", {1}, 85.0); },
         {{"B_SCALE 1", 2.5}, {"B_SCALE 1", 4.78}},
         1},
        {"the D meson's scale, whose run is not of zeros",
         [](MixingBench& b) { b.parameters->set("M0_Mix", {10}, 2.6); },
         {{"B_SCALE 1", 2.6}, {"B_SCALE 1", 4.78}},
         1},
        {"a matched kaon coefficient moved off zero",
         [](MixingBench& b) { b.wilson->set(WCoef::C_SD_4, {3e-16, 0.0}, ContributionType::BSM); },
         {{"B_SCALE 1", 3.0}, {"B_SCALE 1", 4.78}},
         1},
        {"a matched zero of another sign",
         [](MixingBench& b) { b.wilson->set(WCoef::CT_BS_3, {-0.0, 0.0}, ContributionType::BSM); },
         {{"B_SCALE 1", 4.183}, {"B_SCALE 1", 4.78}},
         1},
        {"the flavours active at the B scale",
         [](MixingBench& b) { b.qcd->flavours = [](double scale) { return scale > 4.1 ? 5 : 4; }; },
         {{"B_SCALE 1", 4.183}, {"B_SCALE 1", 4.78}},
         2},
        {"alpha_s not a number at the kaon's scale",
         [nan](MixingBench& b) { b.qcd->alpha_s = [nan](double scale) { return scale == 3.0 ? nan : 0.2 + 0.01 / scale; }; },
         {{"B_SCALE 1", 3.0}, {"B_SCALE 1", 4.78}},
         1},
        {"alpha_s not a number at D_SCALE, which no meson's run reads",
         [nan](MixingBench& b) { b.qcd->alpha_s = [nan](double scale) { return scale == 1.3 ? nan : 0.2 + 0.01 / scale; }; },
         {},
         0},
    };
    const auto prepare = [](MixingBench& b) {
        b.parameters->set("D_SCALE", {1}, 1.3);
        b.qcd->alpha_s = [](double scale) { return 0.2 + 0.01 / scale; };
        b.qcd->flavours = [](double) { return 4; };
        b.wilson->set(WCoef::C_CU_1, {2e-13, 1e-13}, ContributionType::BSM);
        b.wilson->scale_dependent = [](WCoef coef, ContributionType, double scale)
            -> std::optional<std::complex<double>> { return coef == WCoef::C_CU_1 ? std::optional(scale * 1e-13) : std::nullopt; };
    };
    const auto values = [](MixingBench& b) {
        std::vector<std::string> all;
        for (Observables o : {Observables::DELTA_M_BD, Observables::DELTA_M_BS, Observables::PHI_D, Observables::PHI_S,
                              Observables::A_FS, Observables::DELTA_M_K, Observables::ABS_EPSILON_K, Observables::X_D}) {
            char text[64];
            std::snprintf(text, sizeof text, "%a", b.value(o));
            all.emplace_back(text);
        }
        return all;
    };
    for (const auto& c : cases) {
        MixingBench afresh;
        prepare(afresh);
        c.move(afresh);
        afresh.decay->load_params();

        MixingBench b;
        prepare(b);
        expect_runs_after_move(b, c);
        EXPECT_EQ(values(b), values(afresh)) << c.what;
    }
}

TEST(M0Mixing, StandardModelMassDifferencesScaleWithTheirHadronicInputsAlone) {
    // Without a fixed shift M_12 = P eta_W eta_b Q_1 / (2 M): the ratio of the
    // two mass differences has no QCD factor, and each one is linear in B_1
    // and quadratic in f.
    MixingBench b;
    b.decay->load_params();
    const auto& p = *b.parameters;
    const double Bd = 0.837, Bs = 0.826, fd = 0.19, fs = 0.2303, Md = 5.27966, Ms = 5.36692;
    const double Vtd2 = std::norm(p.get("VCKM", {2, 0})), Vts2 = std::norm(p.get("VCKM", {2, 1}));
    const double ratio = b.value(Observables::DELTA_M_BS) / b.value(Observables::DELTA_M_BD);
    EXPECT_NEAR(ratio / ((Vts2 * Ms * fs * fs * Bs) / (Vtd2 * Md * fd * fd * Bd)), 1.0, 1e-13);
    EXPECT_NEAR(b.value(Observables::DELTA_M_BD), 2.0 * std::abs(b.decay->M_12_B_SM(1)) * 1.519268e12, 1e-15);

    const double DeltaM_s = b.value(Observables::DELTA_M_BS);
    b.parameters->set("FBAG", {531, 1}, 2.0 * Bs);
    b.decay->load_params();
    EXPECT_NEAR(b.value(Observables::DELTA_M_BS) / DeltaM_s, 2.0, 1e-14);
    b.parameters->set("FBAG", {531, 1}, Bs);
    b.parameters->set("FCONST", {531, 1}, 2.0 * fs);
    b.decay->load_params();
    EXPECT_NEAR(b.value(Observables::DELTA_M_BS) / DeltaM_s, 4.0, 1e-14);
    // The mixing phase of B_s is that of (V_tb V_ts*)^2 alone.
    const std::complex<double> z = std::conj(p.get("VCKM", {2, 1})) * p.get("VCKM", {2, 2});
    EXPECT_NEAR(b.value(Observables::PHI_S), std::arg(z * z), 1e-14);
}

TEST(M0Mixing, StandardModelMassDifferenceIsTheFormulaWithItsQCDFactors) {
    MixingBench b;
    b.decay->load_params();
    const auto& p = *b.parameters;
    const double G_F = 1.1663788e-05, M_W = 80.3692, x_t = std::pow(163.5 / M_W, 2);
    const double a_W = 0.1205, a_b = 0.2250, J5 = 1.627284183994959;
    const double eta_W = std::pow(a_W, 6.0 / 23) *
                         (1 + a_W / (4 * std::numbers::pi) * (M0Mixing::S_1t(x_t) / S0(x_t) + 17.0 / 3 - J5));
    const double eta_b = std::pow(a_b, -6.0 / 23) * (1 + a_b * J5 / (4 * std::numbers::pi));
    const double Vtd2 = std::norm(p.get("VCKM", {2, 0}) * p.get("VCKM", {2, 2}));
    // 2 |M_12| / hbar with M_12 = G_F^2 M_W^2 |V_tb V_td|^2 S0 eta_W eta_b N_1 B f^2 M / (8 pi^2).
    const double M12 = G_F * G_F * M_W * M_W * Vtd2 * S0(x_t) * eta_W * eta_b * 0.66667 * 0.837 * 0.19 * 0.19 *
                       5.27966 / (8 * std::numbers::pi * std::numbers::pi);
    // 1/hbar enters as the stored 1.519268e12 ps^-1 GeV^-1, 3e-7 above the exact value.
    EXPECT_NEAR(b.value(Observables::DELTA_M_BD) / (2 * M12 / 6.58211889e-25 * 1e-12), 1.0, 1e-6);
    for (int q : {0, 2, 3, -1}) EXPECT_EQ(b.decay->M_12_B_SM(q), b.decay->M_12_B_SM(2)) << q;
}

TEST(M0Mixing, PhasesAsymmetryAndEpsilonCases) {
    MixingBench b;
    // Purely imaginary V_ts: M_12^s real and negative; with a real Gamma_12 the
    // phase phi_12 and so a_fs vanish.
    b.parameters->set("VCKM", {2, 1}, std::complex<double>(0.0, 0.04));
    b.parameters->set("VCKM", {2, 2}, 1.0);
    b.parameters->set("M0_Mix", {5, 2}, 0.0);
    b.decay->load_params();
    EXPECT_LT(b.decay->M_12_B_SM(2).real(), 0.0);
    EXPECT_NEAR(b.decay->M_12_B_SM(2).imag(), 0.0, 1e-30);
    EXPECT_EQ(b.value(Observables::A_FS), 0.0);
    EXPECT_NEAR(std::abs(b.value(Observables::PHI_S)), std::numbers::pi, 1e-12);
    // |epsilon_K| stays positive whatever the signs of Re and Im M_12^K.
    for (std::complex<double> V_td : {std::complex<double>(0.008, -0.003), std::complex<double>(-0.008, 0.003),
                                      std::complex<double>(0.008, 0.003)}) {
        b.parameters->set("VCKM", {2, 0}, V_td);
        b.decay->load_params();
        const std::complex<double> M12 = b.decay->M_12_K_SM();
        EXPECT_NEAR(b.value(Observables::ABS_EPSILON_K) / (0.923 * std::abs(M12.imag()) / (std::sqrt(2.0) * 3.484e-15)),
                    1.0, 1e-13);
        EXPECT_GE(b.value(Observables::ABS_EPSILON_K), 0.0);
    }
}

TEST(M0Mixing, EpsilonKIsProportionalToTheKaonBagParameter) {
    // |epsilon_K| = kappa_eps |Im M_12^K| / (sqrt 2 Delta M_K) with the measured
    // Delta M_K: in the Standard Model M_12^K is B_K times a B_K-free factor,
    // so |epsilon_K| / B_K is the same for every B_K, and |epsilon_K| falls as
    // 1 / Delta M_K. A ratio to the short-distance Re M_12 would make it the
    // same for every B_K.
    struct Case {
        double B_K;
        double DeltaM_K;
    };
    const Case cases[] = {{0.524, 3.484e-15}, {0.6, 3.484e-15}, {0.8, 3.484e-15}, {0.524, 2.0 * 3.484e-15}};
    MixingBench first;
    first.decay->load_params();
    const double per_B_K = first.value(Observables::ABS_EPSILON_K) / 0.524;
    const double short_distance_per_B_K = first.value(Observables::DELTA_M_K) / 0.524;
    for (const Case& c : cases) {
        MixingBench b;
        b.parameters->set("FBAG", {311, 1}, c.B_K);
        b.parameters->set("M0_Mix", {13}, c.DeltaM_K);
        b.decay->load_params();
        EXPECT_NEAR(b.value(Observables::ABS_EPSILON_K) / (c.B_K * per_B_K), 3.484e-15 / c.DeltaM_K, 1e-13)
            << c.B_K << " " << c.DeltaM_K;
        // The measured value enters epsilon_K alone.
        EXPECT_NEAR(b.value(Observables::DELTA_M_K) / (c.B_K * short_distance_per_B_K), 1.0, 1e-13) << c.B_K;
    }
}

TEST(M0Mixing, DMixingComesFromNewPhysicsAndFollowsItsMatrixElements) {
    MixingBench b;
    b.decay->load_params();
    EXPECT_EQ(b.value(Observables::X_D), 0.0);
    b.wilson->set(WCoef::C_CU_1, {1e-13, 2e-13}, ContributionType::BSM);
    b.wilson->set(WCoef::C_CU_4, -3e-13, ContributionType::BSM);
    b.decay->load_params();
    const double x_D = b.value(Observables::X_D);
    const std::complex<double> M12 = (std::complex<double>(1e-13, 2e-13) * 0.0805 - 3e-13 * 0.2747) / (2 * 1.86484);
    EXPECT_NEAR(x_D / (std::abs(M12) * 2 * 4.103e-13 / 6.58211889e-25), 1.0, 1e-6);
    for (int i = 1; i <= 5; ++i) b.parameters->set("M0_Mix", {4, i}, 3.0 * b.parameters->get("M0_Mix", {4, i}));
    b.decay->load_params();
    EXPECT_NEAR(b.value(Observables::X_D) / x_D, 3.0, 1e-14);
    // The tilde operators take the matrix elements of Q_1..Q_3.
    const M0Mixing::Coefficients C{0, 0, 0, 0, 0, 1.0, 2.0, 3.0};
    const M0Mixing::MatrixElements Q{5.0, 7.0, 11.0, 13.0, 17.0};
    EXPECT_EQ(M0Mixing::M_12_NP(C, Q, 0.5), std::complex<double>(5.0 + 14.0 + 33.0));
}

TEST(M0Mixing, KaonDecayConstantIsTheRatioEntryTimesFPi) {
    MixingBench b;
    ASSERT_FALSE(b.parameters->values.count("FCONSTRATIO 321_211"));
    b.decay->load_params();
    EXPECT_TRUE(b.parameters->was_read("FCONSTRATIO 321_211_1_1"));
    EXPECT_FALSE(b.parameters->was_read("FCONST 321_1"));
    const double before = b.value(Observables::ABS_EPSILON_K);
    const double DeltaM_K = b.value(Observables::DELTA_M_K);
    b.parameters->set("FCONSTRATIO", {321, 211, 1, 1}, 2.0 * 1.1934);
    b.decay->load_params();
    EXPECT_NEAR(b.value(Observables::ABS_EPSILON_K) / before, 4.0, 1e-13) << "Im M_12 over the measured Delta M_K";
    EXPECT_NEAR(b.value(Observables::DELTA_M_K) / DeltaM_K, 4.0, 1e-13);
    expect_error<std::out_of_range>([&] { b.decay->compute_observable(Observables::BR_BS_MUMU); },
                                    "Observable BR_Bs__mu_mu doesn't belong to the decay M0_Mix");
}

}  // namespace

}  // namespace meson_mixing_test
