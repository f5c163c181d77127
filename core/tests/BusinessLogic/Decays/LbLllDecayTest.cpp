// Lambda_b -> Lambda l l on the test doubles: the form-factor calculator, the
// configuration and its threads, the dispatch, the averages of bins reaching
// past the kinematic range, the worker threads of the bin integrals and what they do
// when a worker fails or cannot start, identities between the observables
// and the tables kept between loads.
#include "BusinessLogic/Decays/KeptTally.h"
#include "BusinessLogic/Decays/LbLllBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/ObservableDispatch.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace lblll_decay_test {

namespace {

using namespace lblll_test;
using observable_test::logged;
using O = Observables;
using F = LbL_FF;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kDecay = "Lambda_b__Lambda_l_l";

// Replaces the platform's answers for the length of a test.
struct PlatformStandIn {
    PlatformStandIn() : threads(LbLllDecay::hardware_threads), start(LbLllDecay::start_worker) {}
    ~PlatformStandIn() {
        LbLllDecay::hardware_threads = threads;
        LbLllDecay::start_worker = start;
    }
    unsigned (*threads)();
    std::thread (*start)(std::function<void()>);
};

// Workers started through the counting starter, and the start that fails.
std::atomic<int> g_starts{0};
int g_failing_start = -1;
std::thread counting_start(std::function<void()> work) {
    const int n = g_starts++;
    if (n == g_failing_start) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
}

// ------------------------------------------------------------------ form factors

TEST(LbLFFCalculator, ReadsMassesPolesAndCoefficientsOnceInOrder) {
    auto p = std::make_shared<TableParameterPort>();
    fill_lblll_inputs(*p);
    const LbLFFCalculator ff(p, LbL_FF_Src::DM);
    std::vector<std::string> expected{"FMASS 521", "FMASS 321", "FMASS 5122", "FMASS 3122", "Lb_L 1_0_1",
                                      "Lb_L 1_0_2"};
    for (int k = 1; k <= 8; ++k)
        for (int j = 0; j <= 2; ++j) expected.push_back("Lb_L 1_" + std::to_string(k) + "_" + std::to_string(j));
    EXPECT_EQ(p->reads, expected);
    EXPECT_EQ(p->reads.size(), 30u);
    EXPECT_EQ(ff.get_t_plus(), (5.27934 + 0.493677) * (5.27934 + 0.493677));
    EXPECT_EQ(ff.get_t_0(), (5.6196 - 1.11568) * (5.6196 - 1.11568));
}

// At q² = t0 the conformal variable vanishes, so F = a0 / (1 - t0/m_R²) with
// the pole of the kind's class; at q² = 0 the pole factor is 1.
TEST(LbLFFCalculator, ExpansionPointAndPoleClassesOfEveryKind) {
    auto p = std::make_shared<TableParameterPort>();
    fill_lblll_inputs(*p);
    const LbLFFCalculator ff(p, LbL_FF_Src::DM);
    const double t0 = ff.get_t_0();
    struct Case {
        F kind;
        double m_R;
    };
    const std::vector<Case> cases{{F::V_PERP, kMV}, {F::T_PERP, kMV}, {F::A_PERP, kMA},  {F::V_0, kMV},
                                  {F::T_0, kMV},    {F::A_0, kMA},    {F::T5_PERP, kMA}, {F::T5_0, kMA}};
    for (const Case& c : cases) {
        const double a0 = kDmCoefficients[static_cast<std::size_t>(c.kind)][0];
        EXPECT_NEAR(ff.get(c.kind, t0), a0 / (1.0 - t0 / (c.m_R * c.m_R)), 1e-15) << static_cast<int>(c.kind);
    }
    EXPECT_EQ(LbLFFCalculator::pole(0.0, kMV), 1.0);
    EXPECT_EQ(LbLFFCalculator::z(t0, ff.get_t_plus(), t0), 0.0);
    // Same coefficients in two kinds: equal where they share the pole, not
    // where they do not.
    for (int j = 0; j < 3; ++j) {
        p->set("Lb_L", {1, 4, j}, kDmCoefficients[0][static_cast<std::size_t>(j)]);
        p->set("Lb_L", {1, 3, j}, kDmCoefficients[0][static_cast<std::size_t>(j)]);
    }
    const LbLFFCalculator same(p, LbL_FF_Src::DM);
    EXPECT_EQ(same.get(F::V_0, 10.0), same.get(F::V_PERP, 10.0));
    EXPECT_NE(same.get(F::A_PERP, 10.0), same.get(F::V_PERP, 10.0));
    EXPECT_NEAR(same.get(F::A_PERP, 10.0) / same.get(F::V_PERP, 10.0),
                (1.0 - 10.0 / (kMV * kMV)) / (1.0 - 10.0 / (kMA * kMA)), 1e-15);
}

TEST(LbLFFCalculator, UnknownKindSourceOrEntryFailsLoudly) {
    auto p = std::make_shared<TableParameterPort>();
    fill_lblll_inputs(*p);
    const LbLFFCalculator ff(p, LbL_FF_Src::DM);
    expect_error<std::out_of_range>([&] { ff.get(static_cast<F>(8), 1.0); }, "map::at");
    // The calculator a decay holds before its first load has no form factor.
    expect_error<std::out_of_range>([] { LbLFFCalculator().get(F::V_PERP, 1.0); }, "map::at");
    expect_error<std::out_of_range>([&] { LbLFFCalculator(p, static_cast<LbL_FF_Src>(1)); }, "map::at");
    p->erase("Lb_L", {1, 7, 2});
    expect_error<std::out_of_range>([&] { LbLFFCalculator(p, LbL_FF_Src::DM); },
                                    "Block Lb_L doesn't contain parameter 1_7_2");
}

// ------------------------------------------------------------------ configuration

TEST(LbLllDecay, ReadsNothingWhenBuiltAndTheFormFactorsAtTheFirstLoad) {
    LbLllBench b;
    EXPECT_TRUE(b.parameters->reads.empty());
    const LbLllConfig start = std::any_cast<LbLllConfig>(b.decay->get_config());
    EXPECT_EQ(start.ff_src, LbL_FF_Src::DM);
    EXPECT_EQ(start.gen, LbLllConfig::Lepton::MU);
    EXPECT_EQ(start.n_threads, 1u);
    EXPECT_EQ(std::complex<double>(b.decay->cache.norm), std::complex<double>(0.0, 0.0));
    b.decay->load_params();
    EXPECT_TRUE(b.parameters->was_read("Lb_L 1_8_2"));
    EXPECT_TRUE(b.parameters->was_read("MASS 13"));
    EXPECT_EQ(b.decay->cache.wilson_cache.size(), 6u);
}

TEST(LbLllDecay, ThreadCountsFollowTheHardware) {
    PlatformStandIn platform;
    struct Case {
        unsigned hardware;
        std::size_t requested, stored;
        bool warns;
    };
    const std::vector<Case> cases{{8, 0, 8, false}, {8, 64, 8, true}, {8, 4, 4, false},
                                  {0, 0, 1, false}, {0, 2, 1, true}};
    static unsigned hardware = 0;
    LbLllDecay::hardware_threads = [] { return hardware; };
    for (const Case& c : cases) {
        hardware = c.hardware;
        LbLllBench b;
        const auto log = logged([&] { b.decay->set_n_threads(c.requested); });
        EXPECT_EQ(b.decay->get_n_threads(), c.stored) << c.hardware << " " << c.requested;
        const std::string warning = "Requested " + std::to_string(c.requested) + " threads, but only " +
                                    std::to_string(c.stored) + " are available. Using " + std::to_string(c.stored) +
                                    " threads instead.";
        EXPECT_EQ(log.at("WARN"), c.warns ? std::vector<std::string>{warning} : std::vector<std::string>{});
    }
}

TEST(LbLllDecay, RecordsAreStoredWholeAndTheirThreadsBounded) {
    PlatformStandIn platform;
    LbLllDecay::hardware_threads = [] { return 6u; };
    LbLllBench b;
    b.decay->set_config_spe(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::TAU, 0});
    EXPECT_EQ(b.decay->get_n_threads(), 0u);
    EXPECT_EQ(std::any_cast<LbLllConfig>(b.decay->get_config()).gen, LbLllConfig::Lepton::TAU);
    // Through set_config a record's count goes through set_n_threads: 0 is
    // the hardware count.
    b.decay->set_config(std::any(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::E, 0}));
    EXPECT_EQ(b.decay->get_n_threads(), 6u);
    EXPECT_THROW(b.decay->set_config(std::any(DecayConfig{})), std::bad_any_cast);
    EXPECT_EQ(std::any_cast<LbLllConfig>(b.decay->get_config()).gen, LbLllConfig::Lepton::E);
}

