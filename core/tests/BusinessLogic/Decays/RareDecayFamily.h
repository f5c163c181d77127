/*
 * Gives typed tests one compile-time interface to three decay classes: a family struct names the
 * decay, its bench and its configuration record, and hides differences of layout behind static
 * functions of the same name. Tests take a family as type parameter, configure and load the
 * bench's decay, then read or overwrite its cache through the family. CacheMembers supplies the
 * accessors where pointers to members of the cache suffice; a family whose values lie elsewhere
 * hides them with its own. The vector-meson families also describe spoiling inputs and full
 * tables, which BKllFamily lacks.
 */
#pragma once

// The exclusive b -> s l l decays on the test doubles, described alike for
// the tests of what they share (RareDecay, BVllDecay): how a decay is
// configured, where its grid of corrections and its blending window are,
// which of its inputs break a fill, and the values the decay's definition
// and the benches fix for it. One description per decay.

#include "BusinessLogic/Decays/BKllBench.h"
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/Decays/BsPhiBench.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/Observables.h"

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace rare_decay_family {

using complex = std::complex<double>;
using Range = std::pair<std::size_t, std::size_t>;

// The worker ranges of `workers` workers: how many, and some of them by
// index (-1: the last).
struct RangeCase {
    std::size_t workers;
    std::size_t ranges;
    std::vector<std::pair<int, Range>> some;
};

// One change of a parameter of the bench.
struct Step {
    const char* block;
    LhaID id;
    double value;
};

// Options of a configuration record as integers, n_threads last.
template <class Config>
std::vector<long> options_with_threads(std::vector<long> options, const Config& config) {
    options.push_back(static_cast<long>(config.n_threads));
    return options;
}

// What a description reads of a decay's cache by the members it names: the
// masses a load reads for the configured lepton and mesons (`masses_read`),
// the ends of the grid (`grid_ends`) and of the blending window
// (`window_ends`).
template <class Family, class Cache>
struct CacheMembers {
    // Decay is a template parameter because Family is still incomplete while this base is
    // instantiated: Family::Decay could not be named in the signature. The bodies may use Family's
    // members, as they are instantiated at the call.
    template <class Decay>
    static std::vector<double> masses(const Decay& d) {
        std::vector<double> out;
        for (double Cache::*m : Family::masses_read) out.push_back(d.cache.*m);
        return out;
    }
    template <class Decay>
    static void set_grid_ends(Decay& d, double a, double b) {
        // Member access binds tighter than .*, so grid_ends.first picks the pointer to member and
        // d.cache is then accessed through it.
        d.cache.*Family::grid_ends.first = a;
        d.cache.*Family::grid_ends.second = b;
    }
    // Moves the end and leaves the entries alone, so that a filled grid can be made to run
    // downwards or lose its width.
    template <class Decay>
    static void set_grid_upper(Decay& d, double b) {
        d.cache.*Family::grid_ends.second = b;
    }
    // In the three families the window's upper end is the same cache member as the grid's, so this
    // also moves the end of the grid.
    template <class Decay>
    static void set_window(Decay& d, double lo, double hi) {
        d.cache.*Family::window_ends.first = lo;
        d.cache.*Family::window_ends.second = hi;
    }
};

struct BKllFamily : CacheMembers<BKllFamily, BKllCache> {
    using Decay = BKllDecay;
    using Bench = bkll_test::BKllBench;
    using Config = BKllConfig;
    static constexpr std::size_t grid_points = 50;
    static constexpr bool nan_reads_low = false;
    static constexpr bool vector_meson = false;

    // Integers make two records comparable and printable without operators on the record. The
    // order must match default_options, which is compared element by element.
    static std::vector<long> options(const Config& c) {
        return options_with_threads({static_cast<long>(c.ff_src), static_cast<long>(c.ff_type),
                                     static_cast<long>(c.charge), static_cast<long>(c.gen)},
                                    c);
    }
    static std::vector<long> default_options() {
        return {static_cast<long>(BP_FF_Src::GKvD_SR_LAT), static_cast<long>(B_FF_Type::FULL),
                static_cast<long>(BKllConfig::B_Charge::B_PLUS), static_cast<long>(BKllConfig::Lepton::MU), 1};
    }
    // Lepton and charge both leave their defaults so that the masses of a load change, as the
    // configuration test requires; ff_type and n_threads stay.
    static Config other_record() {
        Config c;
        c.ff_src = BP_FF_Src::GRvDV;
        c.charge = BKllConfig::B_Charge::B_0;
        c.gen = BKllConfig::Lepton::E;
        return c;
    }
    static constexpr std::array masses_read{&BKllCache::m_l, &BKllCache::m_B, &BKllCache::m_K};
    static constexpr std::pair grid_ends{&BKllCache::q2_grid_min, &BKllCache::q2_switch_high};
    static constexpr std::pair window_ends{&BKllCache::q2_switch_low, &BKllCache::q2_switch_high};

    // 8 workers take ceil(50 / 8) = 7 nodes each: seven full ranges reach 49 and the eighth holds
    // one node. With 1000 workers a range is one node, so 50 of them get work.
    static std::vector<RangeCase> range_cases() {
        return {{2, 2, {{0, {0, 25}}, {1, {25, 50}}}},
                {8, 8, {{6, {42, 49}}, {-1, {49, 50}}}},
                {12, 10, {{0, {0, 5}}, {4, {20, 25}}, {-1, {45, 50}}}},
                {1000, 50, {{0, {0, 1}}, {-1, {49, 50}}}}};
    }

    // The grid of T_P on [a, b], entry k set to f(k).
    static void set_grid(Decay& d, double a, double b, const std::function<complex(std::size_t, bool)>& f) {
        set_grid_ends(d, a, b);
        for (std::size_t k = 0; k < grid_points; ++k) d.cache.T_P_grid[k] = f(k, false);
    }
    static complex read_grid(const Decay& d, double q2, bool) { return d.T_P_cached(q2); }
};

// Masses, tables and the grid's lower end sit in part(), the upper end in the cache. One pair of
// pointers into the cache cannot reach both, so masses, set_grid_ends and set_grid_upper hide the
// base's versions; set_window is still inherited.
struct BKstarllFamily : CacheMembers<BKstarllFamily, BKstarllCache> {
    using Decay = BKstarllDecay;
    using Bench = bkstarll_test::BKstarllBench;
    using Config = BKstarllConfig;
    static constexpr std::size_t grid_points = 100;
    static constexpr bool nan_reads_low = false;
    static constexpr bool vector_meson = true;
    static constexpr Decays id = Decays::B__Kstar_l_l;
    static constexpr const char* block = "B_Ks";

    static std::vector<long> options(const Config& c) {
        return options_with_threads({static_cast<long>(c.ff_src), static_cast<long>(c.ff_type),
                                     static_cast<long>(c.power_corr_impl), static_cast<long>(c.charge),
                                     static_cast<long>(c.gen)},
                                    c);
    }
    static std::vector<long> default_options() {
        return {static_cast<long>(BV_FF_Src::BSZ_SR_LAT), static_cast<long>(B_FF_Type::FULL),
                static_cast<long>(BKstarllConfig::Power_Corrections_Impl::BFS),
                static_cast<long>(BKstarllConfig::B_Charge::B_PLUS), static_cast<long>(BKstarllConfig::Lepton::MU),
                1};
    }
    static Config other_record() {
        Config c;
        c.ff_src = BV_FF_Src::HLMW;
        c.charge = BKstarllConfig::B_Charge::B_0;
        c.gen = BKstarllConfig::Lepton::E;
        return c;
    }
    // The masses and the grid's lower end are those of the lepton and charge
    // in hand.
    static std::vector<double> masses(const Decay& d) { return {d.part().m_l, d.part().m_B, d.part().m_V}; }
    static void set_grid_ends(Decay& d, double a, double b) {
        d.part().q2_grid_min = a;
        d.cache.q2_high_min = b;
    }
    static void set_grid_upper(Decay& d, double b) { d.cache.q2_high_min = b; }
    static constexpr std::pair window_ends{&BKstarllCache::q2_low_max, &BKstarllCache::q2_high_min};

    // On 100 nodes 3 workers take ceil(100 / 3) = 34, leaving 32 for the last; 8 take 13, leaving
    // 9; 60 take 2, so that 50 ranges suffice and 10 workers get none.
    static std::vector<RangeCase> range_cases() {
        return {{3, 3, {{0, {0, 34}}, {1, {34, 68}}, {2, {68, 100}}}},
                {8, 8, {{0, {0, 13}}, {-1, {91, 100}}}},
                {60, 50, {{-1, {98, 100}}}},
                {100, 100, {{0, {0, 1}}, {57, {57, 58}}, {-1, {99, 100}}}},
                {500, 100, {{0, {0, 1}}, {-1, {99, 100}}}}};
    }

    static void set_grid(Decay& d, double a, double b, const std::function<complex(std::size_t, bool)>& f) {
        set_grid_ends(d, a, b);
        for (std::size_t k = 0; k < grid_points; ++k) {
            d.part().T_perp_p_grid[k] = f(k, false);
            d.part().T_perp_p_grid_bar[k] = f(k, true);
        }
    }
    static complex read_grid(const Decay& d, double q2, bool c) { return d.T_perp_p_cached(q2, c); }

    // The six tables of the grid, decay then conjugate.
    static std::vector<complex> tables(const Decay& d) {
        std::vector<complex> all;
        const BKstarllLeptonPart& c = d.part();
        // The tables are laid end to end, so entry i belongs to node i % grid_points; the
        // threaded-fill test relies on this to skip the two end nodes.
        for (const auto* table : {&c.T_perp_p_grid, &c.T_perp_m_grid, &c.T_par_m_grid, &c.T_perp_p_grid_bar,
                                  &c.T_perp_m_grid_bar, &c.T_par_m_grid_bar}) {
            all.insert(all.end(), table->begin(), table->end());
        }
        return all;
    }
    // A reference into the decay: a caller comparing before and after a load must copy it. It
    // needs at least one bin.
    static const std::vector<double>& first_bin_table(const Decay& d) { return d.part().J_binned[0]; }
    // A NaN moment of the distribution amplitudes makes every spectator
    // integral fail.
    static Step spoiling_step() { return {"B_Ks", {7, 1}, std::numeric_limits<double>::quiet_NaN()}; }
    // Inputs of the loop functions (the charm mass) and of everything else.
    static std::vector<Step> loop_steps() {
        // Steps add up: the fresh decay at step i is given steps 0 to i. Two B_Ks moves come
        // before the first QCD one, so kept loop functions are first reused and only then
        // outdated.
        return {{"B_Ks", {13}, 0.47}, {"B_Ks", {7, 1}, 0.05}, {"QCD", {4, 2}, 1.52},
                {"B_Ks", {8, 2}, 0.17}, {"QCD", {4, 2}, 1.5},   {"B_Ks", {13}, 0.46}};
    }
    // One observable of each lepton and charge, the unbinned one included.
    static std::vector<Observables> every_kind_of_observable() {
        return {Observables::F_L_B0__KSTAR0_E_E, Observables::F_L_B__KSTAR_TAU_TAU,
                Observables::Q0_A_FB_B__KSTAR_MU_MU};
    }
};

// What is described here lies in d.cache, so the base's accessors serve as they are. There is no
// charge, hence one option fewer than for B -> K l l.
struct BsPhiFamily : CacheMembers<BsPhiFamily, BsPhiDecayCache> {
    using Decay = BsPhiDecay;
    using Bench = bsphi_test::BsPhiBench;
    using Config = BsPhiConfig;
    static constexpr std::size_t grid_points = 100;
    static constexpr bool nan_reads_low = true;
    static constexpr bool vector_meson = true;
    static constexpr Decays id = Decays::Bs__phi_l_l;
    static constexpr const char* block = "B_phi";

    static std::vector<long> options(const Config& c) {
        return options_with_threads(
            {static_cast<long>(c.ff_src), static_cast<long>(c.ff_type), static_cast<long>(c.gen)}, c);
    }
    static std::vector<long> default_options() {
        return {static_cast<long>(BV_FF_Src::BSZ_SR_LAT), static_cast<long>(B_FF_Type::FULL),
                static_cast<long>(BsPhiConfig::Lepton::MU), 1};
    }
    static Config other_record() {
        Config c;
        c.ff_src = BV_FF_Src::HLMW;
        c.gen = BsPhiConfig::Lepton::TAU;
        return c;
    }
    // With the element type spelled out, each address converts to a pointer to member of
    // BsPhiDecayCache; deduction would demand that all three already have one type.
    static constexpr std::array<double BsPhiDecayCache::*, 3> masses_read{&BsPhiDecayCache::m_l, &BsPhiDecayCache::m_Bs,
                                                                          &BsPhiDecayCache::m_phi};
    static constexpr std::pair grid_ends{&BsPhiDecayCache::grid_q2_min, &BsPhiDecayCache::q2_interp_max};
    static constexpr std::pair window_ends{&BsPhiDecayCache::q2_interp_min, &BsPhiDecayCache::q2_interp_max};

    // 7 workers take ceil(100 / 7) = 15 nodes: six full ranges reach 90 and the last holds 10. 40
    // workers take 3: 33 full ranges reach 99 and a 34th holds one node.
    static std::vector<RangeCase> range_cases() {
        return {{2, 2, {{0, {0, 50}}, {-1, {50, 100}}}},
                {3, 3, {{0, {0, 34}}, {-1, {68, 100}}}},
                {7, 7, {{0, {0, 15}}, {-1, {90, 100}}}},
                {40, 34, {{0, {0, 3}}, {-1, {99, 100}}}},
                {100, 100, {{0, {0, 1}}, {-1, {99, 100}}}}};
    }

    static void set_grid(Decay& d, double a, double b, const std::function<complex(std::size_t, bool)>& f) {
        set_grid_ends(d, a, b);
        for (std::size_t k = 0; k < grid_points; ++k) {
            // The first index is 0 for the decay and 1 for its conjugate; the second picks the
            // table that read_grid reads back through T_perp_p_cached. The other tables keep what
            // they hold.
            d.cache.T_grid[0][0][k] = scalar_t(f(k, false));
            d.cache.T_grid[1][0][k] = scalar_t(f(k, true));
        }
    }
    static complex read_grid(const Decay& d, double q2, bool c) { return d.T_perp_p_cached(q2, c); }

    static std::vector<complex> tables(const Decay& d) {
        std::vector<complex> all;
        for (const auto& set : d.cache.T_grid) {
            for (const auto& table : set) all.insert(all.end(), table.begin(), table.end());
        }
        return all;
    }
    static const std::vector<double>& first_bin_table(const Decay& d) { return d.cache.binned[0]; }
    static Step spoiling_step() { return {"B_phi", {7, 2}, std::numeric_limits<double>::quiet_NaN()}; }
    static std::vector<Step> loop_steps() {
        // The last step moves {13} again after the QCD move, so that one fill also reuses what was
        // kept at the new charm mass.
        return {{"B_phi", {13}, 0.47}, {"B_phi", {7, 2}, 0.15}, {"QCD", {4, 2}, 1.52}, {"B_phi", {13}, 0.45}};
    }
    static std::vector<Observables> every_kind_of_observable() {
        return {Observables::F_L_BS_PHI_E_E, Observables::F_L_BS_PHI_TAU_TAU, Observables::R_1_BS__PHI_L_L};
    }
};

}  // namespace rare_decay_family
