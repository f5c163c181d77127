// B -> Xs l l on the test doubles: construction and configuration, the
// tables (nodes, readers, kept tables), the effective coefficients and their
// limits, the auxiliary and correction functions against hand formulas and
// limits, and the bin loops (regions, clipping, failures).
#include "BusinessLogic/Decays/KeptTally.h"
#include "Math/domain/linalg/Quadrature.h"
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/BXsllDecay.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bxsll_decay_test {

namespace {

using namespace decay_test;
using complex = std::complex<double>;
using O = Observables;
using Lepton = BXsllConfig::Lepton;

constexpr double pi = 3.141592653589793;
const double nan = std::numeric_limits<double>::quiet_NaN();

// Every input the decay reads: the standard inputs, the 1S mass, the heavy-
// quark parameters of arXiv:1503.04849 and coefficients of the Standard
// Model's size at mu_b = 4.8 GeV.
void fill_bxsll_inputs(TableParameterPort& p) {
    fill_standard_inputs(p);
    p.set("QCD", {5, 3}, 4.7);
    p.set("B_SCALE", {1}, 4.8);
    p.set("B_Xs", {2}, 0.1067);
    p.set("B_Xs", {6}, 0.12);
    p.set("B_Xsll", {1}, -0.362);
    p.set("B_Xsll", {2}, 0.06);
    for (int lepton : {11, 13, 15})
        for (int i = 0; i < 3; ++i) p.set("B_Xsll", {3, lepton, i}, 0.0);
}

struct BXsllBench {
    BXsllBench()
        : parameters(std::make_shared<TableParameterPort>()),
          wilson(std::make_shared<TableWilsonProxy>(parameters)),
          qcd(std::make_shared<FixedQCDProxy>()),
          ports(nullptr, parameters, parameters, qcd, nullptr, nullptr, nullptr),
          decay(std::make_shared<BXsllDecay>(QCDOrder::NONE, 80.0, 4.8, ports)) {
        decay->wilson_proxy = wilson;
        decay->set_order(QCDOrder::NNLO);
        fill_bxsll_inputs(*parameters);
        bkstarll_test::fill_sm_like_coefficients(*wilson);
        bkstarll_test::physical_qcd(*qcd);
    }
    // The values of `observable` in `bins` after a load.
    std::vector<double> values(Observables observable, const DecayParent::Bins& bins) {
        decay->set_bins(bins);
        decay->load_params();
        std::vector<double> out;
        for (const ObservableValue& v : decay->compute_observable(observable)) out.push_back(v.value);
        return out;
    }
    std::shared_ptr<TableParameterPort> parameters;
    std::shared_ptr<TableWilsonProxy> wilson;
    std::shared_ptr<FixedQCDProxy> qcd;
    ObservablePortsConfig ports;
    std::shared_ptr<BXsllDecay> decay;
};

std::uint64_t bits(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(BXsllDecay, StartsEmptyAtTheHighestOrderBinnedWithItsGroupsAndTheMuon) {
    BXsllBench b;
    ObservablePortsConfig ports(nullptr, b.parameters, b.parameters, b.qcd, nullptr, nullptr, nullptr);
    const BXsllDecay fresh(QCDOrder::NONE, 80.0, 4.8, ports);
    EXPECT_EQ(fresh.get_name(), "B__Xs_ll");
    EXPECT_EQ(fresh.get_max_order(), QCDOrder::NNLO);
    EXPECT_TRUE(fresh.is_binned());
    EXPECT_TRUE(fresh.is_observable_binned(O::BR_B_XS_GAMMA));
    EXPECT_EQ(fresh.get_wilson_config().groups.size(), 3u);
    for (const char* group : {"BCoefficients", "BPrimeCoefficients", "BScalarCoefficients"}) {
        EXPECT_EQ(fresh.get_wilson_config().groups.count(SymbolId<WGroupTag>(std::string(group))), 1u) << group;
    }
    EXPECT_EQ(fresh.cfg.gen, Lepton::MU);
    EXPECT_EQ(fresh.m_b, 0.0);
    EXPECT_TRUE(fresh.wilson_full.empty());
    EXPECT_FALSE(fresh.get_config().has_value());
    EXPECT_TRUE(b.parameters->reads.empty());

    // An order above the starting cap LO is lowered with a warning; the cap
    // set afterwards lets the framework's NNLO through.
    observable_test::LogCapture log;
    log.run([&] { BXsllDecay high(QCDOrder::NNLO, 80.0, 4.8, ports); });
    EXPECT_EQ(log.at("WARN").size(), 1u);
    EXPECT_EQ(b.decay->get_wilson_config().order, QCDOrder::NNLO);
}

TEST(BXsllDecay, TheLeptonFollowsTheObservableAndReloadsOnlyOnAChange) {
    BXsllBench b;
    b.decay->load_params();
    EXPECT_NEAR(b.decay->ml_hat, 0.1056583755 / 4.7, 1e-15);
    EXPECT_NEAR(b.decay->log_mb2_ml2, 2.0 * std::log(4.7 / 0.1056583755), 1e-12);
    b.parameters->reads.clear();
    b.decay->set_cfg_flags(Lepton::MU);
    EXPECT_TRUE(b.parameters->reads.empty());
    b.parameters->set("B_Xsll", {3, 15, 1}, 0.25);
    b.decay->set_cfg_flags(Lepton::TAU);
    EXPECT_EQ(b.parameters->reads,
              (std::vector<std::string>{"MASS 15", "B_Xsll 3_15_0", "B_Xsll 3_15_1", "B_Xsll 3_15_2"}));
    EXPECT_EQ(b.decay->bin_corr[1], 0.25);

    // A stored record takes effect at the next load, not at an equal flag.
    BXsllConfig electron;
    electron.gen = Lepton::E;
    b.decay->set_config(electron);
    b.decay->set_cfg_flags(Lepton::E);
    EXPECT_NEAR(b.decay->ml_hat, 1.77693 / 4.7, 1e-15);
    b.decay->load_params();
    EXPECT_NEAR(b.decay->ml_hat, 0.00051099895 / 4.7, 1e-15);
    EXPECT_THROW(b.decay->set_config(std::any(1)), std::bad_any_cast);

    b.decay->set_bins({{1.0, 6.0}});
    b.decay->compute_observable(O::A_FB_B__Xs_tau_tau);
    EXPECT_EQ(b.decay->cfg.gen, Lepton::TAU);
    expect_error<std::out_of_range>([&] { b.decay->compute_observable(O::BR_B_XS_GAMMA); },
                                    "Observable BR_B__Xs_gamma doesn't belong to the decay B__Xs_ll");
    EXPECT_THROW(b.decay->compute_observable(SymbolId<ObservableTag>(std::string("no_such_observable"))),
                 std::bad_optional_access);
}

TEST(BXsllDecay, LoadSetsItsMembersFromTheInputs) {
    BXsllBench b;
    b.decay->load_params();
    const BXsllDecay& d = *b.decay;
    EXPECT_EQ(d.m_b, 4.7);
    EXPECT_EQ(d.z, d.mc_hat * d.mc_hat);
    EXPECT_NEAR(d.mD_hat, 1.86484 / 4.7, 1e-15);
    EXPECT_NEAR(d.log_mub_mb, std::log(4.8 / 4.7), 1e-15);
    EXPECT_NEAR(d.log_mub_5, std::log(4.8 / 5.0), 1e-15);
    EXPECT_EQ(d.alpha_s_4pi, d.alpha_s_mub / 12.566370614359172);
    EXPECT_EQ(d.alpha_em_4pi, d.alpha_em / 12.566370614359172);
    EXPECT_EQ(b.qcd->alpha_requests, (std::vector<double>{4.8}));
    // lambda_1 enters the asymmetry alone: 4 lambda_1 / (3 m_b^2).
    EXPECT_NEAR(d.afb_norm_1, 4.0 * -0.362 / (3.0 * 4.7 * 4.7), 1e-15);
    EXPECT_NEAR(d.coef_mb3, -0.06 / (0.99912 * 0.99912 * 4.7 * 4.7 * 4.7), 1e-15);
    // The charmonium rows, J/psi first.
    EXPECT_EQ(d.res_mass[0], 3.096916);
    EXPECT_EQ(d.res_width_had[5], 0.043);
    // The LO map holds no scalar coefficient; the full map does.
    EXPECT_EQ(d.wilson_lo.count(WCoef::CQ1_MU), 0u);
    EXPECT_EQ(d.wilson_full.count(WCoef::CQ1_MU), 1u);
    EXPECT_EQ(d.wilson_full.count(WCoef::CP7), 1u);
}

TEST(BXsllDecay, TablesAreFilledAtTheirNodesAndReadLinearly) {
    std::vector<double> points;
    std::array<double, 100> table{};
    fill_cache(
        [&](double s, double k) {
            points.push_back(s);
            return k * s;
        },
        0.0, 1.0, table, 2.0);
    ASSERT_EQ(points.size(), 100u);
    EXPECT_EQ(points[0], 2.220446049250313e-16);
    EXPECT_EQ(points[1], 1.0 / 99.0);
    EXPECT_EQ(points[98], 98.0 / 99.0);
    EXPECT_EQ(points[99], 0.9999999999999998);
    EXPECT_EQ(table[50], 2.0 * 50.0 / 99.0);

    BXsllBench b;
    BXsllDecay& d = *b.decay;
    for (std::size_t k = 0; k < 100; ++k) {
        d.f17_cache[k] = complex(static_cast<double>(k), 2.0 * static_cast<double>(k));
        d.bremB_cache[k] = static_cast<double>(k);
    }
    struct Case {
        double s;
        double expected;
    };
    for (const Case& c : std::vector<Case>{
             {-1.0, 0.0}, {0.0, 0.0}, {0.5, 49.5}, {10.0 / 99.0, 10.0}, {1.0, 99.0}, {2.0, 99.0}, {nan, 99.0}}) {
        EXPECT_NEAR(d.F_17(c.s).real(), c.expected, 1e-12) << c.s;
        EXPECT_NEAR(d.F_17(c.s).imag(), 2.0 * c.expected, 1e-12) << c.s;
        EXPECT_NEAR(d.delta_bremB(c.s), c.expected, 1e-12) << c.s;
    }
}

// The kernels the decays' bremsstrahlung records computed while one stands.
struct KernelCount {
    static inline std::size_t count = 0;
    decltype(BXsllDecay::record_kernels) saved = BXsllDecay::record_kernels;
    KernelCount() {
        count = 0;
        BXsllDecay::record_kernels = [](double s, double z, double w) {
            ++count;
            return BXsllDecay::bremsstrahlung_kernels(s, z, w);
        };
    }
    KernelCount(const KernelCount&) = delete;
    KernelCount& operator=(const KernelCount&) = delete;
    ~KernelCount() { BXsllDecay::record_kernels = saved; }
};

TEST(BXsllDecay, TwoLoadsGiveBitIdenticalMembersAndKeepTheTables) {
    BXsllBench b;
    b.decay->load_params();
    BXsllBench other;
    other.decay->load_params();
    const auto fills = tally_of(b.decay->kept_bremsstrahlung_store());
    const auto twoloop_fills = tally_of(b.decay->kept_twoloop_store());
    b.decay->load_params();
    EXPECT_EQ(fills.computed() + twoloop_fills.computed(), 0u);
    const BXsllDecay& x = *b.decay;
    const BXsllDecay& y = *other.decay;
    EXPECT_EQ(std::memcmp(x.f17_cache.data(), y.f17_cache.data(), sizeof x.f17_cache), 0);
    EXPECT_EQ(std::memcmp(x.f29_cache.data(), y.f29_cache.data(), sizeof x.f29_cache), 0);
    EXPECT_EQ(std::memcmp(x.bremB_cache.data(), y.bremB_cache.data(), sizeof x.bremB_cache), 0);
    for (double BXsllDecay::*member : {&BXsllDecay::power_corr_norm, &BXsllDecay::norm_BR, &BXsllDecay::afb_norm_0,
                                       &BXsllDecay::coef_mb2, &BXsllDecay::coef_mc2, &BXsllDecay::alpha_s_mub}) {
        EXPECT_EQ(bits(x.*member), bits(y.*member));
    }
    // The tables are made from the first node inwards: never at 0 or 1.
    EXPECT_EQ(x.f17_cache[0], BV::f_17(2.220446049250313e-16, x.log_mub_mb, x.z, 20));
    EXPECT_EQ(x.f27_cache[99], BV::f_27(0.9999999999999998, x.log_mub_mb, x.z, 20));
    EXPECT_EQ(x.bremB_cache[33], b.decay->delta_bremB_base(33.0 / 99.0));
}

// The bremsstrahlung table read anywhere is the correction itself to the
// accuracy of the interpolation, also below the node at 1/99, where the
// correction grows like 1/s (the line between the nodes at 1/99 and 2/99 is
// still 12 % above the curve).
TEST(BXsllDecay, BremsstrahlungReaderFollowsTheCorrectionDownToSmallS) {
    BXsllBench b;
    b.decay->load_params();
    BXsllDecay& d = *b.decay;
    struct Case {
        double s;
        double tolerance;
    };
    for (const Case& c : std::vector<Case>{{2e-6, 1e-12},
                                           {1e-4, 1e-12},
                                           {1e-3, 1e-12},
                                           {0.005, 1e-12},
                                           {0.0101, 1e-12},
                                           {0.015, 0.15},
                                           {0.05, 0.02},
                                           {0.2, 0.02},
                                           {0.9, 0.02}}) {
        const double exact = d.delta_bremB_base(c.s);
        EXPECT_NEAR(d.delta_bremB(c.s), exact, c.tolerance * std::abs(exact)) << c.s;
    }
    // At and below 1e-6 the first node, which holds the value at 1e-6.
    EXPECT_EQ(d.delta_bremB(0.0), d.bremB_cache[0]);
    EXPECT_EQ(d.delta_bremB(-1.0), d.delta_bremB_base(1e-6));
}

// Each number the tables are made from, changed, reaches the next values,
// which equal those of a decay that never kept anything, tables included bit
// for bit. The two-loop tables are made from L and z alone, the kernels of
// the bremsstrahlung integrand from z alone: a change of anything else
// leaves them kept (the kernels are computed again only where the
// integration asks for other points).
TEST(BXsllDecay, EveryInputOfTheKeptTablesReachesTheNextValue) {
    using Step = std::function<void(BXsllBench&)>;
    struct Change {
        std::string what;
        Step step;
        bool twoloop;  // the two-loop tables computed again
        bool kernels;  // every bremsstrahlung kernel computed again
    };
    const auto parameter = [](const char* block, LhaID id, double value) {
        return [block, id, value](BXsllBench& b) { b.parameters->set(block, id, value); };
    };
    const auto coefficient = [](WCoef key) {
        return [key](BXsllBench& b) { b.wilson->set(key, complex(0.3, 0.1)); };
    };
    const std::vector<Change> changes{
        {"B_SCALE", parameter("B_SCALE", {1}, 4.2), true, false},
        {"QCD 5 3", parameter("QCD", {5, 3}, 4.65), true, true},
        {"MASS 4", parameter("MASS", {4}, 1.35), true, true},
        {"FMASS 421", parameter("FMASS", {421}, 1.9), false, false},
        {"EW 1 1", parameter("EW", {1, 1}, 1.0 / 128.5), false, false},
        {"C1", coefficient(WCoef::C1), false, false},
        {"C2", coefficient(WCoef::C2), false, false},
        {"C7", coefficient(WCoef::C7), false, false},
        {"C8", coefficient(WCoef::C8), false, false},
        {"C9", coefficient(WCoef::C9), false, false},
        {"C2'", coefficient(WCoef::CP2), false, false},
        {"C7'", coefficient(WCoef::CP7), false, false},
    };
    const DecayParent::Bins bins{{1.0, 6.0}, {14.4, 22.0}};
    std::vector<Step> applied;
    const KernelCount kernels;
    BXsllBench kept;
    kept.values(O::BR_B__Xs_mu_mu, bins);
    const std::size_t every_kernel = KernelCount::count;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::vector<double> before = kept.values(O::BR_B__Xs_mu_mu, bins);
        const auto fills = tally_of(kept.decay->kept_bremsstrahlung_store());
        const auto twoloop_fills = tally_of(kept.decay->kept_twoloop_store());
        const std::size_t kernels_before = KernelCount::count;
        c.step(kept);
        applied.push_back(c.step);
        const std::vector<double> after = kept.values(O::BR_B__Xs_mu_mu, bins);
        const std::size_t computed = KernelCount::count - kernels_before;
        const std::size_t fresh_from = KernelCount::count;
        BXsllBench fresh;
        for (const Step& step : applied) step(fresh);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, fresh.values(O::BR_B__Xs_mu_mu, bins));
        const std::size_t fresh_kernels = KernelCount::count - fresh_from;
        EXPECT_EQ(std::memcmp(kept.decay->bremB_cache.data(), fresh.decay->bremB_cache.data(),
                              sizeof kept.decay->bremB_cache),
                  0);
        EXPECT_EQ(std::memcmp(kept.decay->f29_cache.data(), fresh.decay->f29_cache.data(),
                              sizeof kept.decay->f29_cache),
                  0);
        EXPECT_EQ(fills.computed(), 1u);
        EXPECT_EQ(twoloop_fills.computed(), c.twoloop ? 1u : 0u);
        if (c.kernels) {
            EXPECT_EQ(computed, fresh_kernels);
        } else {
            // Kept where the integration asks for the points it asked for before.
            EXPECT_LT(computed, every_kernel / 4) << computed;
        }
    }
}

// A change of the coefficients as small as a new top mass gives moves no
// point of the integration: the table is the kept kernels recombined, to the
// bit what a decay that kept nothing computes.
TEST(BXsllDecay, ASmallChangeOfTheCoefficientsRecombinesTheKeptKernels) {
    const KernelCount kernels;
    BXsllBench kept;
    const DecayParent::Bins bins{{1.0, 6.0}};
    const double first = kept.values(O::BR_B__Xs_mu_mu, bins)[0];
    const std::size_t kernels_before = KernelCount::count;
    const auto twoloop_fills = tally_of(kept.decay->kept_twoloop_store());
    const auto nudge = [](BXsllBench& b) {
        for (WCoef key : {WCoef::C1, WCoef::C2, WCoef::C7, WCoef::C8, WCoef::C9}) {
            b.wilson->set(key, b.wilson->values.at({key, ContributionType::SM}) * (1.0 + 1e-5));
        }
    };
    nudge(kept);
    const double after = kept.values(O::BR_B__Xs_mu_mu, bins)[0];
    EXPECT_EQ(KernelCount::count, kernels_before);
    EXPECT_EQ(twoloop_fills.computed(), 0u);
    BXsllBench fresh;
    nudge(fresh);
    EXPECT_EQ(after, fresh.values(O::BR_B__Xs_mu_mu, bins)[0]);
    EXPECT_NE(after, first);
    EXPECT_EQ(std::memcmp(kept.decay->bremB_cache.data(), fresh.decay->bremB_cache.data(),
                          sizeof kept.decay->bremB_cache),
              0);
}

// The values at each s that no coefficient enters are kept from one load to
// the next: each input they are made from, moved, reaches every observable of
// every lepton, equal to the bit to a decay that kept nothing; so do new
// coefficients, which they leave kept. Electrons and muons integrate over the
// same points: switching between them takes the logarithm of each.
TEST(BXsllDecay, EveryInputOfTheKeptPointValuesReachesTheNextValue) {
    using Step = std::function<void(BXsllBench&)>;
    const auto parameter = [](const char* block, LhaID id, double factor) {
        return [block, id, factor](BXsllBench& b) { b.parameters->set(block, id, b.parameters->get(block, id) * factor); };
    };
    const auto coefficient = [](WCoef key, complex value) {
        return [key, value](BXsllBench& b) { b.wilson->set(key, value); };
    };
    const std::vector<std::pair<std::string, Step>> changes{
        {"B_SCALE", parameter("B_SCALE", {1}, 0.9)},   {"QCD 5 3", parameter("QCD", {5, 3}, 1.01)},
        {"MASS 4", parameter("MASS", {4}, 1.05)},      {"FMASS 421", parameter("FMASS", {421}, 1.02)},
        {"EW 1 1", parameter("EW", {1, 1}, 1.01)},     {"MASS 11", parameter("MASS", {11}, 1.1)},
        {"MASS 13", parameter("MASS", {13}, 1.1)},     {"MASS 15", parameter("MASS", {15}, 1.01)},
        {"C10", coefficient(WCoef::C10, -3.5)},        {"C9'", coefficient(WCoef::CP9, complex(0.4, 0.2))},
        {"C_Q1 mu", coefficient(WCoef::CQ1_MU, 0.3)}, {"C2", coefficient(WCoef::C2, 1.05)},
    };
    const std::vector<O> observables{O::BR_B__Xs_e_e,   O::A_FB_B__Xs_e_e,   O::BR_B__Xs_mu_mu,
                                     O::A_FB_B__Xs_mu_mu, O::BR_B__Xs_tau_tau, O::A_FB_B__Xs_tau_tau};
    const DecayParent::Bins bins{{1.0, 6.0}, {14.4, 22.0}};
    // The bits of every observable after one load, leptons taken in turn (the
    // tau's bin below its threshold is NaN, with a warning kept off the log).
    const auto all_values = [&](BXsllBench& b) {
        b.decay->set_bins(bins);
        std::vector<std::uint64_t> out;
        observable_test::LogCapture quiet;
        quiet.run([&] {
            b.decay->load_params();
            for (O o : observables)
                for (const ObservableValue& v : b.decay->compute_observable(o)) out.push_back(bits(v.value));
        });
        return out;
    };
    BXsllBench kept;
    std::vector<std::uint64_t> before = all_values(kept);
    std::vector<Step> applied;
    for (const auto& [what, step] : changes) {
        SCOPED_TRACE(what);
        step(kept);
        applied.push_back(step);
        const std::vector<std::uint64_t> after = all_values(kept);
        BXsllBench fresh;
        for (const Step& s : applied) s(fresh);
        EXPECT_EQ(after, all_values(fresh));
        EXPECT_NE(after, before);
        before = after;
    }
    // The muon after the electron at the same points, and back.
    for (O o : {O::A_FB_B__Xs_e_e, O::BR_B__Xs_mu_mu, O::BR_B__Xs_e_e, O::A_FB_B__Xs_mu_mu}) {
        BXsllBench fresh;
        for (const Step& s : applied) s(fresh);
        fresh.decay->set_bins(bins);
        fresh.decay->load_params();
        const auto expected = fresh.decay->compute_observable(o);
        const auto got = kept.decay->compute_observable(o);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(bits(got[k].value), bits(expected[k].value)) << k;
    }
}

TEST(BXsllDecay, OneLoopFunctionCases) {
    const double m = 0.3;
    const double lm2 = std::log(m * m);
    EXPECT_NEAR(BXsllDecay::g(m, 0.0).real(), -(4.0 / 9.0) * lm2 - 4.0 / 27.0, 1e-15);
    EXPECT_EQ(BXsllDecay::g(m, 0.0).imag(), 0.0);
    EXPECT_NEAR(BXsllDecay::g(0.0, 0.3).imag(), 1.3962634015954636, 1e-15);
    EXPECT_NEAR(BXsllDecay::g(0.0, 0.3).real(), 8.0 / 27.0 - (4.0 / 9.0) * std::log(0.3), 1e-15);
    const complex at_threshold = BXsllDecay::g(m, 4.0 * m * m);
    EXPECT_NEAR(at_threshold.real(), -(4.0 / 9.0) * lm2 + 8.0 / 27.0 + 4.0 / 9.0, 1e-14);
    EXPECT_EQ(at_threshold.imag(), 0.0);
    // Continuous across the threshold from both sides; absorptive only above.
    const complex below = BXsllDecay::g(m, 4.0 * m * m * (1.0 - 1e-9));
    const complex above = BXsllDecay::g(m, 4.0 * m * m * (1.0 + 1e-9));
    EXPECT_NEAR(below.real(), at_threshold.real(), 1e-4);
    EXPECT_NEAR(above.real(), at_threshold.real(), 1e-4);
    EXPECT_EQ(below.imag(), 0.0);
    EXPECT_GT(above.imag(), 0.0);
    // Far above threshold the massive loop approaches the massless one.
    EXPECT_NEAR(BXsllDecay::g(1e-4, 0.5).real(), BXsllDecay::g(0.0, 0.5).real(), 1e-6);
    EXPECT_NEAR(BXsllDecay::g(1e-4, 0.5).imag(), BXsllDecay::g(0.0, 0.5).imag(), 1e-6);
}

TEST(BXsllDecay, CharmContinuumAndResonances) {
    EXPECT_EQ(BXsllDecay::R_cc_cont(0.6), 0.0);
    EXPECT_EQ(BXsllDecay::R_cc_cont(nan), 0.0);
    EXPECT_NEAR(BXsllDecay::R_cc_cont(0.69), 11.33 * 0.69 - 6.8, 1e-15);
    EXPECT_EQ(BXsllDecay::R_cc_cont(0.6900001), 1.02);
    BXsllBench b;
    b.decay->load_params();
    const BXsllDecay& d = *b.decay;
    // At the J/psi peak the Breit-Wigner is Gamma_had B_ll / (M^2 Gamma) in units of m_b.
    const double M = 3.096916 / 4.7;
    EXPECT_NEAR(d.breit_wigner(M * M, 3.096916, 0.0593, 9.29e-05, 8.147e-05), 0.0593 * 8.147e-05 / (M * M * 9.29e-05),
                1e-9);
    // There R_cc is 9 B_ll Gamma_had / (alpha^2 Gamma), the other rows adding little.
    const double peak = 9.0 * 0.0593 * 8.147e-05 / (d.alpha_em * d.alpha_em * 9.29e-05);
    EXPECT_NEAR(d.R_cc(M * M), peak, 1e-3 * peak);
    EXPECT_LT(d.R_cc(0.3), 0.01);
}

TEST(BXsllDecay, FactorisableCorrectionsAndTheirIdentities) {
    for (double s : {1e-4, 0.1, 0.3, 0.7, 0.99}) {
        EXPECT_NEAR(BXsllDecay::sigma_9(s) - BXsllDecay::sigma(s), 1.5, 1e-14) << s;
        EXPECT_NEAR(BXsllDecay::sigma_7(s, 0.0) - BXsllDecay::sigma(s), 1.0 / 6.0, 1e-14) << s;
        EXPECT_NEAR(BXsllDecay::sigma_7(s, 0.25) - BXsllDecay::sigma_7(s, 0.0), -(8.0 / 3.0) * 0.25, 1e-14) << s;
    }
    // mpmath, 30 digits: -4/3 Li2(0.3) - 2/3 ln 0.3 ln 0.7 - 2 pi^2/9 - ln 0.7 - 2/9 0.7 ln 0.7.
    EXPECT_NEAR(BXsllDecay::sigma(0.3), -2.50221167789354256682068965766, 1e-14);
}

TEST(BXsllDecay, EffectiveCoefficientsReduceWithoutTheStrongCoupling) {
    BXsllBench b;
    b.qcd->alpha_s = [](double) { return 0.0; };
    b.decay->load_params();
    BXsllDecay& d = *b.decay;
    EXPECT_EQ(d.kappa(d.z), 1.0);
    for (double s : {0.05, 0.3, 0.8}) {
        EXPECT_EQ(d.C7_new(s, false), d.wilson_full.at(WCoef::C7)) << s;
        EXPECT_EQ(d.C10_new(s, false), d.wilson_full.at(WCoef::C10)) << s;
        EXPECT_EQ(d.C9_new(s, false), d.C9_eff(s, QCDOrder::NNLO, false)) << s;
    }
    // C9_eff: only C9 from an otherwise empty map is C9 itself; an empty map 0.
    d.wilson_full.clear();
    d.wilson_full[WCoef::C9] = complex(4.0, 0.5);
    EXPECT_EQ(d.C9_eff(0.3, QCDOrder::NNLO, false), complex(4.0, 0.5));
    EXPECT_EQ(d.C9_eff(0.3, QCDOrder::NNLO, true), complex());
    EXPECT_EQ(d.wilson_full.size(), 1u);
    d.wilson_lo.clear();
    EXPECT_EQ(d.C9_eff(0.3, QCDOrder::LO, false), complex());
    // The LO coefficients C1, C2, C8 are required.
    expect_error<std::out_of_range>([&] { d.C7_new(0.3, false); }, "map::at");
}

TEST(BXsllDecay, EffectiveCoefficientsAtTheEdges) {
    BXsllBench b;
    b.decay->load_params();
    BXsllDecay& d = *b.decay;
    // Within 1e-6 of 1, s is 1 itself; further away it is not.
    const complex at_one = d.C9_new(1.0, false);
    for (double s : {1.0 - 5e-7, 1.0 + 5e-7}) {
        const complex near = d.C9_new(s, false);
        EXPECT_EQ(std::isnan(near.real()), std::isnan(at_one.real())) << s;
        if (!std::isnan(at_one.real())) { EXPECT_EQ(near, at_one) << s; }
    }
    EXPECT_TRUE(std::isfinite(d.C9_new(1.0 - 2e-6, false).real()));
    // C10's correction is frozen below 1e-6 and above 0.999999.
    EXPECT_EQ(d.C10_new(1e-9, false), d.C10_new(1e-6, false));
    EXPECT_EQ(d.C10_new(1.5, false), d.C10_new(0.999999, false));
    // Reading C7' of a map without it inserts it as 0.
    d.wilson_full.erase(WCoef::CP7);
    d.forget_node();
    d.C7_new(0.3, true);
    EXPECT_EQ(d.wilson_full.at(WCoef::CP7), complex());
}

TEST(BXsllDecay, PowerCorrectionShapes) {
    BXsllBench b;
    b.decay->load_params();
    BXsllDecay& d = *b.decay;
    EXPECT_EQ(d.delta_mb3(0.4000001), 0.0);
    EXPECT_NE(d.delta_mb3(0.4), 0.0);
    EXPECT_TRUE(std::isfinite(d.delta_mb3(0.4)));
    // Only C7: W_9 = W_10 = W_79 = 0 and delta_mb2 = -4 (6 + 3s - 5s^3)/s |C7|^2.
    b.qcd->alpha_s = [](double) { return 0.0; };
    b.wilson->values.clear();
    b.wilson->set(WCoef::C7, complex(-0.3, 0.0));
    for (WCoef k : {WCoef::C1, WCoef::C2, WCoef::C8}) b.wilson->set(k, 0.0);
    d.load_params();
    const double s = 0.25;
    EXPECT_EQ(d.W_9(s), 0.0);
    EXPECT_EQ(d.W_10(s), 0.0);
    EXPECT_EQ(d.W_79(s), 0.0);
    EXPECT_NEAR(d.delta_mb2(s), -4.0 * (6.0 + 3.0 * s - 5.0 * s * s * s) / s * 0.09, 1e-13);
}

TEST(BXsllDecay, SemileptonicNormalisationFunctions) {
    // mpmath: f(z) at z = (1.3/4.7)^2 is 0.572042205614720...
    EXPECT_NEAR(BXsllDecay::f((1.3 / 4.7) * (1.3 / 4.7)), 0.572042205614720193587961822692, 1e-14);
    // Phase space closes as the charm mass reaches the bottom mass.
    EXPECT_NEAR(BXsllDecay::f(1.0 - 1e-9), 0.0, 1e-12);
    EXPECT_NEAR(BXsllDecay::g_lambda(1e-300), 3.0, 1e-12);
}

TEST(BXsllDecay, ThresholdAndLoopFunctionsMeetTheirLimits) {
    // F(r): 3/(2r) [atan(sqrt(r/(1-r))) / sqrt(r(1-r)) - 1] -> 1 as r -> 0;
    // at r = 1/2 it is 3 (pi/2 - 1); above 1 it is absorptive.
    EXPECT_NEAR(BXsllDecay::F(1e-6).real(), 1.0, 1e-5);
    EXPECT_NEAR(BXsllDecay::F(0.5).real(), 1.71238898038468985769396507492, 1e-14);
    EXPECT_EQ(BXsllDecay::F(0.5).imag(), 0.0);
    EXPECT_NEAR(BXsllDecay::F(2.0).imag(), 0.833040550904693671315477685636, 1e-14);
    EXPECT_GT(BXsllDecay::F(1.5).imag(), 0.0);
    // G_-1 and G_0 are continuous at t = 4 with -pi^2/2 and -2; G_-1 -> 0 as t -> 0.
    for (double t : {4.0, 4.0 - 1e-10, 4.0 + 1e-10}) {
        EXPECT_NEAR(BXsllDecay::Gm1(t).real(), -pi * pi / 2.0, 1e-4) << t;
        EXPECT_NEAR(BXsllDecay::G0(t).real(), -2.0, 1e-4) << t;
    }
    EXPECT_NEAR(BXsllDecay::Gm1(1e-12).real(), 0.0, 1e-5);
    EXPECT_LT(BXsllDecay::Gm1(9.0).imag(), 0.0);
    for (double s : {0.05, 0.3, 0.7}) EXPECT_EQ(BXsllDecay::Delta_i_27(s, 0.08, s), complex()) << s;
}

TEST(BXsllDecay, AsymmetryFunctionsStayFiniteAcrossOneThird) {
    // The leading term 1/(3(1 - s)): no pole at s = 1/3.
    const double third = 1.0 / 3.0;
    for (double s : {third, third - 1e-9, third + 1e-9}) EXPECT_TRUE(std::isfinite(BXsllDecay::tau_710(s))) << s;
    EXPECT_NEAR(BXsllDecay::tau_710(third - 1e-6), BXsllDecay::tau_710(third + 1e-6), 1e-4);
    EXPECT_NEAR(BXsllDecay::tau_910(third - 1e-6), BXsllDecay::tau_910(third + 1e-6), 1e-4);
    // tau_2,10 integrates over an empty range at s = 1.
    EXPECT_EQ(BXsllDecay::tau_210(1.0, 0.08), complex());
}

TEST(BXsllDecay, BremsstrahlungVanishesWithoutItsCoefficients) {
    BXsllBench b;
    b.decay->load_params();
    BXsllDecay& d = *b.decay;
    EXPECT_EQ(d.delta_bremB_base(0.9999995), 0.0);
    EXPECT_EQ(d.delta_bremB_base(1e-9), d.delta_bremB_base(1e-6));
    d.wilson_lo[WCoef::C8] = 0.0;
    d.wilson_lo[WCoef::CP8] = 0.0;
    EXPECT_EQ(d.delta_bremA(0.3), 0.0);
    d.wilson_lo.clear();
    d.wilson_full.clear();
    EXPECT_EQ(d.delta_bremB_base(0.3), 0.0);
    EXPECT_EQ(d.delta_A_brem(0.3), 0.0);
    EXPECT_EQ(d.delta_em(0.3, 5.0), 0.0);
    EXPECT_EQ(d.delta_A_em(0.3, 5.0), 0.0);
}

TEST(BXsllDecay, ElectromagneticCorrectionsWithoutTheLogarithm) {
    BXsllBench b;
    b.decay->load_params();
    BXsllDecay& d = *b.decay;
    // L = 0 leaves omega_99 alone; mpmath: omega_99(0.2, 0) = 0.0910121311524669...
    const double s = 0.2;
    EXPECT_NEAR(BXsllDecay::omega_99(s, 0.0), 0.09101213115246696969239948114, 1e-14);
    const double K99 = std::norm(d.wilson_full.at(WCoef::C9)) + std::norm(d.wilson_full.at(WCoef::CP9));
    EXPECT_NEAR(d.delta_em(s, 0.0), 0.64 * 8.0 * 1.4 * K99 * 0.09101213115246696969239948114, 1e-11);
    EXPECT_EQ(d.delta_A_em(s, 0.0), 0.0);
}

TEST(BXsllDecay, FittedFunctionsSwitchBranchAtPointFour) {
    // The polynomials in s below 0.4, in t = 1 - s from 0.4 on (mpmath).
    EXPECT_NEAR(BXsllDecay::Sigma_2(0.39), 11.1159070563099999610074064549, 1e-11);
    EXPECT_NEAR(BXsllDecay::Sigma_2(0.4), 5.69356128000002467160811647778, 1e-11);
    EXPECT_NEAR(BXsllDecay::Sigma_1(0.39).real(), -2.4640024140000008279685062007, 1e-11);
    EXPECT_NEAR(BXsllDecay::Sigma_1(0.39).imag(), 8.27252772000000014750753507542, 1e-11);
    EXPECT_NEAR(BXsllDecay::Sigma_1(0.4).real(), -5.25040992000000113876012619585, 1e-11);
    EXPECT_NEAR(BXsllDecay::Sigma_1(0.4).imag(), 26.2693036800000350376649294049, 1e-11);
    // Sigma_7's low branch is absorptive only above 16 z^2.
    EXPECT_EQ(BXsllDecay::Sigma_7(0.1, 0.1).imag(), 0.0);
    EXPECT_NE(BXsllDecay::Sigma_7(0.3, 0.1).imag(), 0.0);
    EXPECT_NE(BXsllDecay::Sigma_7(0.5, 10.0).imag(), 0.0);
}

TEST(BXsllDecay, RegionCorrectionsFollowTheBinEdges) {
    const DecayParent::Bins bins{{1.0, 6.0}, {6.0, 8.0}, {8.0, 12.0}, {12.0, 22.0}};
    BXsllBench plain;
    const std::vector<double> base = plain.values(O::BR_B__Xs_mu_mu, bins);
    BXsllBench corrected;
    for (int i = 0; i < 3; ++i) corrected.parameters->set("B_Xsll", {3, 13, i}, 0.1 * (i + 1));
    const std::vector<double> with = corrected.values(O::BR_B__Xs_mu_mu, bins);
    const std::vector<double> factor{1.1, 1.2, 1.2, 1.3};
    for (std::size_t k = 0; k < bins.size(); ++k) {
        EXPECT_NEAR(with[k], base[k] * factor[k], 1e-14 * std::abs(base[k])) << k;
    }
    // The asymmetry takes no region correction.
    EXPECT_EQ(corrected.values(O::A_FB_B__Xs_mu_mu, bins), plain.values(O::A_FB_B__Xs_mu_mu, bins));
}

TEST(BXsllDecay, BinsAddUpAndCarryTheirOwnEdges) {
    BXsllBench b;
    const DecayParent::Bins bins{{1.0, 6.0}, {1.0, 3.5}, {3.5, 6.0}};
    for (O observable : {O::BR_B__Xs_mu_mu, O::A_FB_B__Xs_mu_mu}) {
        const std::vector<double> v = b.values(observable, bins);
        // Each bin is integrated to a relative 1e-3.
        EXPECT_NEAR(v[0], v[1] + v[2], 2e-3 * (std::abs(v[1]) + std::abs(v[2]))) << static_cast<int>(observable);
    }
    const auto results = b.decay->compute_observable(O::BR_B__Xs_mu_mu);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].bin, (std::optional<std::pair<double, double>>{{1.0, 3.5}}));
    EXPECT_EQ(results[1].id.name, "BR_B__Xs_mu_mu");
    b.decay->bins = DecayParent::Bins{};
    EXPECT_TRUE(b.decay->compute_observable(O::BR_B__Xs_mu_mu).empty());
    b.decay->bins.reset();
    EXPECT_THROW(b.decay->compute_observable(O::BR_B__Xs_mu_mu), std::bad_optional_access);
}