TEST(LbLllDecay, LifetimeInNaturalUnitsAndThePhaseOfTheNormalisation) {
    LbLllBench b;
    b.parameters->set("FLIFE", {5122}, 1.47e-12);
    const double phi = 0.3;
    b.parameters->set("VCKM", {2, 1}, std::polar(0.0411, phi));
    b.decay->load_params();
    // 1.47e-12 s / 6.58211889e-25 GeV s = 2.2333e12 GeV^-1.
    EXPECT_NEAR(b.decay->cache.tau_Lb, 2.2333e12, 1e8);
    EXPECT_NEAR(std::arg(std::complex<double>(b.decay->cache.norm)), -phi, 1e-15);
    // |norm| = V_tb |V_ts| G_F alpha_em / sqrt(6144 pi^5 m_Lb^3).
    const double C = std::sqrt(3.0 * 2048.0 * std::pow(3.141592653589793, 5) * std::pow(5.6196, 3));
    EXPECT_NEAR(std::abs(std::complex<double>(b.decay->cache.norm)) / (0.99912 * 0.0411 * 1.1663788e-05 / 132.25 / C),
                1.0, 1e-13);
}

// ------------------------------------------------------------------ dispatch

TEST(LbLllDecay, EveryObservableIsNamedAndKeepsItsListedBins) {
    LbLllBench b({{1.0, 6.0}, {6.0, 1.0}, {15.0, 20.0}});
    b.decay->load_params();
    for (int v = 493; v <= 513; ++v) {
        const auto o = static_cast<O>(v);
        const auto values = b.decay->compute_observable(o);
        ASSERT_EQ(values.size(), 3u) << v;
        for (const auto& value : values) EXPECT_EQ(value.id, observable_test::obs_id(o)) << v;
        EXPECT_EQ(values[1].bin, std::make_pair(6.0, 1.0)) << v;
        EXPECT_EQ(values[2].bin, std::make_pair(15.0, 20.0)) << v;
        // Taus in (1, 6), wholly below 4 m_tau²: rate 0 (the first two
        // observables of a lepton), ratios NaN.
        const bool tau = v >= 507;
        const bool rate = (v - 493) % 7 < 2;
        if (tau) {
            EXPECT_EQ(values[0].value == 0.0, rate) << v;
            EXPECT_EQ(std::isnan(values[0].value), !rate) << v;
        } else {
            EXPECT_TRUE(std::isfinite(values[0].value)) << v;
        }
        // The reversed bin stands for the ordered one, as in the other rare
        // semileptonic decays; it stays listed as given.
        EXPECT_EQ(std::isnan(values[1].value), std::isnan(values[0].value)) << v;
        if (!std::isnan(values[0].value)) {
            EXPECT_EQ(values[1].value, values[0].value) << v;
        }
        EXPECT_TRUE(std::isfinite(values[2].value)) << v;
        const int lepton = (v - 493) / 7;
        EXPECT_EQ(static_cast<int>(b.decay->cfg.gen), lepton) << v;
    }
    const auto [log, message] = observable_test::logged_failure<std::out_of_range>(
        [&] { b.decay->compute_observable(O::PHI_D); });
    EXPECT_EQ(message, "Observable phi_d doesn't belong to the decay Lambda_b__Lambda_l_l");
    EXPECT_EQ(log.at("ERROR"),
              std::vector<std::string>{"[IndexError] Observable phi_d doesn't belong to the decay Lambda_b__Lambda_l_l"});
    expect_error<std::out_of_range>([&] { b.decay->compute_observable(static_cast<O>(492)); },
                                    "Observable " + observable_test::obs_name(static_cast<O>(492)) +
                                        " doesn't belong to the decay Lambda_b__Lambda_l_l");
    EXPECT_THROW(b.decay->compute_observable(SymbolId<ObservableTag>(std::string("no_such_observable"))),
                 std::bad_optional_access);
}

