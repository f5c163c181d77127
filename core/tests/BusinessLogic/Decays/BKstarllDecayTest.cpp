// B -> K* l l on the test doubles: the q² grid (fills after another charge
// or thread count, kept grids and their parts), the bin integrals and their
// slot rules, the binned observables' messages and identities, the zero of
// A_FB without bins, and the kept integrals and node values. Its diagnostic
// tables are tested in BKstarllTablesTest, what it shares with the other
// rare decays in RareDecayFamilyTest.
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/domain/DatabaseChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bkstarll_decay_test {

namespace {

using namespace bkstarll_test;
using complex = std::complex<double>;
using O = Observables;

// The workers' calculators outlive a threaded fill: the next one, for the
// other charge or on fewer or more threads, fills the tables a fresh decay
// fills.
TEST(BKstarllDecay, AThreadedFillAfterAnotherChargeOrThreadCountIsThatOfAFreshDecay) {
    const KeptWatch watch;
    using Tables = std::array<BKstarllCache::Grid, 6>;
    const auto tables_of = [](const BKstarllLeptonPart& c) {
        return Tables{c.T_perp_p_grid,     c.T_perp_m_grid,     c.T_par_m_grid,
                      c.T_perp_p_grid_bar, c.T_perp_m_grid_bar, c.T_par_m_grid_bar};
    };
    using Charge = BKstarllConfig::B_Charge;
    // lambda_B moves at each step, so that no kept grid serves it.
    struct Step {
        Charge charge;
        std::size_t threads;
        double lambda_B;
    };
    BKstarllBench kept;
    for (const Step step : {Step{Charge::B_PLUS, 4, 0.46}, Step{Charge::B_0, 4, 0.47}, Step{Charge::B_PLUS, 2, 0.48},
                            Step{Charge::B_0, 8, 0.49}}) {
        BKstarllConfig cfg;
        cfg.charge = step.charge;
        cfg.n_threads = step.threads;
        kept.decay->set_config_spe(cfg);
        kept.parameters->set("B_Ks", {13}, step.lambda_B);
        kept.decay->load_params();
        BKstarllBench fresh;
        fresh.decay->set_config_spe(cfg);
        fresh.parameters->set("B_Ks", {13}, step.lambda_B);
        fresh.decay->load_params();
        EXPECT_EQ(tables_of(kept.decay->part()), tables_of(fresh.decay->part()))
            << static_cast<int>(step.charge) << " " << step.threads;
    }
    EXPECT_EQ(watch.grid_fills(*kept.decay), 4u);
}

// The threads take the nodes in whatever order they come to them: every
// one of the six tables, and the bin integrals read from them, is the same
// bit for bit at any count, an uneven one (3) included, and from one fill to
// the next at the same count.
TEST(BKstarllDecay, EveryThreadedTableAndBinAgreesBitForBitWhoeverFillsIt) {
    using Tables = std::array<BKstarllCache::Grid, 6>;
    std::optional<Tables> first_tables;
    std::optional<std::array<std::vector<double>, 15>> first_bins;
    for (std::size_t n : {2, 3, 4, 8, 4, 3}) {
        BKstarllBench bench;
        BKstarllConfig cfg;
        cfg.n_threads = n;
        bench.decay->set_config_spe(cfg);
        bench.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
        bench.decay->load_params();
        const BKstarllLeptonPart& c = bench.decay->part();
        const Tables tables{c.T_perp_p_grid,     c.T_perp_m_grid,     c.T_par_m_grid,
                            c.T_perp_p_grid_bar, c.T_perp_m_grid_bar, c.T_par_m_grid_bar};
        if (!first_tables) {
            first_tables = tables;
            first_bins = c.J_binned;
            continue;
        }
        for (std::size_t t = 0; t < tables.size(); ++t) EXPECT_EQ(tables[t], (*first_tables)[t]) << n << " " << t;
        EXPECT_EQ(c.J_binned, *first_bins) << n;
    }
}

// The angular table's rows and the bin integrals, shared among the workers
// of a load, are those of the same loaded decay computed in turn on one
// thread: the file's bytes and every integral, at even and uneven counts and
// with more bins than workers.
TEST(BKstarllDecay, RowsAndBinsOnWorkersAreThoseComputedInTurn) {
    const DecayParent::Bins bins{{0.1, 0.98}, {1.1, 2.5}, {2.5, 4.0}, {4.0, 6.0}, {6.0, 8.0},
                                 {11.0, 12.5}, {15.0, 17.0}, {17.0, 19.0}};
    const auto file_text = [] {
        std::ifstream in("B_Ksll_J.csv", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (std::size_t n : {2, 3, 4, 8}) {
        SCOPED_TRACE(n);
        BKstarllBench bench;
        BKstarllConfig cfg;
        cfg.n_threads = n;
        BKstarllDecay& d = *bench.decay;
        d.set_config_spe(cfg);
        d.set_bins(bins);
        d.load_params();
        const std::string threaded_text = file_text();
        const auto threaded = d.part().J_binned;
        const auto threaded_bar = d.part().J_binned_bar;
        ASSERT_EQ(threaded[0].size(), bins.size());
        d.config.n_threads = 1;
        std::filesystem::remove("B_Ksll_J.csv");
        d.test_J();
        d.compute_binned_J_i();
        EXPECT_EQ(file_text(), threaded_text);
        EXPECT_EQ(d.part().J_binned, threaded);
        EXPECT_EQ(d.part().J_binned_bar, threaded_bar);
    }
}


// Every number the calculators are built from reaches the key of the kept
// grid: a change of any input the constructors read, of a coefficient or of
// an answer of the QCD port changes the calculators' fingerprints.
TEST(BKstarllDecay, EveryInputOfTheKeptGridReachesItsKey) {
    BKstarllBench bench;
    const auto build = [&] {
        auto ff = std::make_shared<BVFFCalculator>(521, 323, bench.parameters, BV_FF_Src::BSZ_SR_LAT);
        std::map<WCoef, complex> wilson = bench.decay->cache.wilson_cache;
        BVQCDfCalculator calc(521, 323, 4.8, wilson, ff, B_FF_Type::FULL, bench.parameters, bench.qcd);
        std::vector<double> key = calc.fingerprint();
        const std::vector<double> ff_key = ff->fingerprint();
        key.insert(key.end(), ff_key.begin(), ff_key.end());
        return key;
    };
    bench.decay->fill_wilson_cache();
    bench.parameters->reads.clear();
    const std::vector<double> reference = build();
    const std::vector<std::string> read = bench.parameters->reads;
    ASSERT_GT(read.size(), 40u);
    for (const std::string& entry : read) {
        const scalar_t saved = bench.parameters->values.at(entry);
        bench.parameters->values[entry] = scalar_t(saved.real() * 1.001 + 1e-3, saved.imag());
        EXPECT_NE(build(), reference) << entry;
        bench.parameters->values[entry] = saved;
    }
    for (auto& [coefficient, value] : bench.decay->cache.wilson_cache) {
        const complex saved = value;
        value += complex(1e-3, 1e-3);
        EXPECT_NE(build(), reference) << static_cast<int>(coefficient);
        value = saved;
    }
    const auto alpha_s = bench.qcd->alpha_s;
    bench.qcd->alpha_s = [alpha_s](double mu) { return alpha_s(mu) * 1.001; };
    EXPECT_NE(build(), reference);
    bench.qcd->alpha_s = alpha_s;
    bench.qcd->mass = [](int pdg, double) { return pdg == 4 ? 0.99 : 4.16; };
    EXPECT_NE(build(), reference);
}

// The grid is kept under the coefficients its kernels read (C1 ... C8, C7')
// and no others: a fit's new C9 or C10 keeps it, a kernel coefficient fills
// it again. Either way the grid and the observables are bit for bit those of
// a new decay that meets the changed coefficient first.
TEST(BKstarllDecay, TheKeptGridFollowsTheCoefficientsItsKernelsReadAndNoOthers) {
    const KeptWatch watch;
    const auto inputs = [](BKstarllBench& b) {
        b.wilson->set(WCoef::CP7, 0.02);
        b.wilson->set(WCoef::CP9, 0.3);
        b.wilson->set(WCoef::CP10, -0.2);
    };
    const auto start = [](BKstarllBench& b) {
        BKstarllConfig cfg;
        cfg.n_threads = 4;
        b.decay->set_config_spe(cfg);
        b.decay->set_bins({{1.1, 6.0}});
        b.decay->load_params();
    };
    const auto moved = [](complex value) { return value * 1.25 + complex(0.01, 0.02); };
    const auto& kernel = BaseQCDfCalculator::kernel_coefficients;
    BKstarllBench used;
    inputs(used);
    start(used);
    BKstarllDecay& d = *used.decay;
    const std::map<WCoef, complex> original = d.cache.wilson_cache;
    std::size_t kernel_seen = 0;
    for (const auto& [coefficient, value] : original) {
        const bool read_by_kernels = std::find(kernel.begin(), kernel.end(), coefficient) != kernel.end();
        kernel_seen += read_by_kernels ? 1 : 0;
        const std::size_t fills = watch.grid_fills(d);
        used.wilson->set(coefficient, moved(value));
        d.load_params();
        EXPECT_EQ(watch.grid_fills(d), fills + (read_by_kernels ? 1u : 0u)) << static_cast<int>(coefficient);
        used.wilson->set(coefficient, value);
        d.load_params();
    }
    EXPECT_EQ(kernel_seen, kernel.size());

    const BKstarllCache::Grid before = d.part().T_perp_p_grid;
    const double rate = d.compute_observable(O::DBR_DQ2_B__KSTAR_MU_MU).at(0).value;
    for (const WCoef coefficient : {WCoef::C2, WCoef::C8, WCoef::CP7, WCoef::C9, WCoef::C10, WCoef::CP9, WCoef::CP10}) {
        used.wilson->set(coefficient, moved(original.at(coefficient)));
        d.load_params();
        BKstarllBench fresh;
        inputs(fresh);
        fresh.wilson->set(coefficient, moved(original.at(coefficient)));
        start(fresh);
        const BKstarllLeptonPart& u = d.part();
        const BKstarllLeptonPart& f = fresh.decay->part();
        EXPECT_EQ(u.T_perp_p_grid, f.T_perp_p_grid) << static_cast<int>(coefficient);
        EXPECT_EQ(u.T_perp_m_grid_bar, f.T_perp_m_grid_bar) << static_cast<int>(coefficient);
        EXPECT_EQ(u.T_par_m_grid, f.T_par_m_grid) << static_cast<int>(coefficient);
        for (O o : {O::DBR_DQ2_B__KSTAR_MU_MU, O::F_L_B__KSTAR_MU_MU, O::P_PRIME_5_B__KSTAR_MU_MU}) {
            EXPECT_EQ(d.compute_observable(o).at(0).value, fresh.decay->compute_observable(o).at(0).value)
                << static_cast<int>(coefficient) << " " << static_cast<int>(o);
        }
        // The four-quark coefficients and C8 move the grid itself.
        if (coefficient == WCoef::C2 || coefficient == WCoef::C8) {
            EXPECT_NE(u.T_perp_p_grid, before) << static_cast<int>(coefficient);
        }
        EXPECT_NE(d.compute_observable(O::DBR_DQ2_B__KSTAR_MU_MU).at(0).value, rate) << static_cast<int>(coefficient);
        used.wilson->set(coefficient, original.at(coefficient));
    }
}

TEST(BKstarllDecay, APowerCorrectionChangeKeepsTheGridAndAGridInputRefillsIt) {
    const KeptWatch watch;
    BKstarllBench bench;
    BKstarllDecay& d = *bench.decay;
    d.set_bins({{1.1, 6.0}});
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 1u);
    const double rate = d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true).at(0).value;
    bench.parameters->set("B_Ks", {18, 1, 1}, 0.1);
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 1u);
    const double shifted = d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true).at(0).value;
    EXPECT_NE(shifted, rate);
    bench.parameters->set("B_Ks", {18, 1, 1}, 0.0);
    d.load_params();
    EXPECT_EQ(d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true).at(0).value, rate);
    bench.parameters->set("B_Ks", {13}, 0.5);
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 2u);
    EXPECT_NE(d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true).at(0).value, rate);
    // Switching the lepton and back keeps one grid per lepton.
    d.set_lepton_gen_and_charge(BKstarllConfig::Lepton::E, BKstarllConfig::B_Charge::B_PLUS);
    d.set_lepton_gen_and_charge(BKstarllConfig::Lepton::MU, BKstarllConfig::B_Charge::B_PLUS);
    EXPECT_EQ(watch.grid_fills(d), 3u);
}