TEST(BXsllDecay, BinsFromTheThresholdAndAcrossOneThirdAreComputed) {
    BXsllBench b;
    // A muon bin from 0 starts above 4 m_mu^2; a tau bin below its threshold
    // starts above 4 m_tau^2; the asymmetry across s = 1/3 is finite.
    for (double v : b.values(O::BR_B__Xs_mu_mu, {{0.0, 2.0}, {0.0, 0.5}})) EXPECT_GT(v, 0.0);
    for (double v : b.values(O::BR_B__Xs_tau_tau, {{12.0, 22.0}})) EXPECT_GT(v, 0.0);
    for (double v : b.values(O::A_FB_B__Xs_tau_tau, {{12.0, 22.0}})) EXPECT_TRUE(std::isfinite(v));
    for (double v : b.values(O::A_FB_B__Xs_mu_mu, {{6.0, 8.0}, {7.0, 7.8}})) EXPECT_TRUE(std::isfinite(v));
}

TEST(BXsllDecay, AnEmptyOrFailingBinGivesNaNAndTheOthersAreComputed) {
    BXsllBench b;
    const DecayParent::Bins bins{{1.0, 6.0}, {6.0, 1.0}, {23.0, 30.0}};
    observable_test::LogCapture log;
    std::vector<double> br, afb;
    log.run([&] {
        br = b.values(O::BR_B__Xs_mu_mu, bins);
        afb = b.values(O::A_FB_B__Xs_mu_mu, bins);
    });
    EXPECT_GT(br[0], 0.0);
    EXPECT_TRUE(std::isfinite(afb[0]));
    // A reversed bin stands for the ordered one, as in the exclusive decays.
    EXPECT_EQ(br[1], br[0]);
    EXPECT_EQ(afb[1], afb[0]);
    EXPECT_TRUE(std::isnan(br[2]));
    EXPECT_TRUE(std::isnan(afb[2]));
    // The bin setter warns of the inverted bin itself; the decay of the empty
    // bin, once per load: the rate's load and the asymmetry's.
    std::vector<std::string> warnings;
    for (const std::string& line : log.at("WARN"))
        if (line.rfind("Found inverted bin", 0) != 0) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
    for (std::size_t k : {0u, 1u}) {
        EXPECT_EQ(warnings[k].substr(0, 40), "Skipping invalid BXsll bin [ 23 , 30 ] a");
        EXPECT_NE(warnings[k].find("(above the end of the spectrum, 0.999 m_b² ="), std::string::npos) << warnings[k];
    }

    // A bin whose integrand is NaN (the table of the bremsstrahlung above
    // s = 0.8) fails alone, named with the integrator's error.
    b.decay->set_bins({{1.0, 6.0}, {18.0, 22.0}});
    b.decay->load_params();
    for (std::size_t k = 80; k < 100; ++k) b.decay->bremB_cache[k] = nan;
    observable_test::LogCapture failing;
    std::vector<ObservableValue> values;
    failing.run([&] { values = b.decay->compute_observable(O::BR_B__Xs_mu_mu); });
    EXPECT_EQ(values[0].value, br[0]);
    EXPECT_TRUE(std::isnan(values[1].value));
    const auto failed = failing.at("WARN");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("BR_B__Xs_mu_mu in bin [ 18 , 22 ]"), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find("integrate: gsl_integration_qag failed"), std::string::npos) << failed[0];
}