// Whatever values the catalogue gives them, the observables reach the
// computation their identifiers name, for the lepton their identifiers end
// in.
TEST(LbLllDecay, EveryObservableReachesTheComputationItsNameSays) {
    LbLllBench b({{1.0, 6.0}, {15.0, 20.0}});
    b.decay->load_params();
    using D = LbLllDecay;
    using L = LbLllConfig::Lepton;
    const std::map<std::string, observable_test::NamedComputation<D>> kinds{
        {"dgamma_dq2", [](D& d, O o) { return d.dBR_dq2_binned(o, false); }},
        {"dg_dq2_cpa", [](D& d, O o) { return d.dBR_dq2_binned(o, true); }},
        {"a_fb_l", [](D& d, O o) { return d.A_FB_l(o); }},
        {"a_fb_h", [](D& d, O o) { return d.A_FB_h(o); }},
        {"a_fb_lh", [](D& d, O o) { return d.A_FB_lh(o); }},
        {"f_l", [](D& d, O o) { return d.F_L(o); }},
        {"f_t", [](D& d, O o) { return d.F_T(o); }},
    };
    const auto lepton = [](L gen) { return [=](const D& d) { EXPECT_EQ(d.cfg.gen, gen); }; };
    observable_test::expect_dispatch_by_names<D>(*b.decay, Decays::Lambda_b__Lambda_l_l, kinds,
                                                 {{"_lambda_b__lambda_e_e", lepton(L::E)},
                                                  {"_lambda_b__lambda_mu_mu", lepton(L::MU)},
                                                  {"_lambda_b__lambda_tau_tau", lepton(L::TAU)}},
                                                 {});
}