// A series of probes from one point, each a grid input moved once: the grid
// of the point they return to, found again, stays kept while more grids met
// once than the decay keeps come and go; those met once give way to each
// other. Read back, every grid is that of a fresh fill, bit for bit.
TEST(BKstarllDecay, AGridFoundAgainOutlivesGridsMetOnce) {
    const KeptWatch watch;
    const auto rate = [](BKstarllDecay& d) { return d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true).at(0).value; };
    BKstarllBench bench;
    BKstarllDecay& d = *bench.decay;
    d.set_bins({{1.1, 6.0}});
    d.load_params();
    const double centre = rate(d);
    const scalar_t lambda_B = bench.parameters->get("B_Ks", {13});
    // Found again once: the probes below start from here.
    d.load_params();
    ASSERT_EQ(watch.grid_fills(d), 1u);
    // More probes than the decay keeps grids.
    std::vector<double> moves;
    for (std::size_t k = 1; k <= BKstarllDecay::kept_grid_slots + 2; ++k) {
        moves.push_back(1.0 + 0.01 * static_cast<double>(k));
    }
    for (const double factor : moves) {
        bench.parameters->set("B_Ks", {13}, scalar_t(lambda_B.real() * factor, 0.0));
        d.load_params();
    }
    EXPECT_EQ(watch.grid_fills(d), 1u + moves.size());
    bench.parameters->set("B_Ks", {13}, lambda_B);
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 1u + moves.size());
    EXPECT_EQ(rate(d), centre);
    // The first probes' grids made room for the later ones; the last is kept.
    bench.parameters->set("B_Ks", {13}, scalar_t(lambda_B.real() * moves.front(), 0.0));
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 2u + moves.size());
    bench.parameters->set("B_Ks", {13}, scalar_t(lambda_B.real() * moves.back(), 0.0));
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 2u + moves.size());
    BKstarllBench fresh;
    fresh.parameters->set("B_Ks", {13}, scalar_t(lambda_B.real() * moves.back(), 0.0));
    fresh.decay->set_bins({{1.1, 6.0}});
    fresh.decay->load_params();
    EXPECT_EQ(d.part().T_perp_p_grid, fresh.decay->part().T_perp_p_grid);
    EXPECT_EQ(d.part().T_par_m_grid_bar, fresh.decay->part().T_par_m_grid_bar);
    EXPECT_EQ(rate(d), rate(*fresh.decay));
}

using Loaded = BKstarllLoaded;

