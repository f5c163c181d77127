// B -> K l l on the test doubles: the inputs of the configured charge, the
// T_P grid (end points, threaded fills, kept grids, a worker that cannot
// start or fails), the b mass of the low-q² vector amplitude, the
// lepton-index errors, the bin integrals with their messages, the observable
// dispatch and the identities of the binned observables. What it shares
// with the other rare decays is tested in RareDecayFamilyTest.
#include "BusinessLogic/Decays/BKllBench.h"
#include "BusinessLogic/Decays/KeptTally.h"
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/Mapper/ObservableMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace bkll_decay_test {

namespace {

using namespace bkll_test;
using complex = std::complex<double>;
using O = Observables;

unsigned eight_threads() { return 8; }
unsigned many_threads() { return 1000; }

// Replaces the platform's thread count for one test.
struct HardwareThreads {
    explicit HardwareThreads(unsigned (*count)()) : saved(BKllDecay::hardware_threads) {
        BKllDecay::hardware_threads = count;
    }
    ~HardwareThreads() { BKllDecay::hardware_threads = saved; }
    unsigned (*saved)();
};

// A platform that refuses the third thread of every fill.
int started = 0;
std::thread refuse_third(std::function<void()> work) {
    if (++started == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
}

// The masses, the lifetime and the grid's lower end of the configured charge
// and lepton, read at the load after the record is set.
TEST(BKllDecay, LoadsTheInputsOfTheConfiguredChargeAndLepton) {
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    d.load_params();
    EXPECT_EQ(d.cache.m_B, 5.27934);
    EXPECT_EQ(d.cache.m_K, 0.493677);
    EXPECT_EQ(d.cache.q2_grid_min, 4.0 * 0.1056583755 * 0.1056583755);
    BKllConfig neutral;
    neutral.charge = BKllConfig::B_Charge::B_0;
    neutral.gen = BKllConfig::Lepton::E;
    d.set_config(neutral);
    EXPECT_EQ(d.cache.m_B, 5.27934);
    d.load_params();
    EXPECT_EQ(d.cache.m_B, 5.27966);
    EXPECT_EQ(d.cache.m_K, 0.497611);
    EXPECT_EQ(d.cache.tau_B, 1.517e-12 / 6.58211889e-25);
    EXPECT_EQ(d.cache.q2_grid_min, 0.0001);
    // lambda_u keeps the phase of V_ub.
    EXPECT_NE(d.cache.lambda_u.imag(), 0.0);
}

// The serial fill moves its end points inward by one part in 2^52; the
// threaded fills evaluate the nodes themselves and agree bit for bit at any
// count.
TEST(BKllDecay, ThreadedFillsAgreeBitForBitAndTheSerialFillOffItsEnds) {
    HardwareThreads hw(many_threads);
    std::optional<BKllCache::Grid> threaded;
    BKllCache::Grid serial{};
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}, std::size_t{12},
                                std::size_t{1000}}) {
        BKllBench bench;
        BKllDecay& d = *bench.decay;
        d.set_n_threads(n);
        d.load_params();
        // Two running masses per QCD-factorisation calculator, one for the
        // decay: a threaded fill builds one calculator per worker it may use
        // (twelve for twelve threads, of which ten get points), at most 50.
        const std::size_t workers = n == 1 ? 0 : std::min<std::size_t>(n, 50);
        EXPECT_EQ(bench.qcd->mass_requests.size(), 3u + 2u * workers) << n;
        const BKllCache& c = d.cache;
        const double lo = c.q2_grid_min;
        const double delta = c.q2_switch_high - lo;
        BPQCDfCalculator calc(521, 321, c.mu_b, c.wilson_cache, std::make_shared<BPFFCalculator>(c.ff_calculator),
                              B_FF_Type::FULL, bench.parameters, bench.qcd);
        if (n == 1) {
            // Every node as a calculator outside any node's scope gives it.
            serial = c.T_P_grid;
            EXPECT_EQ(c.T_P_grid[0], calc.T_P(2.220446049250313e-16 * delta + lo, false));
            for (std::size_t k = 1; k < 49; ++k) {
                EXPECT_EQ(c.T_P_grid[k], calc.T_P((static_cast<double>(k) / 49.0) * delta + lo, false)) << k;
            }
            EXPECT_EQ(c.T_P_grid[49], calc.T_P(0.9999999999999998 * delta + lo, false));
            continue;
        }
        if (!threaded) {
            threaded = c.T_P_grid;
            EXPECT_EQ(c.T_P_grid[0], calc.T_P(lo, false));
            EXPECT_EQ(c.T_P_grid[49], calc.T_P(49.0 * (delta / 49.0) + lo, false));
        }
        for (std::size_t k = 0; k < 50; ++k) EXPECT_EQ(c.T_P_grid[k], (*threaded)[k]) << n << " " << k;
    }
    for (std::size_t k = 1; k < 49; ++k) {
        EXPECT_NEAR(std::abs(serial[k] - (*threaded)[k]), 0.0, 1e-12 * std::abs(serial[k])) << k;
    }
}