// The table is built from the names and refuses lists that disagree with
// the catalogue: a kind it names no observable of, and an observable of the
// decay no kind and process name.
TEST(ObservableDispatch, AKindOrObservableTheCatalogueDoesNotMatchFailsLoudly) {
    struct Named {
        std::string_view name;
    };
    struct Ending {
        std::string_view ending;
    };
    const Ending processes[] = {{"_Lambda_b__Lambda_e_e"}, {"_Lambda_b__Lambda_mu_mu"}, {"_Lambda_b__Lambda_tau_tau"}};
    // Identifiers compare without regard to case.
    const Named all[] = {{"DGAMMA_DQ2"}, {"dG_dq2_CPA"}, {"A_FB_L"}, {"A_FB_h"}, {"A_FB_lh"}, {"F_L"}, {"f_t"}};
    const auto table = observable_dispatch::places(Decays::Lambda_b__Lambda_l_l, all, processes);
    EXPECT_EQ(table.size(), 21u);
    EXPECT_EQ(table.at(O::F_T_LAMBDA_B__LAMBDA_MU_MU).kind, 6u);
    EXPECT_EQ(table.at(O::F_T_LAMBDA_B__LAMBDA_MU_MU).process, 1u);
    const Named unknown[] = {{"dGamma_dq2"}, {"dG_dq2_CPA"}, {"A_FB_l"}, {"A_FB_h"}, {"A_FB_lh"}, {"F_L"}, {"F_X"}};
    expect_error<std::logic_error>(
        [&] { observable_dispatch::places(Decays::Lambda_b__Lambda_l_l, unknown, processes); },
        "The catalogue names no observable F_X_Lambda_b__Lambda_e_e of the decay Lambda_b__Lambda_l_l");
    const Named short_of_one[] = {{"dGamma_dq2"}, {"dG_dq2_CPA"}, {"A_FB_l"}, {"A_FB_h"}, {"A_FB_lh"}, {"F_L"}};
    expect_error<std::logic_error>(
        [&] { observable_dispatch::places(Decays::Lambda_b__Lambda_l_l, short_of_one, processes); },
        "No kind and process of the decay Lambda_b__Lambda_l_l name its observable F_T_Lambda_b__Lambda_e_e");
    expect_error<std::logic_error>([&] { observable_dispatch::named(Decays::Lambda_b__Lambda_l_l, "R-1_Bs__phi_l_l"); },
                                   "The catalogue names no observable R-1_Bs__phi_l_l of the decay Lambda_b__Lambda_l_l");
}

TEST(LbLllDecay, ALeptonSwitchGivesWhatAFreshDecayGives) {
    LbLllBench b({{1.1, 6.0}, {15.0, 20.0}});
    b.decay->load_params();
    b.value(O::DGAMMA_DQ2_LAMBDA_B__LAMBDA_MU_MU);
    b.decay->load_params();
    const double switched = b.value(O::DGAMMA_DQ2_LAMBDA_B__LAMBDA_E_E, 1);
    LbLllBench fresh({{1.1, 6.0}, {15.0, 20.0}});
    fresh.decay->set_config_spe(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::E, 1});
    fresh.decay->load_params();
    EXPECT_EQ(switched, fresh.value(O::DGAMMA_DQ2_LAMBDA_B__LAMBDA_E_E, 1));
    EXPECT_EQ(b.parameters->reads.back(), "MASS 11");
}

// ------------------------------------------------------------------ bins

// A bin is integrated over its part inside the kinematic range (from
// 4 m_mu² + 1e-7 to (m_Lb - m_L)² - 1e-5) and averaged over its listed
// width, the rate being zero outside: a bin reaching below 4 m_mu² is the
// bin from the rule's lower end weighted by the widths, one wholly above
// (m_Lb - m_L)² has rate 0 and NaN ratios. What a bin leaves out is said
// once; a load finding the bins as they were says nothing. The results keep
// the bins as listed.
TEST(LbLllDecay, BinsAreAveragedOverTheirListedWidthsWithOneWarningEach) {
    const double m_mu = 0.1056583755;
    const double lowest = 4.0 * m_mu * m_mu + 1e-7;
    LbLllBench b({{0.0, 2.0}, {lowest, 2.0}, {25.0, 30.0}, {19.0, 21.0}});
    observable_test::LogCapture log;
    log.run([&] { b.decay->load_params(); });
    const auto rate = b.decay->compute_observable(O::DBR_DQ2_LAMBDA_B__LAMBDA_MU_MU);
    EXPECT_GT(rate[0].value, 0.0);
    EXPECT_NEAR(rate[0].value * 2.0, rate[1].value * (2.0 - lowest), 1e-14 * rate[0].value);
    EXPECT_EQ(rate[0].bin, std::make_pair(0.0, 2.0));
    EXPECT_EQ(rate[2].value, 0.0);
    EXPECT_GT(rate[3].value, 0.0);
    EXPECT_EQ(b.decay->cache.bin_widths, (std::vector<double>{2.0, 2.0 - lowest, 5.0, 2.0}));
    // 4 (0.1056583755)² = 0.0446548, + 1e-7 = 0.0446549; (5.6196 - 1.11568)² = 4.50392² = 20.2853.
    const std::string range = "the kinematic range [ 0.0446548 , 20.2853 ]";
    EXPECT_EQ(log.at("WARN"),
              (std::vector<std::string>{
                  "LbLll bin [ 0 , 2 ] reaches beyond " + range +
                      ": integrated over [ 0.0446549 , 2 ] and averaged over the listed width",
                  "Skipping invalid LbLll bin [ 25 , 30 ] clipped to [ 25 , 20.2853 ]: it lies outside " + range +
                      "; its rate is 0 and its ratios NaN",
                  "LbLll bin [ 19 , 21 ] reaches beyond " + range +
                      ": integrated over [ 19 , 20.2853 ] and averaged over the listed width",
              }));
    for (const auto& o : {O::F_L_LAMBDA_B__LAMBDA_MU_MU, O::A_FB_L_LAMBDA_B__LAMBDA_MU_MU}) {
        const auto values = b.decay->compute_observable(o);
        EXPECT_EQ(values[0].value, values[1].value);
        EXPECT_TRUE(std::isnan(values[2].value));
        EXPECT_TRUE(std::isfinite(values[3].value));
    }
    // The same bins again, and a change that integrates them again: nothing
    // more is said.
    const auto integrations = tally_of(b.decay->kept_table_store());
    observable_test::LogCapture again;
    again.run([&] {
        b.decay->load_params();
        b.wilson->set(WCoef::C9, {4.5, 0.0});
        b.decay->load_params();
    });
    EXPECT_EQ(integrations.computed(), 1u);
    EXPECT_TRUE(again.at("WARN").empty());
}