TEST(BKstarllDecay, BinIntegralsFollowTheSlotRules) {
    Loaded l({{2.0, 4.0}, {4.0, 2.0}, {3.0, 3.0}, {15.0, 19.0}});
    const auto& J = l.decay->part().J_binned;
    const auto& Jb = l.decay->part().J_binned_bar;
    for (std::size_t k = 0; k < 15; ++k) {
        ASSERT_EQ(J[k].size(), 4u);
        // A reversed bin is the ordered one.
        EXPECT_EQ(J[k][1], J[k][0]) << k;
        EXPECT_EQ(Jb[k][1], Jb[k][0]) << k;
        EXPECT_EQ(J[k][2], 0.0) << k;
        EXPECT_EQ(Jb[k][2], 0.0) << k;
    }
    EXPECT_EQ(l.decay->dG_dq2_avg_bin(2), 0.0);
    // (slot 0 - slot 14) / 2 is the integral of J1s; the A_FB numerator
    // integrated by the same rule is 2 (slot 7) + slot 9, summed.
    double J1s = 0.0, afb = 0.0;
    const double nodes[12][2] = {{0.06405689286260563, 0.12793819534675202}, {0.1911188674736163, 0.1258374563468283},
                                 {0.3150426796961634, 0.12167047292780342}, {0.4337935076260451, 0.11550566805372561},
                                 {0.5454214713888396, 0.1074442701159656},  {0.6480936519369755, 0.09761865210411406},
                                 {0.7401241915785544, 0.08619016153195329}, {0.820001985973903, 0.07334648141108041},
                                 {0.886415527004401, 0.05929858491543674},  {0.9382745520027328, 0.04427743881741955},
                                 {0.9747285559713095, 0.028531388628933743}, {0.9951872199970213, 0.01234122979998869}};
    const auto f = l.decay->afb_numerator();
    for (const auto& [x, w] : nodes) {
        for (double q2 : {17.0 + 2.0 * x, 17.0 - 2.0 * x}) {
            J1s += 2.0 * w * l.decay->J1s(q2, false);
            afb += 2.0 * w * f(q2);
        }
    }
    EXPECT_NEAR(J1s, 0.5 * (J[0][3] - J[14][3]), 1e-9 * std::abs(J1s));
    EXPECT_NEAR(afb, 2.0 * (J[7][3] + Jb[7][3]) + J[9][3] + Jb[9][3], 1e-9 * std::abs(afb));
}

TEST(BKstarllDecay, MasslessLeptonsMakeTheBetaWeightedSlotsTheirPlainOnes) {
    BKstarllBench bench;
    // A lepton mass of exactly zero is refused as an input; at 1e-12 GeV the
    // velocity beta = sqrt(1 - 4 m^2 / q^2) rounds to exactly 1 and the
    // mass terms sit some twenty orders of magnitude below the rate.
    bench.parameters->set("MASS", {13}, 1e-12);
    bench.decay->set_bins({{1.0, 6.0}});
    bench.decay->load_params();
    const auto& J = bench.decay->part().J_binned;
    EXPECT_EQ(J[6][0], J[5][0]);
    EXPECT_EQ(J[8][0], J[7][0]);
    EXPECT_EQ(J[11][0], J[10][0]);
    EXPECT_LE(std::abs(J[9][0]), 1e-18 * std::abs(J[5][0]));
}

// Every built-in binned observable of one channel (B+ -> K*+ mu mu, all but
// the zero of A_FB).
std::vector<O> binned_observables_of_one_channel() {
    std::vector<O> out;
    const std::string suffix = "_B__K*_mu_mu";
    for (int v = 38; v <= 393; ++v) {
        const std::string name = ObservableMapper::str(static_cast<O>(v));
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            name.rfind("q0_", 0) != 0) {
            out.push_back(static_cast<O>(v));
        }
    }
    return out;
}

// A reversed bin stands for the ordered one: every observable, the P'_i
// (whose numerator would change sign under a bare reversal while
// sqrt|S1 S2| does not) and the rates included, is that of the ordered bin.
TEST(BKstarllDecay, EveryObservableOfAReversedBinIsThatOfTheOrderedBin) {
    Loaded l({{2.0, 5.0}, {5.0, 2.0}});
    BKstarllDecay& d = *l.decay;
    const std::vector<O> observables = binned_observables_of_one_channel();
    ASSERT_EQ(observables.size(), 58u);
    for (const O o : observables) {
        const std::vector<ObservableValue> values = d.compute_observable(o);
        ASSERT_EQ(values.size(), 2u) << ObservableMapper::str(o);
        EXPECT_FALSE(std::isnan(values[0].value)) << ObservableMapper::str(o);
        EXPECT_EQ(values[1].value, values[0].value) << ObservableMapper::str(o);
        // Each value carries its bin as set.
        EXPECT_EQ(values[1].bin, (std::pair<double, double>{5.0, 2.0})) << ObservableMapper::str(o);
    }
}

// A bin is integrated over its part inside [4 m_l², (m_B - m_K*)²] and its
// average taken over its listed width, the rate being zero outside: a bin
// past the end point has every observable finite, its rate times its width
// is that of the bin ending at the end point, and its ratios are that bin's;
// a bin wholly outside has rate 0 and NaN ratios. Each clipped bin is said
// once, and a load finding them as they were says nothing.
TEST(BKstarllDecay, BinsAreIntegratedInsideTheKinematicRangeAndAveragedOverTheirListedWidths) {
    BKstarllBench bench;
    const double m_B = bench.parameters->get("FMASS", {521}).real();
    const double m_V = bench.parameters->get("FMASS", {323}).real();
    const double m_mu = bench.parameters->get("MASS", {13}).real();
    const double end = (m_B - m_V) * (m_B - m_V);
    const double threshold = 4.0 * m_mu * m_mu;
    BKstarllDecay& d = *bench.decay;
    // 0 past the end point, 1 up to it, 2 wholly above it, 3 from below the
    // threshold, 4 from the threshold.
    d.set_bins({{15.0, end + 1.0}, {15.0, end}, {end + 0.5, end + 2.0}, {0.0, 2.0}, {threshold, 2.0}});
    observable_test::LogCapture log;
    log.run([&] { d.load_params(); });
    const std::vector<std::string> warnings = log.at("WARN");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].rfind("BKstarll bin [ 15 , ", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1].rfind("Skipping BKstarll bin [ ", 0), 0u) << warnings[1];
    EXPECT_NE(warnings[1].find("]: it lies outside the kinematic range [ "), std::string::npos) << warnings[1];
    EXPECT_EQ(warnings[2].rfind("BKstarll bin [ 0 , 2 ] reaches beyond the kinematic range [ ", 0), 0u) << warnings[2];
    observable_test::LogCapture computed;
    std::map<O, std::vector<ObservableValue>> values;
    computed.run([&] {
        for (const O o : binned_observables_of_one_channel()) values[o] = d.compute_observable(o);
        d.load_params();
    });
    EXPECT_TRUE(computed.at("WARN").empty());
    for (const auto& [o, v] : values) {
        const std::string name = ObservableMapper::str(o);
        ASSERT_EQ(v.size(), 5u) << name;
        const bool rate = name.rfind("dGamma_dq2", 0) == 0 || name.rfind("dBR_dq2", 0) == 0;
        if (rate) {
            EXPECT_GT(v[0].value, 0.0) << name;
            EXPECT_NEAR(v[0].value * (end + 1.0 - 15.0), v[1].value * (end - 15.0), 1e-13 * v[1].value) << name;
            EXPECT_NEAR(v[3].value * 2.0, v[4].value * (2.0 - threshold), 1e-13 * v[4].value) << name;
            EXPECT_EQ(v[2].value, 0.0) << name;
        } else {
            EXPECT_FALSE(std::isnan(v[0].value)) << name;
            EXPECT_EQ(v[0].value, v[1].value) << name;
            EXPECT_EQ(v[3].value, v[4].value) << name;
            EXPECT_TRUE(std::isnan(v[2].value)) << name;
        }
    }
}