TEST(BKllDecay, AWorkerThatCannotStartOrFailsSurfacesAfterTheJoins) {
    const KeptWatch watch;
    HardwareThreads hw(eight_threads);
    {
        BKllBench bench;
        BKllDecay& d = *bench.decay;
        d.set_n_threads(4);
        started = 0;
        const auto saved = BKllDecay::start_worker;
        BKllDecay::start_worker = refuse_third;
        EXPECT_THROW(d.load_params(), std::system_error);
        BKllDecay::start_worker = saved;
        EXPECT_EQ(watch.grid_fills(d), 0u);
        // Nothing was kept from the broken fill: the next load fills again.
        d.load_params();
        EXPECT_EQ(watch.grid_fills(d), 1u);
    }
    // lambda_B = 0 makes every spectator integral infinite: each worker
    // fails, the first failure reaches the caller and no bin is integrated.
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    d.set_bins({{1.0, 6.0}});
    d.set_n_threads(4);
    bench.parameters->set("B_K", {13}, 0.0);
    EXPECT_THROW(d.load_params(), std::runtime_error);
    EXPECT_EQ(d.kept_bin_store().size(), 0u);
}

// m̃_b scales m_b,PS by (1 + alpha_s delta/(3 pi)): with a zero table the
// low-q² vector amplitude is the form-factor part alone.
TEST(BKllDecay, LowVectorAmplitudeUsesTheScaledMass) {
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    d.load_params();
    const BKllCache& c = d.cache;
    const double m_tilde = c.m_b_PS * (1.0 + c.alpha_s_mu_b * c.delta_m_b / (3.0 * M_PI));
    EXPECT_NEAR(d.m_b_tilde(), m_tilde, 1e-14 * m_tilde);
    // A sizeable correction, so that a mass added to delta would show.
    EXPECT_GT(std::abs(m_tilde - c.m_b_PS), 1e-3);
    d.cache.T_P_grid.fill(complex(0.0));
    d.cache.corr_a[0] = complex(0.3, 0.1);
    const double q2 = 3.0;
    const double fp = c.ff_calculator.get(BP_FF::F_PLUS, q2);
    const double fT = c.ff_calculator.get(BP_FF::F_T, q2);
    const complex expected = (2.0 * m_tilde / (c.m_B + c.m_K)) * complex(-0.30) * fT +
                             (complex(4.2) + d.cache.qcdf_calculator.Y(q2)) * fp;
    EXPECT_NEAR(std::abs(d.F_V_low(q2) - expected), 0.0, 1e-12);
}