// The kept threads share a bin's work between them: each clipped or empty
// bin is still warned about once, and every table entry and width is the
// serial one, whatever the thread count.
TEST(LbLllDecay, ThreadedFillsWarnOnceForEachClippedBinAndKeepTheSerialNumbers) {
    const DecayParent::Bins bins{{0.0, 2.0}, {2.0, 4.0}, {25.0, 30.0}, {19.0, 21.0}, {4.0, 6.0}, {21.0, 22.0}};
    std::vector<std::string> serial_warnings;
    LbLllDecayCache serial;
    for (const std::size_t n : {1u, 2u, 4u, 6u}) {
        SCOPED_TRACE(n);
        LbLllBench b(bins);
        b.decay->set_config_spe(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::MU, n});
        observable_test::LogCapture log;
        log.run([&] { b.decay->load_params(); });
        std::vector<std::string> warnings = log.at("WARN");
        std::sort(warnings.begin(), warnings.end());
        if (n == 1) {
            serial_warnings = warnings;
            serial = b.decay->cache;
            ASSERT_EQ(warnings.size(), 4u);
            continue;
        }
        EXPECT_EQ(warnings, serial_warnings);
        const auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
        };
        EXPECT_TRUE(same_bits(b.decay->cache.bin_widths, serial.bin_widths));
        for (std::size_t m = 0; m < 6; ++m) {
            EXPECT_TRUE(same_bits(b.decay->cache.K_binned[m], serial.K_binned[m])) << m;
            EXPECT_TRUE(same_bits(b.decay->cache.K_binned_bar[m], serial.K_binned_bar[m])) << m;
        }
    }
}

// Asked for one bin, each observable gives the value of the whole list's
// first entry with that bin, bit for bit; a bin not in the list gives
// nothing, and the next full list is whole again.
TEST(LbLllDecay, OneBinAskedForIsTheListsValueOfThatBin) {
    const DecayParent::Bins bins{{1.1, 6.0}, {15.0, 20.0}, {25.0, 30.0}, {1.1, 6.0}, {0.0, 2.0}};
    LbLllBench b(bins);
    b.decay->load_params();
    const auto same_bits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int v = 500; v <= 506; ++v) {
        const O o = static_cast<O>(v);
        SCOPED_TRACE(v);
        const auto id = ObservableMapper::to_id(o);
        const std::vector<ObservableValue> all = b.decay->compute_observable(o);
        ASSERT_EQ(all.size(), bins.size());
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const std::optional<ObservableValue> one = b.decay->compute_observable_in_bin(id, bins[i]);
            ASSERT_TRUE(one.has_value()) << i;
            // The duplicate of the first bin gives the first one's value.
            const ObservableValue& first = all[i == 3 ? 0 : i];
            EXPECT_TRUE(same_bits(one->value, first.value)) << i;
            EXPECT_EQ(one->bin, first.bin);
            EXPECT_EQ(one->id, id);
        }
        EXPECT_FALSE(b.decay->compute_observable_in_bin(id, {1.1, 6.5}).has_value());
        EXPECT_EQ(b.decay->compute_observable(o).size(), bins.size());
    }
    expect_error<std::out_of_range>(
        [&] { b.decay->compute_observable_in_bin(ObservableMapper::to_id(O::PHI_D), {1.1, 6.0}); },
        "Observable phi_d doesn't belong to the decay Lambda_b__Lambda_l_l");
    // The failed call left no bin asked for behind.
    EXPECT_EQ(b.decay->compute_observable(O::F_L_LAMBDA_B__LAMBDA_MU_MU).size(), bins.size());
}