// A quadrature of A_T_1 or A_T_5 that fails (here high-q² corrections of
// 1e300 to the left-handed A_perp and A_par make the integrands overflow
// above the blend window) gives its bin NaN with one warning; the other bins
// are computed, and a second evaluation says nothing again.
TEST(BKstarllDecay, AFailingQuadratureOfOneBinLeavesTheOthers) {
    BKstarllBench bench;
    bench.parameters->set("B_Ks", {18, 3, 1}, 1e300);
    bench.parameters->set("B_Ks", {18, 3, 3}, 1e300);
    BKstarllDecay& d = *bench.decay;
    d.set_bins({{1.0, 6.0}, {15.0, 19.0}});
    d.load_params();
    observable_test::LogCapture log;
    std::vector<std::vector<ObservableValue>> values;
    log.run([&] {
        for (int evaluation = 0; evaluation < 2; ++evaluation) {
            values.push_back(d.A_T_1_binned(O::A_T_1_B__KSTAR_MU_MU));
            values.push_back(d.A_T_5_binned(O::A_T_5_B__KSTAR_MU_MU));
        }
    });
    for (const std::vector<ObservableValue>& v : values) {
        ASSERT_EQ(v.size(), 2u);
        EXPECT_TRUE(std::isfinite(v[0].value));
        EXPECT_TRUE(std::isnan(v[1].value));
    }
    const std::vector<std::string> warnings = log.at("WARN");
    ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
    for (const std::string& w : warnings) {
        EXPECT_EQ(w.rfind("BKstarll integration failed for bin [ 15 , 19 ] over [ 15 , 19 ]: integrate: ", 0), 0u) << w;
    }
}

// Taus in a bin below their threshold 4 m_tau²: rate 0, every ratio NaN,
// one warning naming the bin, and nothing else said at the evaluations.
TEST(BKstarllDecay, ATauBinBelowItsThresholdHasNoRateAndOneWarning) {
    BKstarllBench bench;
    BKstarllDecay& d = *bench.decay;
    d.set_bins({{1.0, 6.0}, {15.0, 19.0}});
    BKstarllConfig cfg;
    cfg.gen = BKstarllConfig::Lepton::TAU;
    d.set_config_spe(cfg);
    observable_test::LogCapture log;
    std::vector<std::vector<ObservableValue>> values;
    log.run([&] {
        d.load_params();
        for (const O o : {O::DBR_DQ2_B__KSTAR_TAU_TAU, O::F_L_B__KSTAR_TAU_TAU, O::A_T_2_B__KSTAR_TAU_TAU,
                          O::A_T_RE_B__KSTAR_TAU_TAU, O::P_PRIME_5_B__KSTAR_TAU_TAU, O::A_T_1_B__KSTAR_TAU_TAU,
                          O::A_FB_B__KSTAR_TAU_TAU}) {
            values.push_back(d.compute_observable(o));
        }
        d.load_params();
    });
    const std::vector<std::string> warnings = log.at("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Skipping BKstarll bin [ 1 , 6 ]: it lies outside the kinematic range [ ", 0), 0u)
        << warnings[0];
    EXPECT_EQ(values[0][0].value, 0.0);
    EXPECT_GT(values[0][1].value, 0.0);
    for (std::size_t k = 1; k < values.size(); ++k) {
        EXPECT_TRUE(std::isnan(values[k][0].value)) << k;
        EXPECT_FALSE(std::isnan(values[k][1].value)) << k;
    }
}

TEST(BKstarllDecay, RefusalsAndWarningsCarryTheirTexts) {
    Loaded l({{4.0, 4.0}, {2.0, 3.0}});
    BKstarllDecay& d = *l.decay;
    struct Refusal {
        std::function<void()> call;
        std::string line;
    };
    const std::vector<Refusal> refusals{
        {[&] { d.S_i_binned(11, false, O::S_3_B__KSTAR_MU_MU); },
         "[ERROR] [Value Error] S_i(B > K*ll) is not defined for i = 11"},
        {[&] { d.Pp_i_binned(7, false, O::P_PRIME_5_B__KSTAR_MU_MU); },
         "[ERROR] [Value Error] P'_i(B > K*ll) is not defined for i = 7"},
        {[&] { d.P_i_CPV_binned(0, O::P_1_CPV_B__KSTAR_MU_MU); },
         "[ERROR] [Value Error] P_i_CPV(B > K*ll) is not defined for i = 0"},
        {[&] { d.compute_observable(O::A_FB_B__Xs_tau_tau); },
         "[ERROR] [IndexError] Observable A_FB_B__Xs_tau_tau doesn't belong to the decay B__K*_l_l"},
        {[&] { d.compute_observable(static_cast<O>(394)); },
         "[ERROR] [IndexError] Observable dGamma_dq2_Bs__phi_e_e doesn't belong to the decay B__K*_l_l"},
    };
    for (const Refusal& r : refusals) {
        observable_test::LogCapture log;
        EXPECT_THROW(log.run(r.call), std::exception) << r.line;
        EXPECT_TRUE(log.has(r.line)) << r.line;
    }
    observable_test::LogCapture log;
    std::vector<ObservableValue> fl, br;
    log.run([&] {
        fl = d.F_L_binned(O::F_L_B__KSTAR_MU_MU);
        br = d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true);
    });
    EXPECT_TRUE(std::isnan(fl.at(0).value));
    EXPECT_TRUE(std::isnan(br.at(0).value));
    EXPECT_FALSE(std::isnan(br.at(1).value));
    // The bin without width is said once; its ratios are NaN without a
    // word each.
    log.run([&] { br = d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true); });
    EXPECT_EQ(log.at("WARN"), std::vector<std::string>{"BKstarll dBR/dq2: invalid bin width 4 4"});
    // A ratio that has no value in a bin with width still says so.
    d.part().J_binned[14][1] = std::numeric_limits<double>::infinity();
    observable_test::LogCapture singular;
    singular.run([&] { fl = d.F_L_binned(O::F_L_B__KSTAR_MU_MU); });
    EXPECT_TRUE(std::isnan(fl.at(1).value));
    ASSERT_EQ(singular.at("WARN").size(), 1u);
    EXPECT_EQ(singular.at("WARN")[0].rfind("BKstarll F_L non-finite/singular ratio: num = inf den = ", 0), 0u);
}

TEST(BKstarllDecay, TheZeroOfAFBNeedsNoBinsWhileBinnedObservablesDo) {
    BKstarllBench bench;
    BKstarllDecay& d = *bench.decay;
    EXPECT_NO_THROW(d.load_params());
    const std::vector<ObservableValue> q0 = d.compute_observable(O::Q0_A_FB_B__KSTAR_MU_MU);
    ASSERT_EQ(q0.size(), 1u);
    EXPECT_FALSE(q0[0].bin.has_value());
    EXPECT_GT(q0[0].value, 2.0);
    EXPECT_LT(q0[0].value, 6.0);
    EXPECT_FALSE(d.is_observable_binned(O::Q0_A_FB_B__KSTAR_MU_MU));
    EXPECT_TRUE(d.is_observable_binned(O::A_FB_B__KSTAR_MU_MU));
    EXPECT_TRUE(d.is_observable_binned(O::BR_B_XS_GAMMA));
    EXPECT_THROW(d.compute_observable(O::F_L_B__KSTAR_MU_MU), std::bad_optional_access);
    // A_FB changes sign across its zero.
    const double z = q0[0].value;
    d.set_bins({{z - 0.5, z}, {z, z + 0.5}});
    d.load_params();
    const auto afb = d.compute_observable(O::A_FB_B__KSTAR_MU_MU);
    EXPECT_LT(afb.at(0).value * afb.at(1).value, 0.0);
    // Above the tau threshold the asymmetry keeps one sign: no zero, a warning.
    observable_test::LogCapture log;
    std::vector<ObservableValue> none;
    log.run([&] { none = d.compute_observable(O::Q0_A_FB_B__KSTAR_TAU_TAU); });
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(std::isnan(none[0].value));
    EXPECT_TRUE(log.has("[WARN] Forwards-Backwards asymmetry in B > K*ll doesn't cross 0."));
}