// Soft form factors: the correction factor multiplies the whole low-q² vector
// amplitude, which has m_b,PS; the scalar amplitude is xi_P times the
// kinematic factor and Delta_P0. With C9 alone the effective coefficient is
// C9 itself (every loop term is weighted by C1 ... C6, C8).
TEST(BKllDecay, SoftLowFormsAndTheBareEffectiveCoefficient) {
    BKllBench bench;
    bench.wilson->set(WCoef::CQ1_MU, complex(0.2, 0.1));
    BKllDecay& d = *bench.decay;
    BKllConfig soft;
    soft.ff_type = B_FF_Type::SOFT;
    d.set_config(soft);
    d.load_params();
    BKllCache& c = d.cache;
    c.T_P_grid.fill(complex(0.0));
    c.corr_a[0] = complex(0.3, 0.1);
    c.corr_b[0] = complex(0.6, 0.0);
    const double q2 = 3.0;
    const double xi = c.ff_calculator.get(BP_FF::F_PLUS, q2);
    const complex r = 1.0 + complex(0.3, 0.1) + 0.6 * q2 / 6.0;
    EXPECT_NEAR(std::abs(d.F_V_low(q2) - r * 4.2 * xi), 0.0, 1e-12);
    const double mB2 = c.m_B * c.m_B, mK2 = c.m_K * c.m_K;
    const double S_l = (mB2 - mK2) / (2.0 * (c.m_b_mu_b - c.m_s));
    const complex expected = S_l * complex(0.2, 0.1) * xi * ((mB2 + mK2 - q2) / mB2) * c.qcdf_calculator.Delta_P_0(q2);
    EXPECT_NEAR(std::abs(d.F_S_low(q2) - expected), 0.0, 1e-12 * std::abs(expected));
    // Above the window the high forms alone, with m_b(m_b).
    const double q2_high = 16.0;
    const double fp = c.ff_calculator.get(BP_FF::F_PLUS, q2_high);
    const double f0 = c.ff_calculator.get(BP_FF::F_ZERO, q2_high);
    const double S_h = (mB2 - mK2) / (2.0 * (c.m_b_m_b - c.m_s));
    EXPECT_EQ(d.F_S(q2_high), d.F_S_high(q2_high));
    EXPECT_NEAR(std::abs(d.F_S(q2_high) - S_h * complex(0.2, 0.1) * f0), 0.0, 1e-12);
    EXPECT_EQ(d.F_A(q2_high), complex(-4.2) * fp);

    BKllBench bare;
    bare.wilson->values.clear();
    bare.wilson->set(WCoef::C9, complex(4.1, 0.3));
    bare.decay->load_params();
    for (const double x : {0.5, 3.0, 12.0}) EXPECT_EQ(bare.decay->C9_eff(x), complex(4.1, 0.3)) << x;
}