TEST(LbLllDecay, NoBinListFailsAndAnEmptyOneGivesNothing) {
    LbLllBench b;
    b.decay->bins.reset();
    EXPECT_THROW(b.decay->load_params(), std::bad_optional_access);
    b.decay->set_bins({});
    b.decay->load_params();
    EXPECT_TRUE(b.decay->compute_observable(O::F_L_LAMBDA_B__LAMBDA_MU_MU).empty());
    EXPECT_TRUE(b.decay->cache.bin_widths.empty());
}

// The 24-point rule against a composite Simpson rule of 4000 intervals on
// the same clipped range (its error is far below the tolerance here).
TEST(LbLllDecay, BinIntegralsAgreeWithAFineSimpsonRule) {
    LbLllBench b({{1.1, 6.0}, {15.0, 20.0}});
    b.decay->load_params();
    const DecayParent::Bins bins{{1.1, 6.0}, {15.0, 20.0}};
    for (std::size_t i = 0; i < bins.size(); ++i) {
        for (const bool conj : {false, true}) {
            const double lo = bins[i].first, hi = bins[i].second;
            const int n = 4000;
            const double h = (hi - lo) / n;
            LbLllDecay::Coefficients sum{};
            for (int k = 0; k <= n; ++k) {
                const double weight = (k == 0 || k == n) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
                const auto K = b.decay->K_all(lo + k * h, conj);
                for (std::size_t m = 0; m < 6; ++m) sum[m] += weight * K[m];
            }
            const auto& table = conj ? b.decay->cache.K_binned_bar : b.decay->cache.K_binned;
            for (std::size_t m = 0; m < 6; ++m) {
                const double simpson = sum[m] * h / 3.0;
                EXPECT_NEAR(table[m][i], simpson, 1e-9 * std::abs(simpson) + 1e-40) << i << " " << m;
            }
        }
    }
}

// ------------------------------------------------------------------ physics identities

TEST(LbLllDecay, IdentitiesBetweenTheObservables) {
    LbLllBench b({{0.1, 2.0}, {1.1, 6.0}, {15.0, 20.0}});
    b.decay->load_params();
    for (const auto& [rate, br, fl, ft] :
         {std::tuple{O::DGAMMA_DQ2_LAMBDA_B__LAMBDA_E_E, O::DBR_DQ2_LAMBDA_B__LAMBDA_E_E, O::F_L_LAMBDA_B__LAMBDA_E_E,
                     O::F_T_LAMBDA_B__LAMBDA_E_E},
          std::tuple{O::DGAMMA_DQ2_LAMBDA_B__LAMBDA_MU_MU, O::DBR_DQ2_LAMBDA_B__LAMBDA_MU_MU,
                     O::F_L_LAMBDA_B__LAMBDA_MU_MU, O::F_T_LAMBDA_B__LAMBDA_MU_MU}}) {
        const auto G = b.decay->compute_observable(rate);
        const auto B = b.decay->compute_observable(br);
        const auto L = b.decay->compute_observable(fl);
        const auto T = b.decay->compute_observable(ft);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(B[i].value, G[i].value * (1.471e-12 / 6.58211889e-25), 1e-14 * B[i].value) << i;
            EXPECT_NEAR(L[i].value + T[i].value, 1.0, 1e-14) << i;
            EXPECT_GT(L[i].value, 0.0);
            EXPECT_GT(T[i].value, 0.0);
        }
    }
}

// alpha_Lambda = 0 removes the hadron-side asymmetries; a real V_ts with real
// coefficients makes the decay and its conjugate equal.
TEST(LbLllDecay, LimitsWithoutHadronSideAsymmetryAndWithoutCpPhase) {
    LbLllBench b({{1.1, 6.0}, {15.0, 20.0}});
    b.parameters->set("Lb_L", {8}, 0.0);
    b.parameters->set("VCKM", {2, 1}, -0.0411);
    b.decay->load_params();
    for (const auto& o : {O::A_FB_H_LAMBDA_B__LAMBDA_MU_MU, O::A_FB_LH_LAMBDA_B__LAMBDA_MU_MU}) {
        for (const auto& v : b.decay->compute_observable(o)) EXPECT_EQ(v.value, 0.0);
    }
    EXPECT_NE(b.value(O::A_FB_L_LAMBDA_B__LAMBDA_MU_MU), 0.0);
    for (std::size_t m = 0; m < 6; ++m) EXPECT_EQ(b.decay->cache.K_binned[m], b.decay->cache.K_binned_bar[m]) << m;
}