TEST(BKstarllDecay, DispatchSelectsLeptonChargeAndFunctionOfEveryObservable) {
    Loaded l({{1.1, 6.0}});
    BKstarllDecay& d = *l.decay;
    // The kind's identifier prefix of every one of the 354 channel observables.
    const char* prefixes[] = {"dGamma_dq2", "dBR_dq2", "A_FB", "A_FB_CPV", "q0_A_FB", "A_CP", "F_L", "F_T", "A_T_1",
                              "A_T_2", "A_T_3", "A_T_4", "A_T_5", "A_T_RE", "A_T_RE_CPV", "A_IM", "alpha_K", "H_T_1",
                              "H_T_2", "H_T_3", "P_1", "P_2", "P_3", "P_4", "P_5", "P_6", "P_8", "P'_4", "P'_5",
                              "P'_6", "P'_8", "S_1c", "S_2c", "S_2s", "S_3", "S_4", "S_5", "S_6c", "S_7", "S_8",
                              "S_9", "A_1c", "A_FL", "A_2s", "A_3", "A_4", "A_5", "A_6s", "A_6c", "A_7", "A_8", "A_9",
                              "P_1_CPV", "P_2_CPV", "P_3_CPV", "P'_4_CPV", "P'_5_CPV", "P'_6_CPV", "P'_8_CPV"};
    const char* endings[] = {"_B__K*_e_e", "_B__K*_mu_mu", "_B__K*_tau_tau",
                             "_B0__K*0_e_e", "_B0__K*0_mu_mu", "_B0__K*0_tau_tau"};
    for (int value = 38; value < 392; ++value) {
        const int offset = value - 38;
        const std::string expected = std::string(prefixes[offset % 59]) + endings[offset / 59];
        const std::string actual = observable_mapping().at(static_cast<O>(value));
        std::string lower_expected = expected, lower_actual = actual;
        for (auto* s : {&lower_expected, &lower_actual})
            for (char& ch : *s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lower_actual, lower_expected) << value;
    }
    // P_1 is A_T_2 under its own name; the channel selects lepton and charge.
    const auto p1 = d.compute_observable(O::P_1_B__KSTAR_MU_MU);
    const auto at2 = d.compute_observable(O::A_T_2_B__KSTAR_MU_MU);
    EXPECT_EQ(p1.at(0).value, at2.at(0).value);
    EXPECT_EQ(p1.at(0).id, ObservableMapper::to_id(O::P_1_B__KSTAR_MU_MU));
    d.compute_observable(O::F_L_B0__KSTAR0_E_E);
    EXPECT_EQ(d.config.gen, BKstarllConfig::Lepton::E);
    EXPECT_EQ(d.config.charge, BKstarllConfig::B_Charge::B_0);
    // The ratio selects its own leptons and leaves electrons configured.
    d.compute_observable(O::R_1_B__KSTAR_L_L);
    EXPECT_EQ(d.config.gen, BKstarllConfig::Lepton::E);
    EXPECT_EQ(d.config.charge, BKstarllConfig::B_Charge::B_PLUS);
}