TEST(BKllDecay, AmplitudesOfASeventhLeptonFailNamingTheirCoefficient) {
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    d.load_params();
    d.cfg.gen = static_cast<BKllConfig::Lepton>(3);
    const auto message = [](auto call) {
        try {
            call();
        } catch (const std::out_of_range& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    const std::string p = "Invalid zero-based lepton generation index for CPQ2";
    const std::string s = "Invalid zero-based lepton generation index for CPQ1";
    EXPECT_EQ(message([&] { d.F_P_low(2.0); }), p);
    EXPECT_EQ(message([&] { d.F_P_high(2.0); }), p);
    EXPECT_EQ(message([&] { d.F_S_low(2.0); }), s);
    EXPECT_EQ(message([&] { d.F_S_high(2.0); }), s);
    EXPECT_EQ(message([&] { d.a(2.0); }), p);
    EXPECT_EQ(message([&] { d.b(2.0); }), s);
    EXPECT_TRUE(std::isfinite(d.c(2.0)));
    // The bin integration reports the failed bin and goes on.
    d.set_bins({{1.0, 6.0}});
    observable_test::LogCapture log;
    log.run([&] { d.compute_binned_abc(); });
    EXPECT_TRUE(log.has("[WARN] BKll integration failed for bin [ 1 , 6 ] clipped to [ 1 , 6 ]:  " + p)) << log.lines.size();
    EXPECT_TRUE(std::isnan(d.cache.binned_a.at(0)));
}

TEST(BKllDecay, KinematicZerosAndTheStandardModelsScalarSector) {
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    d.load_params();
    // Below 4 m_mu² beta = 0; above (m_B - m_K)² lambda = 0 (where the
    // two-loop functions of q² > m_b² no longer give numbers).
    EXPECT_EQ(d.a(0.02), 0.0);
    EXPECT_EQ(d.b(0.02), 0.0);
    EXPECT_EQ(d.c(0.02), 0.0);
    const double q2_max = (5.27934 - 0.493677) * (5.27934 - 0.493677);
    EXPECT_EQ(d.lambda(q2_max + 0.5), 0.0);
    EXPECT_EQ(d.N(q2_max + 0.5), 0.0);
    EXPECT_GT(d.lambda(q2_max - 0.5), 0.0);
    EXPECT_EQ(d.beta_l(std::numeric_limits<double>::quiet_NaN()), 0.0);
    // No scalar coefficients: F_S = 0, so b = 0 and A_FB is exactly 0.
    EXPECT_EQ(d.F_S(3.0), complex(0.0));
    EXPECT_EQ(d.b(3.0), 0.0);
    // The soft treatment answers F_A with xi_P = f+.
    d.cfg.ff_type = B_FF_Type::SOFT;
    EXPECT_EQ(d.F_A_low(3.0), d.F_A_high(3.0));
}

// A bin's average is its integral over the part inside the kinematic range,
// up to where the effective coefficients can be evaluated (0.999 m_b,PS²),
// divided by the width of the bin as listed: a measured average is taken so,
// the rate being zero outside the range. A reversed bin is the ordered one;
// a bin wholly outside has rate 0 and NaN ratios. Whatever the range leaves
// out is said once per bin, and a load finding the bins as they were says
// nothing and integrates nothing.
TEST(BKllDecay, BinsAreAveragedOverTheirListedWidthsWithOneWarningEach) {
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    {
        observable_test::LogCapture log;
        log.run([&] { d.load_params(); });
        EXPECT_TRUE(log.has("[WARN] BKllDecay::compute_binned_abc called without bins."));
        EXPECT_THROW(d.dBR_dq2(O::DBR_DQ2_B__K_MU_MU, true), std::bad_optional_access);
    }
    // 0 inside, 1 above the end point, 2 without width, 3 reversed, 4 past
    // the end point, 5 above the cap below the end point, 6 and 7 the two
    // halves of 4.
    d.set_bins({{1.0, 6.0}, {25.0, 30.0}, {3.0, 3.0}, {6.0, 1.0}, {15.0, 40.0}, {21.6, 22.5}, {15.0, 21.0},
                {21.0, 40.0}});
    observable_test::LogCapture log;
    log.run([&] { d.load_params(); });
    const BKllCache& c = d.cache;
    const double cap = 0.999 * c.m_b_PS * c.m_b_PS;
    ASSERT_LT(cap, 21.6);
    ASSERT_GT(c.q2_max, 22.5);
    const auto shown = [](double x) {
        std::ostringstream out;
        out << x;
        return out.str();
    };
    const std::string range = "[ " + shown(c.q2_min) + " , " + shown(c.q2_max) + " ]";
    const std::string above = " is left out, above 0.999 m_b,PS² where the effective coefficients cannot be evaluated;";
    EXPECT_EQ(log.at("WARN"),
              (std::vector<std::string>{
                  "Skipping invalid BKll bin [ 25 , 30 ] after clipping to [ 25 , " + shown(cap) +
                      " ]: it reaches beyond the kinematic range " + range + "; its rate is 0 and its ratios NaN",
                  "Skipping invalid BKll bin [ 3 , 3 ] after clipping to [ 3 , 3 ]",
                  "BKll bin [ 15 , 40 ]: it reaches beyond the kinematic range " + range + "; q² from " + shown(cap) +
                      " to " + shown(c.q2_max) + above + " integrated over [ 15 , " + shown(cap) +
                      " ] and averaged over the listed width",
                  "Skipping invalid BKll bin [ 21.6 , 22.5 ] after clipping to [ 21.6 , " + shown(cap) +
                      " ]: q² from 21.6 to 22.5" + above + " its rate is 0 and its ratios NaN",
                  "BKll bin [ 21 , 40 ]: it reaches beyond the kinematic range " + range + "; q² from " + shown(cap) +
                      " to " + shown(c.q2_max) + above + " integrated over [ 21 , " + shown(cap) +
                      " ] and averaged over the listed width",
              }));
    const std::vector<double> widths{5.0, 5.0, std::numeric_limits<double>::quiet_NaN(), 5.0, 25.0, 0.9, 6.0, 19.0};
    ASSERT_EQ(c.bin_widths.size(), widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (std::isnan(widths[i])) {
            EXPECT_TRUE(std::isnan(c.bin_widths[i])) << i;
        } else {
            EXPECT_NEAR(c.bin_widths[i], widths[i], 1e-14 * widths[i]) << i;
        }
    }
    const auto br = d.dBR_dq2(O::DBR_DQ2_B__K_MU_MU, true);
    const auto fh = d.F_H(O::F_H_B__K_MU_MU);
    ASSERT_EQ(br.size(), widths.size());
    EXPECT_GT(br[0].value, 0.0);
    EXPECT_EQ(br[3].value, br[0].value);
    EXPECT_EQ(fh[3].value, fh[0].value);
    EXPECT_EQ(br[3].bin, (std::pair<double, double>{6.0, 1.0}));
    for (std::size_t i : {1u, 5u}) {
        EXPECT_EQ(br[i].value, 0.0) << i;
        EXPECT_TRUE(std::isnan(fh[i].value)) << i;
    }
    EXPECT_TRUE(std::isnan(br[2].value));
    // The integrals add up: the listed widths weight the averages.
    EXPECT_NEAR(br[4].value * 25.0, br[6].value * 6.0 + br[7].value * 19.0, 1e-6 * br[4].value * 25.0);
    // Nothing changed: the kept integrals serve, with nothing said again.
    const auto integrations = tally_of(d.kept_bin_store());
    observable_test::LogCapture again;
    again.run([&] { d.load_params(); });
    EXPECT_TRUE(again.at("WARN").empty());
    EXPECT_EQ(integrations.computed(), 0u);
    // A bin added after the load has no integrals yet.
    d.add_bin({2.0, 4.0});
    const auto more = d.A_FB(O::A_FB_B__K_MU_MU);
    ASSERT_EQ(more.size(), widths.size() + 1);
    EXPECT_TRUE(std::isnan(more.back().value));
    EXPECT_EQ(more[0].value, 0.0);
    // Electrons: (0, 1) from just above 4 m_e², said, averaged over 1.
    d.set_bins({{0.0, 1.0}});
    observable_test::LogCapture electrons;
    electrons.run([&] { d.set_lepton_gen_and_charge(BKllConfig::Lepton::E, BKllConfig::B_Charge::B_PLUS); });
    ASSERT_EQ(electrons.at("WARN").size(), 1u);
    EXPECT_EQ(electrons.at("WARN")[0].rfind("BKll bin [ 0 , 1 ]: it reaches beyond the kinematic range [ ", 0), 0u);
    EXPECT_EQ(c.bin_widths[0], 1.0);
}

TEST(BKllDecay, ObservablesSwitchLeptonAndChargeAndKeepTheirIdentities) {
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    d.set_bins({{1.1, 6.0}, {15.0, 22.0}});
    d.load_params();
    const auto dbr = d.compute_observable(O::DBR_DQ2_B__K_MU_MU);
    const auto dg = d.compute_observable(O::DGAMMA_DQ2_B__K_MU_MU);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(dbr[i].value, dg[i].value * d.cache.tau_B, 1e-14 * dbr[i].value) << i;
        EXPECT_GT(dbr[i].value, 0.0);
    }
    EXPECT_EQ(d.compute_observable(O::A_FB_B__K_MU_MU)[0].value, 0.0);
    EXPECT_EQ(dbr[0].id, ObservableMapper::to_id(O::DBR_DQ2_B__K_MU_MU));
    d.compute_observable(O::DGAMMA_DQ2_B0__K0_E_E);
    EXPECT_EQ(d.cfg.gen, BKllConfig::Lepton::E);
    EXPECT_EQ(d.cfg.charge, BKllConfig::B_Charge::B_0);
    EXPECT_EQ(d.cache.m_B, 5.27966);
    // Electrons: the flat term is of order m_e²/q².
    EXPECT_LT(std::abs(d.compute_observable(O::F_H_B0__K0_E_E)[0].value), 1e-5);
    d.compute_observable(O::R_1_B__K_L_L);
    EXPECT_EQ(d.cfg.gen, BKllConfig::Lepton::E);
    EXPECT_EQ(d.cfg.charge, BKllConfig::B_Charge::B_PLUS);
    // An electron as heavy as the muon: the ratio is 1 exactly.
    bench.parameters->set("MASS", {11}, 0.1056583755);
    d.load_params();
    for (const auto& r : d.compute_observable(O::R_1_B0__K0_L_L)) EXPECT_EQ(r.value, 0.0);
    // Another decay's observable.
    try {
        observable_test::LogCapture log;
        log.run([&] { d.compute_observable(static_cast<O>(300)); });
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Observable " + ObservableMapper::str(static_cast<O>(300)) + " is not configured in BKllDecay::cfg_map");
    }
    EXPECT_THROW(d.compute_observable(SymbolId<ObservableTag>(std::string("my_custom"))), std::bad_optional_access);
}

TEST(BKllDecay, EveryInputOfTheKeptTablesReachesTheNextValue) {
    const KeptWatch watch;
    BKllBench bench;
    BKllDecay& d = *bench.decay;
    // Scalar coefficients, so that the strange mass enters; the middle bin
    // reaches into the blend of the two q² forms.
    bench.wilson->set(WCoef::CQ1_MU, 0.05);
    bench.wilson->set(WCoef::CQ2_E, 0.05);
    d.set_bins({{1.1, 6.0}, {8.0, 15.0}, {15.0, 22.0}});
    const auto values = [&] {
        d.load_params();
        std::vector<double> v;
        for (const O obs : {O::DBR_DQ2_B__K_MU_MU, O::DBR_DQ2_B0__K0_E_E}) {
            for (const auto& x : d.compute_observable(obs)) v.push_back(x.value);
        }
        d.set_lepton_gen_and_charge(BKllConfig::Lepton::MU, BKllConfig::B_Charge::B_PLUS);
        return v;
    };
    const std::vector<double> reference = values();
    const std::size_t fills = watch.grid_fills(d);
    const auto integrations = tally_of(d.kept_bin_store());
    EXPECT_EQ(values(), reference);
    EXPECT_EQ(watch.grid_fills(d), fills);
    EXPECT_EQ(integrations.computed(), 0u);
    struct Input {
        const char* block;
        LhaID id;
    };
    const std::vector<Input> inputs{
        {"B_K", {18, 1, 1}}, {"B_K", {18, 2, 1}}, {"B_K", {13}},     {"B_K", {14}},     {"B_K", {8, 1}},
        {"B_K", {8, 2}},     {"B_K", {15, 1}},    {"B_K", {15, 2}},  {"B_K", {3, 1, 0}}, {"B_K", {3, 3, 1}},
        {"B_K", {3, 0, 2}},  {"FMASS", {521}},    {"FMASS", {311}},  {"FCONST", {521, 1}}, {"FCONST", {311, 1}},
        {"MASS", {13}},      {"MASS", {11}},      {"MASS", {3}},     {"MASS", {4}},     {"QCD", {5, 1}},
        {"QCD", {5, 2}},     {"QCD", {4, 2}},     {"QCD", {5, 5}},   {"EW", {1, 2}},    {"SMINPUTS", {2}},
        {"FLIFE", {521}},    {"VCKM", {0, 2}},    {"VCKM", {2, 1}},
    };
    for (const Input& in : inputs) {
        const complex saved = bench.parameters->get(in.block, in.id);
        bench.parameters->set(in.block, in.id, saved * 1.01 + complex(1e-3, 0.0));
        EXPECT_NE(values(), reference) << in.block << " " << in.id.to_string();
        bench.parameters->set(in.block, in.id, saved);
        EXPECT_EQ(values(), reference) << in.block << " " << in.id.to_string();
    }
    bench.wilson->set(WCoef::C9, 4.3);
    EXPECT_NE(values(), reference);
    bench.wilson->set(WCoef::C9, 4.2);
    EXPECT_EQ(values(), reference);
}

// The grid's form-factor-free parts are kept under every number the
// QCD-factorisation calculator reads but its form factors: a move of a
// form-factor input (or of a coefficient the kernels do not read) combines
// the kept parts with the new xi_P, any other input of the calculator fills
// the grid again, and either way every value is the one of a decay that
// never kept anything. Back at the first inputs nothing is filled. For both
// form-factor treatments, whose parts differ.
TEST(BKllDecay, KeptGridPartsFollowEveryInputOfTheCalculator) {
    const KeptWatch watch;
    struct Input {
        const char* block;
        LhaID id;
        bool refills;
    };
    // B_K {3, k, j}: the default source's coefficient a_j of f+ (k = 1) and
    // fT (k = 3), {3, 0, 1} the pole of f+.
    const std::vector<Input> inputs{
        {"B_K", {3, 1, 0}, false},  {"B_K", {3, 1, 1}, false}, {"B_K", {3, 0, 1}, false}, {"B_K", {3, 3, 0}, false},
        {"VCKM", {2, 1}, false},    {"FLIFE", {521}, false},   {"B_K", {13}, true},        {"B_K", {14}, true},
        {"B_K", {8, 1}, true},      {"B_K", {8, 2}, true},     {"B_K", {15, 2}, true},     {"FCONST", {521, 1}, true},
        {"FCONST", {321, 1}, true}, {"FMASS", {521}, true},    {"FMASS", {321}, true},     {"FMASS", {511}, true},
        {"QCD", {4, 2}, true},      {"QCD", {5, 5}, true},     {"QCD", {5, 2}, true},      {"MASS", {13}, true},
        {"B_SCALE", {1}, true},
    };
    struct Coefficient {
        WCoef which;
        bool refills;
    };
    const std::vector<Coefficient> coefficients{
        {WCoef::C9, false}, {WCoef::C10, false}, {WCoef::C3, true}, {WCoef::C7, true}, {WCoef::CP7, true},
    };
    for (const B_FF_Type type : {B_FF_Type::FULL, B_FF_Type::SOFT}) {
        const auto prepared = [type](BKllBench& b) {
            BKllConfig config;
            config.ff_type = type;
            b.decay->set_config(config);
            b.decay->set_bins({{1.1, 6.0}, {8.0, 15.0}});
        };
        const auto values = [](BKllBench& b) {
            b.decay->load_params();
            std::vector<double> v;
            for (const O obs : {O::DBR_DQ2_B__K_MU_MU, O::A_FB_B__K_MU_MU}) {
                for (const auto& x : b.decay->compute_observable(obs)) v.push_back(x.value);
            }
            return v;
        };
        BKllBench kept;
        prepared(kept);
        const std::vector<double> reference = values(kept);
        // Checks the kept decay after `change` against a fresh one with it.
        const auto check = [&](const std::string& what, bool refills, const auto& change) {
            const std::size_t fills = watch.grid_fills(*kept.decay);
            change(kept, true);
            const std::vector<double> moved = values(kept);
            BKllBench fresh;
            prepared(fresh);
            change(fresh, true);
            EXPECT_EQ(moved, values(fresh)) << what;
            EXPECT_NE(moved, reference) << what;
            EXPECT_EQ(watch.grid_fills(*kept.decay), fills + (refills ? 1 : 0)) << what;
            change(kept, false);
            EXPECT_EQ(values(kept), reference) << what;
            EXPECT_EQ(watch.grid_fills(*kept.decay), fills + (refills ? 1 : 0)) << what;
        };
        for (const Input& in : inputs) {
            const complex saved = kept.parameters->get(in.block, in.id);
            check(std::string(in.block) + " " + in.id.to_string(), in.refills, [&](BKllBench& b, bool moved) {
                b.parameters->set(in.block, in.id, moved ? saved * 1.01 + complex(1e-3, 0.0) : saved);
            });
        }
        for (const Coefficient& coefficient : coefficients) {
            const auto found = kept.wilson->values.find({coefficient.which, ContributionType::SM});
            const complex saved = found == kept.wilson->values.end() ? complex(0.0) : found->second;
            check("coefficient " + std::to_string(static_cast<int>(coefficient.which)), coefficient.refills,
                  [&](BKllBench& b, bool moved) {
                      b.wilson->set(coefficient.which, moved ? saved * 1.01 + complex(1e-3, 0.0) : saved);
                  });
        }
    }
}

}  // namespace

}  // namespace bkll_decay_test