// At q² = 4 m_l² (beta = 0) and at q² = (m_Lb - m_L)² (s- = 0 = lambda) the
// normalisation and with it every amplitude vanish.
TEST(LbLllDecay, AmplitudesVanishAtTheEndsOfTheRange) {
    LbLllBench b;
    b.decay->load_params();
    const double m_mu = 0.1056583755;
    for (const double q2 : {4.0 * m_mu * m_mu, (5.6196 - 1.11568) * (5.6196 - 1.11568)}) {
        for (const double s : {-1.0, 1.0}) {
            EXPECT_EQ(std::abs(b.decay->A_perp_1(q2, s, false)), 0.0) << q2;
            EXPECT_EQ(std::abs(b.decay->A_par_1(q2, s, false)), 0.0) << q2;
            EXPECT_EQ(std::abs(b.decay->A_perp_0(q2, s, true)), 0.0) << q2;
            EXPECT_EQ(std::abs(b.decay->A_par_0(q2, s, true)), 0.0) << q2;
        }
    }
    // K_all and the single coefficients are the same functions.
    const auto K = b.decay->K_all(10.0, true);
    EXPECT_EQ(K[0], b.decay->K1ss(10.0, true));
    EXPECT_EQ(K[2], b.decay->K1c(10.0, true));
    EXPECT_EQ(K[5], b.decay->K2c(10.0, true));
}

// ------------------------------------------------------------------ worker threads

TEST(LbLllDecay, WorkersTakeContiguousChunks) {
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(LbLllDecay::worker_ranges(10, 4), (Ranges{{0, 3}, {3, 6}, {6, 9}, {9, 10}}));
    EXPECT_EQ(LbLllDecay::worker_ranges(5, 4), (Ranges{{0, 2}, {2, 4}, {4, 5}}));
    EXPECT_EQ(LbLllDecay::worker_ranges(3, 3), (Ranges{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_TRUE(LbLllDecay::worker_ranges(0, 4).empty());

    PlatformStandIn platform;
    LbLllDecay::start_worker = counting_start;
    g_failing_start = -1;
    struct Case {
        std::size_t bins, threads;
        int started;
    };
    for (const Case& c : std::vector<Case>{{10, 4, 4}, {5, 4, 3}, {3, 8, 3}, {4, 1, 0}, {1, 4, 0}}) {
        DecayParent::Bins bins;
        for (std::size_t i = 0; i < c.bins; ++i) bins.emplace_back(1.0 + i, 2.0 + i);
        LbLllBench b(bins);
        b.decay->set_config_spe(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::MU, c.threads});
        g_starts = 0;
        b.decay->load_params();
        EXPECT_EQ(g_starts.load(), c.started) << c.bins << " on " << c.threads;
    }
}

// The bins a worker computes are the same numbers whoever computes them;
// reading the coefficients never inserts into the decay's map.
TEST(LbLllDecay, ThreadedIntegralsAgreeBitForBitWithTheSerialOnes) {
    DecayParent::Bins bins;
    for (int i = 0; i < 10; ++i) bins.emplace_back(0.5 + 2.0 * i, 2.5 + 2.0 * i);
    std::vector<std::array<std::vector<double>, 6>> tables;
    for (const std::size_t n : {1u, 2u, 3u, 8u}) {
        LbLllBench b(bins);
        b.decay->set_config_spe(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::MU, n});
        b.decay->load_params();
        EXPECT_EQ(b.decay->cache.wilson_cache.size(), 6u);
        tables.push_back(b.decay->cache.K_binned_bar);
        tables.back()[0].insert(tables.back()[0].end(), b.decay->cache.K_binned[0].begin(),
                                b.decay->cache.K_binned[0].end());
    }
    for (std::size_t t = 1; t < tables.size(); ++t) {
        for (std::size_t m = 0; m < 6; ++m) {
            ASSERT_EQ(tables[t][m].size(), tables[0][m].size());
            for (std::size_t i = 0; i < tables[0][m].size(); ++i) {
                // NaN (the bin above the range) compares through its bits.
                EXPECT_EQ(std::isnan(tables[t][m][i]), std::isnan(tables[0][m][i]));
                if (!std::isnan(tables[0][m][i])) { EXPECT_EQ(tables[t][m][i], tables[0][m][i]) << t << m << i; }
            }
        }
    }
}

// Every worker throws (the calculator has no form factor); the failure leaves
// the call only after all four workers have been joined.
TEST(LbLllDecay, AWorkerFailureSurfacesAfterEveryWorkerIsJoined) {
    PlatformStandIn platform;
    LbLllDecay::start_worker = counting_start;
    g_failing_start = -1;
    DecayParent::Bins bins;
    for (int i = 0; i < 8; ++i) bins.emplace_back(1.0 + i, 2.0 + i);
    LbLllBench b(bins);
    b.decay->set_config_spe(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::MU, 4});
    b.decay->load_params();
    b.decay->cache.ff_calculator = LbLFFCalculator();
    b.decay->cache.m_l = 0.0001;  // a different key: nothing kept is reused
    g_starts = 0;
    expect_error<std::out_of_range>([&] { b.decay->compute_binned_K_i(); }, "map::at");
    EXPECT_EQ(g_starts.load(), 4);
    for (const double x : b.decay->cache.K_binned[0]) EXPECT_TRUE(std::isnan(x));
}