// A request of one bin integrates that bin alone (stepping through n bins cost
// n^2 integrals), to the bit what the computation of every bin gives it; a
// bin the decay does not hold gives nothing and integrates nothing.
TEST(BXsllDecay, ARequestOfOneBinIntegratesThatBinAlone) {
    BXsllBench b;
    DecayParent::Bins bins;
    for (int k = 0; k < 6; ++k) bins.push_back({1.0 + k, 2.0 + k});
    bins.push_back({14.2, 22.0});
    const std::vector<double> all = b.values(O::BR_B__Xs_mu_mu, bins);
    const SymbolId<ObservableTag> br(observable_mapping().at(O::BR_B__Xs_mu_mu));
    // The bins integrated, counted by the quadrature the decay calls.
    static std::size_t integrations = 0;
    const auto quadrature = BXsllDecay::integrate_bin;
    BXsllDecay::integrate_bin = [](std::function<double(double)> f, double a, double c, double prec) {
        ++integrations;
        return integrate(std::move(f), a, c, prec);
    };
    for (std::size_t k = 0; k < bins.size(); ++k) {
        integrations = 0;
        const std::optional<ObservableValue> one = b.decay->compute_observable_in_bin(br, bins[k]);
        ASSERT_TRUE(one.has_value()) << k;
        EXPECT_EQ(integrations, 1u) << k;
        EXPECT_EQ(one->value, all[k]) << k;
        EXPECT_EQ(one->bin, bins[k]) << k;
    }
    integrations = 0;
    EXPECT_FALSE(b.decay->compute_observable_in_bin(br, {2.0, 3.5}).has_value());
    EXPECT_EQ(integrations, 0u);
    BXsllDecay::integrate_bin = quadrature;
    // The whole list is computed again afterwards.
    EXPECT_EQ(b.decay->compute_observable(O::BR_B__Xs_mu_mu).size(), bins.size());
}

