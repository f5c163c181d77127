// What B -> K l l, B -> K* l l and Bs -> phi l l share, on the test
// doubles, for each of them: the configuration record and the thread count,
// the worker ranges, the grid reader and the blend of the two q² forms; and
// for the two vector-meson decays the fills of their grid of corrections on
// any number of threads, failing or refused, reading kept loop functions,
// and the inputs they declare.
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/Decays/RareDecayFamily.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/DecayDependencies.h"
#include "Common/Mapper/ParameterType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace rare_decay_family_test {

namespace {

using namespace rare_decay_family;

unsigned eight_threads() { return 8; }
unsigned no_threads() { return 0; }

// Replaces the platform's thread count of one decay class for one test.
template <class Decay>
struct HardwareThreads {
    explicit HardwareThreads(unsigned (*count)()) : saved(Decay::hardware_threads) { Decay::hardware_threads = count; }
    ~HardwareThreads() { Decay::hardware_threads = saved; }
    unsigned (*saved)();
};

struct FamilyNames {
    template <class Family>
    static std::string GetName(int) {
        if constexpr (std::is_same_v<Family, BKllFamily>) return "BKll";
        if constexpr (std::is_same_v<Family, BKstarllFamily>) return "BKstarll";
        return "BsPhi";
    }
};

template <class Family>
class RareDecayFamily : public ::testing::Test {};
using EveryDecay = ::testing::Types<BKllFamily, BKstarllFamily, BsPhiFamily>;
TYPED_TEST_SUITE(RareDecayFamily, EveryDecay, FamilyNames);

template <class Family>
class VectorRareDecayFamily : public ::testing::Test {};
using VectorDecays = ::testing::Types<BKstarllFamily, BsPhiFamily>;
TYPED_TEST_SUITE(VectorRareDecayFamily, VectorDecays, FamilyNames);

// A bench whose decay is loaded on one thread with the bin [1, 2].
template <class Family>
struct LoadedWithOneBin {
    LoadedWithOneBin() {
        bench.decay->set_bins({{1.0, 2.0}});
        bench.decay->load_params();
    }
    typename Family::Bench bench;
};

template <class Family>
typename Family::Config on_threads(std::size_t n) {
    typename Family::Config config;
    config.n_threads = n;
    return config;
}

TYPED_TEST(RareDecayFamily, StartsWithTheDefaultConfigurationAndStoresRecordsUntilTheNextLoad) {
    const KeptWatch watch;
    using F = TypeParam;
    using Config = typename F::Config;
    typename F::Bench bench;
    auto& d = *bench.decay;
    // Bs -> phi l l integrates its bins at every load: it needs a list.
    d.set_bins({});
    EXPECT_EQ(F::options(std::any_cast<Config>(d.get_config())), F::default_options());
    EXPECT_EQ(d.get_n_threads(), 1u);
    EXPECT_TRUE(d.supports_thread_config());
    // A record is stored whole and read nothing.
    const Config other = F::other_record();
    d.set_config(other);
    EXPECT_EQ(F::options(std::any_cast<Config>(d.get_config())), F::options(other));
    EXPECT_TRUE(bench.parameters->reads.empty());
    EXPECT_EQ(watch.grid_fills(d), 0u);
    d.load_params();
    const std::vector<double> with_other = F::masses(d);
    // It takes effect at the next load, as for a decay loaded with it afresh.
    d.set_config(Config{});
    EXPECT_EQ(F::masses(d), with_other);
    d.load_params();
    typename F::Bench fresh;
    fresh.decay->set_bins({});
    fresh.decay->load_params();
    EXPECT_EQ(F::masses(d), F::masses(*fresh.decay));
    EXPECT_NE(F::masses(d), with_other);
    // A record of another type is refused and changes nothing.
    EXPECT_THROW(d.set_config(std::any(1)), std::bad_any_cast);
    EXPECT_EQ(F::options(std::any_cast<Config>(d.get_config())), F::default_options());
    // A record's 0 threads go through the thread setter: the platform's count.
    HardwareThreads<typename F::Decay> eight(eight_threads);
    d.set_config(on_threads<F>(0));
    EXPECT_EQ(d.get_n_threads(), 8u);
}

TYPED_TEST(RareDecayFamily, ThreadCountsFollowTheHardware) {
    using F = TypeParam;
    typename F::Bench bench;
    auto& d = *bench.decay;
    {
        HardwareThreads<typename F::Decay> none(no_threads);
        d.set_n_threads(0);
        EXPECT_EQ(d.get_n_threads(), 1u);
    }
    HardwareThreads<typename F::Decay> eight(eight_threads);
    d.set_n_threads(0);
    EXPECT_EQ(d.get_n_threads(), 8u);
    d.set_n_threads(3);
    EXPECT_EQ(d.get_n_threads(), 3u);
    for (const std::size_t asked : {9, 20}) {
        observable_test::LogCapture log;
        log.run([&] { d.set_n_threads(asked); });
        EXPECT_EQ(d.get_n_threads(), 8u) << asked;
        EXPECT_EQ(log.count("[WARN] Requested " + std::to_string(asked) +
                            " threads, but only 8 are available. Using 8 threads instead."),
                  1)
            << asked;
    }
    observable_test::LogCapture quiet;
    quiet.run([&] { d.set_n_threads(8); });
    EXPECT_TRUE(quiet.at("WARN").empty());
}

// Ranges of ceil(points / workers) nodes, none empty, covering the grid in
// order; workers beyond get none.
TYPED_TEST(RareDecayFamily, WorkersSplitTheNodesOfTheGrid) {
    using F = TypeParam;
    for (const RangeCase& c : F::range_cases()) {
        SCOPED_TRACE(c.workers);
        const auto ranges = F::Decay::worker_ranges(c.workers);
        ASSERT_EQ(ranges.size(), c.ranges);
        for (const auto& [index, range] : c.some) {
            EXPECT_EQ(ranges[index < 0 ? ranges.size() - 1 : static_cast<std::size_t>(index)], range) << index;
        }
        EXPECT_EQ(ranges.front().first, 0u);
        EXPECT_EQ(ranges.back().second, F::grid_points);
        for (std::size_t t = 0; t < ranges.size(); ++t) {
            EXPECT_LT(ranges[t].first, ranges[t].second) << t;
            if (t > 0) {
                EXPECT_EQ(ranges[t].first, ranges[t - 1].second) << t;
            }
        }
    }
}

// On a hand-made grid G[k] = k + 2ki (conjugate: -k) on [1, 1 + (n - 1) h]:
// linear between nodes, constant beyond both ends, the last entry for a NaN
// position and for a grid that runs downwards or has no width.
TYPED_TEST(RareDecayFamily, GridReadersInterpolateClampAndNeverIndexANaN) {
    using F = TypeParam;
    typename F::Bench bench;
    auto& d = *bench.decay;
    const double h = F::vector_meson ? 9.0 / 99.0 : 1.0;
    const double a = 1.0, b = 1.0 + static_cast<double>(F::grid_points - 1) * h;
    F::set_grid(d, a, b, [](std::size_t k, bool c) {
        const double x = static_cast<double>(k);
        return c ? complex(-x, 0.0) : complex(x, 2.0 * x);
    });
    const double n = static_cast<double>(F::grid_points - 1);
    const complex last(n, 2.0 * n);
    const auto read = [&](double q2) { return F::read_grid(d, q2, false); };
    EXPECT_EQ(read(a - 0.5), complex(0.0));
    EXPECT_EQ(read(a), complex(0.0));
    EXPECT_EQ(read(b), last);
    EXPECT_EQ(read(b + 40.0), last);
    if (F::vector_meson) {
        EXPECT_NEAR(std::abs(read(a + 7.0 * h) - complex(7.0, 14.0)), 0.0, 1e-12);
        EXPECT_EQ(F::read_grid(d, 3.0, true), -read(3.0).real());
    } else {
        // Nodes one apart: a node reads its entry exactly.
        EXPECT_EQ(read(a + 7.0), complex(7.0, 14.0));
    }
    EXPECT_NEAR(std::abs(read(a + 7.5 * h) - complex(7.5, 15.0)), 0.0, 1e-12);
    EXPECT_EQ(read(std::numeric_limits<double>::quiet_NaN()), last);
    F::set_grid_upper(d, 0.5);
    EXPECT_EQ(read(0.7), last);
    F::set_grid_upper(d, a);
    for (const double q2 : {a - 0.5, a, a + 4.0}) EXPECT_EQ(read(q2), last) << q2;
}

TYPED_TEST(RareDecayFamily, InterpolateBlendsInsideTheWindowOnly) {
    using F = TypeParam;
    typename F::Bench bench;
    auto& d = *bench.decay;
    F::set_window(d, 8.0, 14.0);
    const complex low(1.0, 2.0), high(3.0, -4.0);
    EXPECT_EQ(d.interpolate(7.0, low, high), low);
    EXPECT_EQ(d.interpolate(8.0, low, high), low);
    EXPECT_EQ(d.interpolate(11.0, low, high), 0.5 * low + 0.5 * high);
    EXPECT_EQ(d.interpolate(14.0, low, high), high);
    EXPECT_EQ(d.interpolate(15.0, low, high), high);
    const complex at_nan = d.interpolate(std::numeric_limits<double>::quiet_NaN(), low, high);
    if (F::nan_reads_low) {
        EXPECT_EQ(at_nan, low);
    } else {
        EXPECT_TRUE(std::isnan(at_nan.real()) && std::isnan(at_nan.imag()));
    }
    // An empty window: low up to its edge, high above, never 0/0.
    F::set_window(d, 8.0, 8.0);
    EXPECT_EQ(d.interpolate(8.0, low, high), low);
    EXPECT_EQ(d.interpolate(std::nextafter(8.0, 9.0), low, high), high);
}

// Fills of the same grid: any worker count, an uneven one included, gives
// the same six tables bit for bit; the serial fill evaluates entries 1 to 98
// at points equal up to rounding, and 0 and 99 a relative 2^-52 of the span
// inside.
TYPED_TEST(VectorRareDecayFamily, ThreadedFillsAgreeBitForBitAndWithTheSerialFill) {
    using F = TypeParam;
    std::vector<std::vector<complex>> tables;
    for (const std::size_t n : {1, 2, 3, 4, 7, 8, 40, 100}) {
        typename F::Bench bench;
        bench.decay->set_config_spe(on_threads<F>(n));
        bench.decay->set_bins({});
        bench.decay->load_params();
        tables.push_back(F::tables(*bench.decay));
    }
    for (std::size_t t = 2; t < tables.size(); ++t) EXPECT_EQ(tables[t], tables[1]) << t;
    for (std::size_t i = 0; i < tables[0].size(); ++i) {
        const std::size_t k = i % F::grid_points;
        if (k == 0 || k == F::grid_points - 1) continue;
        EXPECT_NEAR(std::abs(tables[0][i] - tables[1][i]), 0.0, 1e-12 * std::abs(tables[1][i])) << i;
    }
}

// Every worker failing: the first failure surfaces once all are joined, and
// neither the grid nor the bins take anything of the broken fill.
TYPED_TEST(VectorRareDecayFamily, AFailingWorkerSurfacesAfterAllJoinsAndLeavesTheGridAndTheBinsAsTheyWere) {
    using F = TypeParam;
    LoadedWithOneBin<F> loaded;
    auto& d = *loaded.bench.decay;
    const std::vector<double> bins_before = F::first_bin_table(d);
    const std::vector<complex> grid_before = F::tables(d);
    const Step spoiling = F::spoiling_step();
    loaded.bench.parameters->set(spoiling.block, spoiling.id, spoiling.value);
    d.set_config_spe(on_threads<F>(4));
    EXPECT_THROW(d.load_params(), std::runtime_error);
    EXPECT_EQ(F::first_bin_table(d), bins_before);
    EXPECT_EQ(F::tables(d), grid_before);
}

std::atomic<int> g_starts{0};

std::thread refuse_the_third(std::function<void()> work) {
    if (++g_starts == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
}

// The platform refusing a thread: the two workers already running are
// joined (a joinable thread left behind would terminate the process) and the
// refusal reaches the caller; the bins stay as they were until a load that
// can start its threads.
TYPED_TEST(VectorRareDecayFamily, AWorkerThatCannotStartIsJoinedAndReported) {
    using F = TypeParam;
    LoadedWithOneBin<F> loaded;
    auto& d = *loaded.bench.decay;
    const std::vector<double> before = F::first_bin_table(d);
    loaded.bench.parameters->set(F::block, {13}, 0.47);  // a grid not yet kept
    d.set_config_spe(on_threads<F>(5));
    const auto saved = F::Decay::start_worker;
    g_starts = 0;
    F::Decay::start_worker = refuse_the_third;
    EXPECT_THROW(d.load_params(), std::system_error);
    F::Decay::start_worker = saved;
    EXPECT_EQ(g_starts.load(), 3);
    EXPECT_EQ(F::first_bin_table(d), before);
    d.load_params();
    EXPECT_NE(F::first_bin_table(d), before);
}

// An unknown lepton index is refused, naming the primed coefficient, before
// a coefficient is read; in both q² forms and for the decay and its
// conjugate.
TYPED_TEST(VectorRareDecayFamily, AnUnknownLeptonIsRefusedNamingTheScalarCoefficient) {
    using F = TypeParam;
    typename F::Bench bench;
    auto& d = *bench.decay;
    d.set_bins({});
    d.load_params();
    (d.*F::Decay::configuration).gen = static_cast<typename F::Config::Lepton>(3);
    const auto refused = [&](auto call, const char* text) {
        try {
            call();
            ADD_FAILURE() << text;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    for (const double q2 : {3.0, 17.0}) {
        for (const bool c : {false, true}) {
            SCOPED_TRACE(q2);
            refused([&] { d.A_t(q2, c); }, "Invalid zero-based lepton generation index for CPQ2");
            refused([&] { d.A_S(q2, c); }, "Invalid zero-based lepton generation index for CPQ1");
        }
    }
}

// A fill after one that moved no mass or scale reads the loop functions the
// first kept (on threads, each node's by whichever worker takes it): its
// tables are those of a decay filling afresh with the same inputs, bit for
// bit; so they are after a moved charm mass, when nothing kept may be read,
// and after the moves back.
TYPED_TEST(VectorRareDecayFamily, FillsReadingKeptLoopFunctionsAgreeWithFreshFills) {
    using F = TypeParam;
    const std::vector<Step> steps = F::loop_steps();
    for (const std::size_t n : {1, 4}) {
        typename F::Bench kept;
        kept.decay->set_config_spe(on_threads<F>(n));
        kept.decay->set_bins({{1.1, 6.0}});
        kept.decay->load_params();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            kept.parameters->set(steps[i].block, steps[i].id, steps[i].value);
            kept.decay->load_params();
            typename F::Bench fresh;
            fresh.decay->set_config_spe(on_threads<F>(n));
            fresh.decay->set_bins({{1.1, 6.0}});
            for (std::size_t j = 0; j <= i; ++j) fresh.parameters->set(steps[j].block, steps[j].id, steps[j].value);
            fresh.decay->load_params();
            EXPECT_EQ(F::tables(*kept.decay), F::tables(*fresh.decay)) << n << " " << i;
        }
    }
}

// Every parameter the decay reads, with any form-factor source and every
// lepton (and charge), is declared in its dependency list or the common one,
// so that a nuisance on it reaches the decay's observables.
TYPED_TEST(VectorRareDecayFamily, EveryInputItReadsIsDeclared) {
    using F = TypeParam;
    typename F::Bench bench;
    auto& d = *bench.decay;
    d.set_bins({{1.1, 6.0}});
    for (int source = 0; source < 6; ++source) {
        typename F::Config config;
        config.ff_src = static_cast<BV_FF_Src>(source);
        d.set_config_spe(config);
        observable_test::LogCapture log;
        log.run([&] {
            d.load_params();
            for (const Observables o : F::every_kind_of_observable()) d.compute_observable(o);
        });
    }
    const auto lists = decay_dependency_lists();
    const auto& own = lists.at(F::id);
    const auto common = common_dependency_list();
    for (const ParamId& id : bench.parameters->read_ids) {
        const bool declared = std::find(own.begin(), own.end(), id) != own.end() ||
                              std::find(common.begin(), common.end(), id) != common.end();
        EXPECT_TRUE(declared) << id << " (" << parametertype_mapping().at(*id.parameter_type()) << ")";
    }
}

}  // namespace

}  // namespace rare_decay_family_test