// Whatever values the catalogue gives them, the observables reach the
// computation their identifiers name, for the lepton and charge their
// identifiers end in (the kinds transcribed from the table of computing
// functions; P_1, P_4 and P_5 are A_T_2, H_T_1 and H_T_2 under their own
// names).
TEST(BKstarllDecay, EveryObservableReachesTheComputationItsNameSays) {
    BKstarllLoaded l({{1.1, 6.0}, {15.0, 19.0}});
    using D = BKstarllDecay;
    using L = BKstarllConfig::Lepton;
    using C = BKstarllConfig::B_Charge;
    const auto S = [](std::size_t i, bool cpv) { return [=](D& d, O o) { return d.S_i_binned(i, cpv, o); }; };
    const auto Pp = [](std::size_t i, bool cpv) { return [=](D& d, O o) { return d.Pp_i_binned(i, cpv, o); }; };
    const auto P_cpv = [](std::size_t i) { return [=](D& d, O o) { return d.P_i_CPV_binned(i, o); }; };
    const std::map<std::string, observable_test::NamedComputation<D>> kinds{
        {"dgamma_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, false); }},
        {"dbr_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, true); }},
        {"a_fb", [](D& d, O o) { return d.A_FB_binned(o, false); }},
        {"a_fb_cpv", [](D& d, O o) { return d.A_FB_binned(o, true); }},
        {"q0_a_fb", [](D& d, O o) { return std::vector<ObservableValue>{d.q0(o)}; }},
        {"a_cp", [](D& d, O o) { return d.A_CP_binned(o); }},
        {"f_l", [](D& d, O o) { return d.F_L_binned(o); }},
        {"f_t", [](D& d, O o) { return d.F_T_binned(o); }},
        {"a_t_1", [](D& d, O o) { return d.A_T_1_binned(o); }},
        {"a_t_2", [](D& d, O o) { return d.A_T_2_binned(o); }},
        {"p_1", [](D& d, O o) { return d.A_T_2_binned(o); }},
        {"a_t_3", [](D& d, O o) { return d.A_T_3_binned(o); }},
        {"a_t_4", [](D& d, O o) { return d.A_T_4_binned(o); }},
        {"a_t_5", [](D& d, O o) { return d.A_T_5_binned(o); }},
        {"a_t_re", [](D& d, O o) { return d.A_T_Re_binned(o); }},
        {"a_t_re_cpv", [](D& d, O o) { return d.A_T_Re_CPV_binned(o); }},
        {"a_im", [](D& d, O o) { return d.A_Im_binned(o); }},
        {"alpha_k", [](D& d, O o) { return d.alpha_K_binned(o); }},
        {"h_t_1", [](D& d, O o) { return d.H_T_1_binned(o); }},
        {"p_4", [](D& d, O o) { return d.H_T_1_binned(o); }},
        {"h_t_2", [](D& d, O o) { return d.H_T_2_binned(o); }},
        {"p_5", [](D& d, O o) { return d.H_T_2_binned(o); }},
        {"h_t_3", [](D& d, O o) { return d.H_T_3_binned(o); }},
        {"p_2", [](D& d, O o) { return d.P_2_binned(o); }},
        {"p_3", [](D& d, O o) { return d.P_3_binned(o); }},
        {"p_6", [](D& d, O o) { return d.P_6_binned(o); }},
        {"p_8", [](D& d, O o) { return d.P_8_binned(o); }},
        {"p'_4", Pp(4, false)}, {"p'_5", Pp(5, false)}, {"p'_6", Pp(6, false)}, {"p'_8", Pp(8, false)},
        {"p'_4_cpv", Pp(4, true)}, {"p'_5_cpv", Pp(5, true)}, {"p'_6_cpv", Pp(6, true)}, {"p'_8_cpv", Pp(8, true)},
        {"s_1c", S(0, false)}, {"s_2s", S(1, false)}, {"s_2c", S(2, false)}, {"s_3", S(3, false)},
        {"s_4", S(4, false)}, {"s_5", S(5, false)}, {"s_7", S(7, false)}, {"s_8", S(8, false)},
        {"s_9", S(9, false)}, {"s_6c", S(10, false)},
        {"a_1c", S(0, true)}, {"a_2s", S(1, true)}, {"a_fl", S(2, true)}, {"a_3", S(3, true)},
        {"a_4", S(4, true)}, {"a_5", S(5, true)}, {"a_6s", S(6, true)}, {"a_7", S(7, true)},
        {"a_8", S(8, true)}, {"a_9", S(9, true)}, {"a_6c", S(10, true)},
        {"p_1_cpv", P_cpv(1)}, {"p_2_cpv", P_cpv(2)}, {"p_3_cpv", P_cpv(3)},
    };
    const auto process = [](L gen, C charge) {
        return [=](const D& d) {
            EXPECT_EQ(d.config.gen, gen);
            EXPECT_EQ(d.config.charge, charge);
        };
    };
    observable_test::expect_dispatch_by_names<D>(
        *l.decay, Decays::B__Kstar_l_l, kinds,
        {{"_b__k*_e_e", process(L::E, C::B_PLUS)},
         {"_b__k*_mu_mu", process(L::MU, C::B_PLUS)},
         {"_b__k*_tau_tau", process(L::TAU, C::B_PLUS)},
         {"_b0__k*0_e_e", process(L::E, C::B_0)},
         {"_b0__k*0_mu_mu", process(L::MU, C::B_0)},
         {"_b0__k*0_tau_tau", process(L::TAU, C::B_0)}},
        {{"r-1_b__k*_l_l", [](D& d, O o) { return d.Rm1_BKstar(o, C::B_PLUS); }},
         {"r-1_b0__k*0_l_l", [](D& d, O o) { return d.Rm1_BKstar(o, C::B_0); }}});
}

TEST(BKstarllDecay, EqualElectronAndMuonMassesGiveNoRatioAndRealInputsNoCpAsymmetry) {
    BKstarllBench bench;
    bench.parameters->set("MASS", {11}, bench.parameters->get("MASS", {13}));
    for (const LhaID& id : {LhaID{0, 2}, LhaID{2, 0}, LhaID{2, 1}}) {
        bench.parameters->set("VCKM", id, bench.parameters->get("VCKM", id).real());
    }
    BKstarllDecay& d = *bench.decay;
    d.set_bins({{1.1, 6.0}, {15.0, 19.0}});
    d.load_params();
    for (const ObservableValue& v : d.compute_observable(O::R_1_B0__KSTAR0_L_L)) EXPECT_EQ(v.value, 0.0);
    for (O o : {O::A_CP_B__KSTAR_MU_MU, O::A_3_B__KSTAR_MU_MU, O::A_FL_B__KSTAR_MU_MU, O::A_6S_B__KSTAR_MU_MU,
                O::P_2_CPV_B__KSTAR_MU_MU, O::P_PRIME_5_CPV_B__KSTAR_MU_MU, O::A_T_RE_CPV_B__KSTAR_MU_MU}) {
        for (const ObservableValue& v : d.compute_observable(o)) EXPECT_EQ(v.value, 0.0) << static_cast<int>(o);
    }
}

// A decay that keeps its loads keeps the part of each lepton and charge it
// switched to since its last load: the mu/e ratio asked again switches to no
// lepton and computes nothing, and a switch back takes the kept part. What a
// switch reads moves with the stamp of the databases (their writes count a
// change each; the test doubles' writes are followed by one), the load, the
// configuration and the bins: after each, the ratio, the rates of both
// leptons and both charges are bit for bit those of a decay that keeps
// nothing, at once and when asked once more.
TEST(BKstarllDecay, KeptLeptonPartsFollowEveryInputASwitchReads) {
    const KeptWatch watch;
    using Bins = DecayParent::Bins;
    const O kAsked[] = {O::R_1_B0__KSTAR0_L_L, O::DBR_DQ2_B0__KSTAR0_MU_MU, O::R_1_B0__KSTAR0_L_L,
                        O::DBR_DQ2_B0__KSTAR0_E_E, O::R_1_B__KSTAR_L_L, O::F_L_B__KSTAR_MU_MU,
                        O::R_1_B0__KSTAR0_L_L, O::A_FB_B0__KSTAR0_MU_MU, O::A_2S_B0__KSTAR0_E_E,
                        O::A_1C_B__KSTAR_MU_MU, O::R_1_B0__KSTAR0_L_L};
    const auto values = [&](BKstarllDecay& d) {
        std::vector<double> out;
        for (const O o : kAsked) {
            for (const ObservableValue& v : d.compute_observable(o)) out.push_back(v.value);
        }
        return out;
    };
    struct Step {
        const char* name;
        // Applied to both decays; `kept` says which one.
        std::function<void(BKstarllBench&, bool kept)> apply;
    };
    const auto moved = [](const char* block, LhaID id, double factor) {
        return [block, id, factor](BKstarllBench& b, bool) {
            b.parameters->set(block, id, b.parameters->get(block, id).real() * factor);
            DatabaseChanges::note_value();
        };
    };
    const Bins first_bins{{1.1, 6.0}, {15.0, 19.0}};
    const std::vector<Step> steps{
        {"the muon mass", moved("MASS", {13}, 1.01)},
        {"the electron mass", moved("MASS", {11}, 1.5)},
        {"the B0 mass", moved("FMASS", {511}, 1.001)},
        {"the B0 lifetime", moved("FLIFE", {511}, 1.01)},
        {"the K*0 mass", moved("FMASS", {313}, 1.001)},
        {"a0 of V", moved("B_Ks", {1, 4, 0}, 1.01)},
        {"lambda_B", moved("B_Ks", {13}, 1.05)},
        {"the charm mass through a load",
         [](BKstarllBench& b, bool) {
             b.parameters->set("MASS", {4}, 1.30);
             DatabaseChanges::note_value();
             b.decay->load_params();
         }},
        {"C9 through a load",
         [](BKstarllBench& b, bool) {
             b.wilson->set(WCoef::C9, 3.6);
             DatabaseChanges::note_value();
             b.decay->load_params();
         }},
        {"new bins", [](BKstarllBench& b, bool) { b.decay->set_bins({{2.0, 4.3}, {1.1, 6.0}}); }},
        {"a bin added", [](BKstarllBench& b, bool) { b.decay->add_bin({0.1, 0.98}); }},
        {"the same bins, one end moved by one ulp",
         [](BKstarllBench& b, bool) { b.decay->set_bins({{2.0, std::nextafter(4.3, 5.0)}, {1.1, 6.0}, {0.1, 0.98}}); }},
        {"the power corrections",
         [](BKstarllBench& b, bool) {
             BKstarllConfig cfg;
             cfg.power_corr_impl = BKstarllConfig::Power_Corrections_Impl::KMPW;
             b.decay->set_config_spe(cfg);
         }},
    };
    BKstarllBench kept, plain;
    kept.decay->keep_loads(true);
    for (BKstarllBench* b : {&kept, &plain}) {
        for (int j = 0; j < 3; ++j) {
            b->parameters->set("B_Ks", {20, j}, 0.1 * (j + 1));
            b->parameters->set("B_Ks", {21, 1, j}, 0.05 * (j + 1));
            b->parameters->set("B_Ks", {21, 2, j}, -0.02 * (j + 1));
        }
        b->decay->set_bins(first_bins);
        b->decay->load_params();
    }
    BKstarllDecay& d = *kept.decay;
    const std::vector<double> before = values(d);
    ASSERT_EQ(before, values(*plain.decay));
    // Nothing moved: no switch computes anything.
    const std::size_t fills = watch.grid_fills(d), texts = d.angular_texts_kept(), bins = d.bin_integrals_kept();
    const std::size_t taken = watch.count(&d, kept_names::lepton_part_taken);
    EXPECT_EQ(values(d), before);
    EXPECT_EQ(watch.grid_fills(d), fills);
    EXPECT_EQ(d.angular_texts_kept(), texts);
    EXPECT_EQ(d.bin_integrals_kept(), bins);
    EXPECT_GT(watch.count(&d, kept_names::lepton_part_taken), taken);
    std::vector<double> last = before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(kept, true);
        step.apply(plain, false);
        const std::vector<double> now = values(d);
        EXPECT_EQ(now, values(*plain.decay));
        EXPECT_NE(now, last);
        // Asked again (the lepton configured first, when an input moved
        // without a load, is seen only after its next switch).
        last = values(d);
        EXPECT_EQ(last, values(*plain.decay));
    }
    // A decay that does not keep its loads keeps no part either.
    const std::size_t plain_taken = watch.count(plain.decay.get(), kept_names::lepton_part_taken);
    values(*plain.decay);
    EXPECT_EQ(watch.count(plain.decay.get(), kept_names::lepton_part_taken), plain_taken);
}

// The form factors enter the grid only as factors of its kept parts: a new
// form-factor coefficient (a Monte Carlo or sensitivity step) combines the
// kept parts anew instead of filling the grid, serial and threaded, and gives
// bit for bit the grid and the values of a new decay that meets it first; an
// input of the parts (lambda_B) fills the grid again.
TEST(BKstarllDecay, AFormFactorChangeCombinesTheKeptPartsAnew) {
    const KeptWatch watch;
    const auto rate = [](BKstarllDecay& d) { return d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true).at(0).value; };
    struct Change {
        LhaID id;
        bool fills;
    };
    const Change changes[] = {{{1, 1, 0}, false}, {{1, 2, 1}, false}, {{1, 3, 0}, false}, {{1, 4, 2}, false},
                              {{1, 5, 0}, false}, {{1, 6, 1}, false}, {{1, 7, 0}, false}, {{13}, true}};
    for (const std::uint64_t threads : {1u, 4u}) {
        const auto start = [threads](BKstarllBench& b) {
            BKstarllConfig cfg;
            cfg.n_threads = threads;
            b.decay->set_config_spe(cfg);
            b.decay->set_bins({{1.1, 6.0}});
            b.decay->load_params();
        };
        BKstarllBench kept;
        start(kept);
        BKstarllDecay& d = *kept.decay;
        const double first = rate(d);
        for (const Change& change : changes) {
            SCOPED_TRACE(change.id.to_string() + " on " + std::to_string(threads) + " thread(s)");
            const scalar_t saved = kept.parameters->get("B_Ks", change.id);
            const scalar_t moved(saved.real() * 1.05 + 0.001, 0.0);
            const std::size_t fills = watch.grid_fills(d);
            kept.parameters->set("B_Ks", change.id, moved);
            d.load_params();
            EXPECT_EQ(watch.grid_fills(d), fills + (change.fills ? 1u : 0u));
            BKstarllBench fresh;
            fresh.parameters->set("B_Ks", change.id, moved);
            start(fresh);
            const BKstarllLeptonPart& u = d.part();
            const BKstarllLeptonPart& f = fresh.decay->part();
            EXPECT_EQ(u.T_perp_p_grid, f.T_perp_p_grid);
            EXPECT_EQ(u.T_perp_m_grid_bar, f.T_perp_m_grid_bar);
            EXPECT_EQ(u.T_par_m_grid, f.T_par_m_grid);
            EXPECT_EQ(rate(d), rate(*fresh.decay));
            EXPECT_NE(rate(d), first);
            kept.parameters->set("B_Ks", change.id, saved);
            d.load_params();
            EXPECT_EQ(rate(d), first);
        }
    }
}