// A tau bin below the threshold 4 m_tau^2 is warned about once per load,
// whatever is computed in it and how often, with the reason and its q² range
// after the quoted text; a load warns again.
TEST(BXsllDecay, AnInvalidBinIsWarnedAboutOncePerLoadWithItsReason) {
    BXsllBench b;
    b.decay->set_bins({{1.0, 6.0}, {15.0, 20.0}});
    const SymbolId<ObservableTag> br(observable_mapping().at(O::BR_B__Xs_tau_tau));
    observable_test::LogCapture log;
    std::vector<ObservableValue> values;
    log.run([&] {
        b.decay->load_params();
        for (int k = 0; k < 3; ++k) values = b.decay->compute_observable(O::BR_B__Xs_tau_tau);
        b.decay->compute_observable(O::A_FB_B__Xs_tau_tau);
        b.decay->compute_observable_in_bin(br, {1.0, 6.0});
    });
    EXPECT_TRUE(std::isnan(values[0].value));
    EXPECT_GT(values[1].value, 0.0);
    // s = q² / m_b² with m_b = 4.7 GeV (the 1S mass), the threshold 4 m_tau²
    // with m_tau = 1.77693 GeV, clipped 1e-8 above it.
    const double mb2 = 4.7 * 4.7;
    const double threshold = 4.0 * 1.77693 * 1.77693 / mb2;
    std::ostringstream expected;
    expected << "Skipping invalid BXsll bin [ 1 , 6 ] after clipping s from [ " << 1.0 / mb2 << " , " << 6.0 / mb2
             << " ] to [ " << threshold + 1e-8 << " , " << 6.0 / mb2 << " ] (below the dilepton threshold 4 m_l² = "
             << threshold * mb2 << " GeV²; q² from " << (threshold + 1e-8) * mb2 << " to " << 6 << " GeV²)";
    ASSERT_EQ(log.at("WARN"), std::vector<std::string>{expected.str()});
    observable_test::LogCapture again;
    again.run([&] {
        b.decay->load_params();
        b.decay->compute_observable(O::BR_B__Xs_tau_tau);
        b.decay->compute_observable(O::BR_B__Xs_tau_tau);
    });
    EXPECT_EQ(again.at("WARN"), std::vector<std::string>{expected.str()});
}