// The third worker cannot start: the two running ones finish their bins and
// are joined, then the failure is raised; the bins nobody computed are NaN.
TEST(LbLllDecay, AWorkerThatCannotStartIsReportedAfterTheOthersAreJoined) {
    PlatformStandIn platform;
    LbLllDecay::start_worker = counting_start;
    DecayParent::Bins bins;
    for (int i = 0; i < 8; ++i) bins.emplace_back(1.0 + i, 2.0 + i);
    LbLllBench b(bins);
    b.decay->set_config_spe(LbLllConfig{LbL_FF_Src::DM, LbLllConfig::Lepton::MU, 4});
    g_starts = 0;
    g_failing_start = 2;
    EXPECT_THROW(b.decay->load_params(), std::system_error);
    g_failing_start = -1;
    const auto& K = b.decay->cache.K_binned[0];
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(std::isfinite(K[i]), i < 4) << i;
    // Nothing of the failed fill is kept: the next load integrates again.
    const auto before = tally_of(b.decay->kept_table_store());
    b.decay->load_params();
    EXPECT_EQ(before.computed(), 1u);
    for (const double x : b.decay->cache.K_binned[0]) EXPECT_TRUE(std::isfinite(x));
}

// ------------------------------------------------------------------ kept tables

// Each input the integrals read, changed by 5 %, reaches the next value
// exactly as on a fresh decay; going back reuses the kept tables.
TEST(LbLllDecay, EveryInputOfTheKeptIntegralsReachesTheNextValue) {
    const DecayParent::Bins bins{{1.1, 6.0}, {15.0, 20.0}};
    const std::vector<O> observables{O::DGAMMA_DQ2_LAMBDA_B__LAMBDA_MU_MU, O::A_FB_L_LAMBDA_B__LAMBDA_MU_MU,
                                     O::A_FB_H_LAMBDA_B__LAMBDA_MU_MU, O::F_L_LAMBDA_B__LAMBDA_MU_MU};
    LbLllBench b(bins);
    b.parameters->set("VCKM", {2, 1}, std::complex<double>(-0.04109, -0.00076));
    b.wilson->set(WCoef::CP9, 0.3);
    b.wilson->set(WCoef::CP10, -0.2);
    b.wilson->set(WCoef::CP7, 0.01);
    b.decay->load_params();
    const auto values = [&](LbLllBench& on) {
        std::vector<double> out;
        for (O o : observables)
            for (const auto& v : on.decay->compute_observable(o)) out.push_back(v.value);
        return out;
    };
    const std::vector<double> first = values(b);
    using Change = std::function<void(LbLllBench&)>;
    std::vector<std::pair<std::string, Change>> changes;
    for (const auto& [block, id] : std::vector<std::pair<const char*, LhaID>>{
             {"Lb_L", {1, 0, 1}}, {"Lb_L", {1, 0, 2}}, {"Lb_L", {1, 1, 0}}, {"Lb_L", {1, 5, 1}}, {"Lb_L", {1, 8, 2}},
             {"Lb_L", {8}}, {"FMASS", {5122}}, {"FMASS", {3122}}, {"FMASS", {521}}, {"FMASS", {321}},
             {"MASS", {13}}, {"EW", {1, 2}}, {"SMINPUTS", {2}}, {"VCKM", {2, 1}}, {"VCKM", {2, 2}}}) {
        changes.emplace_back(std::string(block) + " " + id.to_string(), [block, id](LbLllBench& on) {
            on.parameters->set(block, id, on.parameters->get(block, id) * 1.05);
        });
    }
    changes.emplace_back("running m_b", [](LbLllBench& on) { on.qcd->mass = [](int, double) { return 4.3; }; });
    for (WCoef k : {WCoef::C7, WCoef::C9, WCoef::C10, WCoef::CP7, WCoef::CP9, WCoef::CP10}) {
        changes.emplace_back("coefficient " + std::to_string(static_cast<int>(k)), [k](LbLllBench& on) {
            on.wilson->values[{k, ContributionType::SM}] *= std::complex<double>(1.0, 0.05);
        });
    }
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const auto kept_table = b.parameters->values;
        const auto kept_coefficients = b.wilson->values;
        const auto kept_mass = b.qcd->mass;
        change(b);
        b.decay->load_params();
        const std::vector<double> changed = values(b);
        LbLllBench fresh(bins);
        fresh.parameters->values = kept_table;
        fresh.wilson->values = kept_coefficients;
        change(fresh);
        fresh.decay->load_params();
        EXPECT_EQ(changed, values(fresh));
        EXPECT_NE(changed, first) << "the input must move a value for the check to mean anything";
        b.parameters->values = kept_table;
        b.wilson->values = kept_coefficients;
        b.qcd->mass = kept_mass;
        const auto before = tally_of(b.decay->kept_table_store());
        b.decay->load_params();
        EXPECT_EQ(values(b), first);
        EXPECT_EQ(before.computed(), 0u) << "the first tables are still kept";
    }
    // A new bin list is a new table, too.
    b.decay->set_bins({{1.1, 6.0}, {15.0, 19.0}});
    b.decay->load_params();
    EXPECT_NE(values(b), first);
}

}  // namespace

}  // namespace lblll_decay_test