// The values an amplitude node shares (C7_eff, C9_eff, Y, form factors) are
// computed again after a load: a decay reloaded with new inputs gives, bit
// for bit, what a new decay gives on those inputs, at the same nodes.
TEST(BKstarllDecay, SharedNodeValuesFollowEveryLoad) {
    const auto change = [](BKstarllBench& b) {
        b.wilson->set(WCoef::C9, 3.1);
        b.wilson->set(WCoef::C1, -0.25);
        b.parameters->set("MASS", {4}, 1.30);
        b.parameters->set("B_Ks", {1, 4, 0}, 0.39);
    };
    BKstarllBench reloaded;
    reloaded.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
    reloaded.decay->load_params();
    const auto before = reloaded.decay->compute_observable(O::F_L_B__KSTAR_MU_MU);
    change(reloaded);
    reloaded.decay->load_params();
    BKstarllBench fresh;
    change(fresh);
    fresh.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
    fresh.decay->load_params();
    for (O o : {O::F_L_B__KSTAR_MU_MU, O::DBR_DQ2_B__KSTAR_MU_MU, O::A_FB_B__KSTAR_MU_MU}) {
        const auto a = reloaded.decay->compute_observable(o);
        const auto b = fresh.decay->compute_observable(o);
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(a.at(i).value, b.at(i).value) << static_cast<int>(o) << " " << i;
    }
    EXPECT_NE(before.at(0).value, reloaded.decay->compute_observable(O::F_L_B__KSTAR_MU_MU).at(0).value);
}

// The amplitudes the adaptive integrals of A_T_1 and A_T_5 meet are shared
// among those observables until an input can change: after a load with a new
// coefficient, a new configuration, a new lepton or a new bin list, both
// are bit for bit those of a new decay that computes them first.
TEST(BKstarllDecay, SharedIntegralNodesFollowEveryLoadConfigurationAndLepton) {
    struct Step {
        const char* name;
        std::function<void(BKstarllBench&)> apply;
    };
    const auto soft = [](BKstarllBench& b) {
        BKstarllConfig cfg;
        cfg.ff_type = B_FF_Type::SOFT;
        b.decay->set_config_spe(cfg);
    };
    const std::vector<Step> steps{
        {"C9 through a load", [](BKstarllBench& b) { b.wilson->set(WCoef::C9, 3.3); b.decay->load_params(); }},
        {"soft form factors", soft},
        {"new bins", [](BKstarllBench& b) { b.decay->set_bins({{2.0, 4.0}, {1.1, 6.0}}); }},
    };
    const std::vector<O> kinds{O::A_T_1_B__KSTAR_MU_MU, O::A_T_5_B__KSTAR_MU_MU};
    const auto values = [&](BKstarllDecay& d, const std::vector<O>& order) {
        std::vector<double> v;
        for (O o : order)
            for (const ObservableValue& x : d.compute_observable(o)) v.push_back(x.value);
        return v;
    };
    for (std::size_t last = 0; last < steps.size(); ++last) {
        BKstarllBench used;
        used.decay->set_bins({{1.1, 6.0}});
        used.decay->load_params();
        const std::vector<double> before = values(*used.decay, kinds);
        BKstarllBench fresh;
        fresh.decay->set_bins({{1.1, 6.0}});
        for (std::size_t k = 0; k <= last; ++k) {
            steps[k].apply(used);
            steps[k].apply(fresh);
        }
        // A new configuration reaches the tables at the next load, which the
        // new decay makes first.
        fresh.decay->load_params();
        if (last >= 1) used.decay->load_params();
        // A_T_5 first on the decay that computed A_T_1 last.
        const std::vector<double> after = values(*used.decay, {kinds[1], kinds[0]});
        const std::vector<double> expected = values(*fresh.decay, {kinds[1], kinds[0]});
        EXPECT_EQ(after, expected) << steps[last].name;
        EXPECT_NE(after, (std::vector<double>{before[1], before[0]})) << steps[last].name;
    }
    // Another lepton of the same decay and back: the muon's values again.
    BKstarllBench b;
    b.decay->set_bins({{1.1, 6.0}});
    b.decay->load_params();
    const std::vector<double> muon = values(*b.decay, kinds);
    const std::vector<double> electron = values(*b.decay, {O::A_T_1_B__KSTAR_E_E, O::A_T_5_B__KSTAR_E_E});
    EXPECT_NE(electron, muon);
    EXPECT_EQ(values(*b.decay, kinds), muon);
}