// A negative or infinite edge is clipped to the physical range, which the
// value of the bin as given equals (the rate vanishes below the threshold and
// beyond the end of the spectrum), with one warning naming the bin and the
// q² range used; a NaN edge gives NaN with a warning. Each bin keeps the
// edges it was given.
TEST(BXsllDecay, NegativeAndInfiniteEdgesAreClippedWithAWarning) {
    const double inf = std::numeric_limits<double>::infinity();
    BXsllBench b;
    const std::vector<double> plain = b.values(O::BR_B__Xs_mu_mu, {{0.0, 6.0}, {15.0, 30.0}});
    const DecayParent::Bins bins{{-1.0, 6.0}, {15.0, inf}, {-inf, 6.0}, {nan, 6.0}};
    b.decay->set_bins(bins);
    observable_test::LogCapture log;
    std::vector<ObservableValue> values;
    log.run([&] {
        b.decay->load_params();
        values = b.decay->compute_observable(O::BR_B__Xs_mu_mu);
        b.decay->compute_observable(O::BR_B__Xs_mu_mu);
    });
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].value, plain[0]);
    EXPECT_EQ(values[1].value, plain[1]);
    EXPECT_EQ(values[2].value, plain[0]);
    EXPECT_TRUE(std::isnan(values[3].value));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(values[k].bin, bins[k]) << k;
    const double mb2 = 4.7 * 4.7;
    const double lowest = (4.0 * 0.1056583755 * 0.1056583755 / mb2 + 1e-8) * mb2;
    const auto clipped = [&](const std::string& edges, double low, double high) {
        std::ostringstream text;
        text << "BXsll bin [ " << edges << " ] reaches outside the physical range, from the dilepton threshold "
             << "4 m_l² = " << 4.0 * 0.1056583755 * 0.1056583755 << " GeV² to the end of the spectrum, 0.999 m_b² = "
             << 0.999 * mb2 << " GeV²: it is integrated over q² from " << low << " to " << high
             << " GeV² and its values are given under the bin as asked";
        return text.str();
    };
    const std::vector<std::string> expected{
        clipped("-1 , 6", lowest, 6.0), clipped("15 , inf", 15.0, 0.999 * mb2), clipped("-inf , 6", lowest, 6.0),
        "BXsll bin [ nan , 6 ] has an edge that is not a number: BR_B__Xs_mu_mu and every observable of the bin "
        "are NaN"};
    EXPECT_EQ(log.at("WARN"), expected);
}

TEST(BXsllDecay, TheTauRateLeavesOutThePowerCorrections) {
    BXsllBench b;
    b.decay->load_params();
    BXsllDecay& d = *b.decay;
    const double s = 0.7;
    d.set_cfg_flags(Lepton::TAU);
    const double tau = d.dB_ds(s, d.ml_hat, d.log_mb2_ml2);
    d.coef_mb2 = d.coef_mb3 = d.coef_mc2 = 0.0;
    EXPECT_EQ(d.dB_ds(s, d.ml_hat, d.log_mb2_ml2), tau);
    d.set_cfg_flags(Lepton::MU);
    const double without = d.dB_ds(s, d.ml_hat, d.log_mb2_ml2);
    d.load_params();
    EXPECT_NE(d.dB_ds(s, d.ml_hat, d.log_mb2_ml2), without);
}

}  // namespace

}  // namespace bxsll_decay_test