// The integrals of A_T_1 and A_T_5 and the amplitudes they meet outlive a
// bin integration: each number they read, changed in place (without a load)
// or through a load, reaches the next values bit for bit as a decay that
// meets the changed inputs first computes them.
TEST(BKstarllDecay, KeptIntegralsFollowEveryInputTheyRead) {
    struct Change {
        const char* name;
        std::function<void(BKstarllBench&)> apply;
    };
    const auto prepare = [](BKstarllBench& b) {
        // Power corrections of some size, so that their phases matter.
        for (int i = 1; i <= 6; ++i) b.parameters->set("B_Ks", {18, 1, i}, 0.1);
        for (int i = 1; i <= 8; ++i) b.parameters->set("B_Ks", {18, 3, i}, 0.1);
        b.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
        b.decay->load_params();
    };
    const auto reload = [](BKstarllBench& b) { b.decay->load_params(); };
    const std::vector<Change> changes{
        {"m_l", [](BKstarllBench& b) { b.decay->part().m_l *= 1.5; }},
        {"m_B", [](BKstarllBench& b) { b.decay->part().m_B += 0.01; }},
        {"m_V", [](BKstarllBench& b) { b.decay->part().m_V += 0.01; }},
        {"m_b", [](BKstarllBench& b) { b.decay->cache.m_b += 0.05; }},
        {"prefactor of N", [](BKstarllBench& b) { b.decay->part().N_prefactor *= complex(1.01, 0.02); }},
        {"low-q2 correction", [](BKstarllBench& b) { b.decay->cache.pc_low_a.fill(0.2); }},
        {"its phase", [](BKstarllBench& b) { b.decay->cache.pc_low_a_phase.fill(0.3); }},
        {"high-q2 correction", [](BKstarllBench& b) { b.decay->cache.pc_high.fill(0.2); }},
        {"lower edge of the window", [](BKstarllBench& b) { b.decay->cache.q2_low_max = 4.0; }},
        {"the grid",
         [](BKstarllBench& b) {
             for (complex& T : b.decay->part().T_perp_p_grid) T *= 1.1;
             for (complex& T : b.decay->part().T_perp_p_grid_bar) T *= 1.1;
         }},
        {"C9 in place",
         [](BKstarllBench& b) {
             b.decay->cache.wilson_cache[WCoef::C9] = 3.9;
             b.decay->cache.wilson_table = WilsonTable(b.decay->cache.wilson_cache);
         }},
        {"C10 through a load", [&](BKstarllBench& b) { b.wilson->set(WCoef::C10, -3.9); reload(b); }},
        {"a0 of V through a load",
         [&](BKstarllBench& b) {
             for (int k = 1; k <= 6; ++k) b.parameters->set("B_Ks", {k, 4, 0}, 0.39);
             reload(b);
         }},
        {"lambda_B (the grid) through a load", [&](BKstarllBench& b) { b.parameters->set("B_Ks", {13}, 0.4); reload(b); }},
        {"the charge", [](BKstarllBench& b) { b.decay->set_lepton_gen_and_charge(BKstarllConfig::Lepton::MU, BKstarllConfig::B_Charge::B_0); }},
    };
    const std::vector<O> kinds{O::A_T_1_B__KSTAR_MU_MU, O::A_T_5_B__KSTAR_MU_MU};
    // Straight from the decay: the charge set by a change stays.
    const auto values = [&](BKstarllBench& b) {
        std::vector<double> v;
        for (const bool numerator : {true, false}) {
            const auto got = numerator ? b.decay->A_T_1_binned(kinds[0]) : b.decay->A_T_5_binned(kinds[1]);
            for (const ObservableValue& x : got) v.push_back(x.value);
        }
        return v;
    };
    for (const Change& change : changes) {
        BKstarllBench used;
        prepare(used);
        const std::vector<double> before = values(used);
        change.apply(used);
        // What a benchmark pass does before its observables.
        used.decay->compute_binned_J_i();
        BKstarllBench fresh;
        prepare(fresh);
        change.apply(fresh);
        // The bin integrals A_T_1 divides by, of the changed inputs too.
        fresh.decay->compute_binned_J_i();
        const std::vector<double> after = values(used);
        ASSERT_EQ(after.size(), 4u) << change.name;
        EXPECT_EQ(after, values(fresh)) << change.name;
        EXPECT_NE(after, before) << change.name;
    }
}

// With nothing changed, a bin integration and a second pass evaluate no
// integral again and give the same values; a new bin evaluates its own three
// (A_T_1, the numerator and the denominator of A_T_5) alone.
TEST(BKstarllDecay, KeptIntegralsServeTheNextPassAndNewBinsAlone) {
    BKstarllBench b;
    b.decay->set_bins({{1.1, 6.0}});
    b.decay->load_params();
    const auto values = [&] {
        std::vector<double> v;
        for (O o : {O::A_T_1_B__KSTAR_MU_MU, O::A_T_5_B__KSTAR_MU_MU})
            for (const ObservableValue& x : b.decay->compute_observable(o)) v.push_back(x.value);
        return v;
    };
    const std::vector<double> first = values();
    const std::size_t evaluated = b.decay->integrals_evaluated();
    EXPECT_EQ(evaluated, 3u);
    b.decay->compute_binned_J_i();
    EXPECT_EQ(values(), first);
    EXPECT_EQ(b.decay->integrals_evaluated(), evaluated);
    b.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
    const std::vector<double> both = values();
    EXPECT_EQ(b.decay->integrals_evaluated(), evaluated + 3);
    EXPECT_EQ(both[0], first[0]);
    EXPECT_EQ(both[2], first[1]);
}

// The scheme term alpha_s delta_PS / (3 pi) shifts the b mass of the C7 terms
// by a relative amount (about -7 % here), not by an absolute one (which
// would be about -1.4 %): with C9 = C10 = 0 and no power correction, A_perp
// at low q² is N sqrt(2 lambda) (2 m_b~ / q²) C7 T1.
TEST(BKstarllDecay, TheSchemeTermScalesTheBMassOfTheDipoleTerms) {
    BKstarllBench bench;
    bench.wilson->set(WCoef::C9, 0.0);
    bench.wilson->set(WCoef::C10, 0.0);
    for (int j = 0; j < 3; ++j) {
        bench.parameters->set("B_Ks", {20, j}, 0.0);
        bench.parameters->set("B_Ks", {21, 1, j}, 0.0);
        bench.parameters->set("B_Ks", {21, 2, j}, 0.0);
    }
    BKstarllConfig cfg;
    cfg.power_corr_impl = BKstarllConfig::Power_Corrections_Impl::KMPW;
    BKstarllDecay& d = *bench.decay;
    d.set_config_spe(cfg);
    d.load_params();
    const double q2 = 3.0;
    const complex dipole = d.N(q2, false) * std::sqrt(2.0 * d.lambda(q2)) * (2.0 / q2) * complex(-0.30) *
                           d.part().ff_calculator.get(BV_FF::T1, q2);
    const double m_b_tilde = (d.A_perp_low(q2, -1.0, false) / dipole).real();
    const double shift = m_b_tilde / d.cache.m_b - 1.0;
    EXPECT_NEAR(shift, d.cache.alpha_s_b * d.cache.delta_PS / 9.42477796076938, 1e-12);
    EXPECT_LT(shift, -0.05);
}

// A load that moves f_B (read by no spectator integral) fills the grid again
// from the integrals the previous fill at the same masses kept, computing
// none, and gives the values of a decay that meets that f_B first, bit for
// bit.
TEST(BKstarllDecay, AFillAfterAMoveOfFBFindsEveryKeptIntegral) {
    const KeptWatch watch;
    const auto values = [](BKstarllBench& b) {
        std::vector<double> v;
        for (O o : {O::DBR_DQ2_B__KSTAR_MU_MU, O::F_L_B__KSTAR_MU_MU, O::P_PRIME_5_B__KSTAR_MU_MU}) {
            for (const ObservableValue& x : b.decay->compute_observable(o)) v.push_back(x.value);
        }
        return v;
    };
    // Both charges' f_B: the decay reads the one of its charge.
    const auto load_with_f_B = [](BKstarllBench& b, double f_B) {
        b.parameters->set("FCONST", {511, 1}, f_B);
        b.parameters->set("FCONST", {521, 1}, f_B);
        b.decay->load_params();
    };
    BKstarllBench used;
    used.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
    used.decay->load_params();
    const std::vector<double> first = values(used);
    // The second fill at these masses keeps its integrals; the third finds them.
    load_with_f_B(used, 0.195);
    const std::size_t fills = watch.grid_fills(*used.decay);
    const std::size_t computed = watch.count(&used.decay->loop_store(), kept_names::spectator_integral);
    EXPECT_GT(computed, 0u);
    load_with_f_B(used, 0.2);
    EXPECT_EQ(watch.grid_fills(*used.decay), fills + 1);
    EXPECT_EQ(watch.count(&used.decay->loop_store(), kept_names::spectator_integral), computed);
    const std::vector<double> after = values(used);

    BKstarllBench fresh;
    fresh.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
    load_with_f_B(fresh, 0.2);
    EXPECT_EQ(after, values(fresh));
    EXPECT_NE(after, first);
}

}  // namespace

}  // namespace bkstarll_decay_test
