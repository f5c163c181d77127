#include "BusinessLogic/domain/Decays/BKstarllDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/Decays/DecayWorkers.h"
#include "BusinessLogic/domain/Decays/ObservableDispatch.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/KeptWatchNames.h"
#include "Common/DiagnosticTables.h"
#include "Common/Logger.h"
#include "Common/RunStop.h"
#include "Common/Mapper/ObservableMapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <string>
#include <cerrno>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace bkstarll_decay {

using complex = std::complex<double>;
constexpr double three_pi = 9.42477796076938;

ParamId id_of(ParameterType type, const char* block, const LhaID& id) { return ParamId(type, BlockName(block), id); }

// The diagnostic tables of every decay of the process are written one at a
// time, so that two loads never interleave the lines of one file.
std::mutex& table_lock() {
    static std::mutex lock;
    return lock;
}

// What this process last wrote to a table, by absolute path: the text and
// the identity of the file it left there. A load that would write the same
// text to a file still carrying that identity leaves the file alone; any
// other writer (a rename, a change in place, a removal) changes the identity.
struct WrittenTable {
    std::string content;
    // The number of the text, when the writer gave one (0: none).
    std::uint64_t text_id = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
};

// Guarded by table_lock().
std::map<std::string, WrittenTable>& written_tables() {
    static std::map<std::string, WrittenTable> tables;
    return tables;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_file(const WrittenTable& kept, const struct stat& now) {
    return kept.device == now.st_dev && kept.inode == now.st_ino && kept.size == now.st_size &&
           same_time(kept.modified, now.st_mtim) && same_time(kept.changed, now.st_ctim) && S_ISREG(now.st_mode);
}

// The absolute path of a name relative to the working directory; empty when
// the working directory cannot be read (nothing is then skipped).
std::string absolute_path(const char* name) {
    if (name[0] == '/') {
        return name;
    }
    std::string directory(4096, '\0');
    if (::getcwd(directory.data(), directory.size()) == nullptr) {
        return {};
    }
    directory.resize(std::strlen(directory.c_str()));
    return directory + "/" + name;
}

// Puts the finished temporary file in the place of `name` in one step, so
// that a reader finds the old table or the new one, whole. A regular file
// already there is exchanged with the temporary one and then removed under
// the temporary name: replacing it by a plain rename makes the file system
// write the new table's blocks out before the rename returns, the larger part
// of a load's table step. Where the exchange is not possible (no file yet,
// something else than a regular file, a file system without it) a plain
// rename does the same. Returns 0 or the reason.
int replace_file(const std::string& temporary, const char* name) {
    struct stat target {};
    if (::lstat(name, &target) == 0 && S_ISREG(target.st_mode) &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name, RENAME_EXCHANGE) == 0) {
        if (::unlink(temporary.c_str()) == 0) {
            return 0;
        }
        // What came back under the temporary name cannot go: both are put
        // back as they were and the plain rename decides.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name, RENAME_EXCHANGE) != 0) {
            return errno;
        }
    }
    return std::rename(temporary.c_str(), name) == 0 ? 0 : errno;
}

// Room for the text of any double with six significant digits, such as
// -1.23457e-308.
constexpr std::size_t number_room = 16;

// x at `out`, which has number_room characters, as a stream in the classic
// locale with the default precision writes it: the general form of printf
// with six significant digits, which to_chars gives for every double, "inf"
// and "nan" with their signs included. Returns the end of the text.
char* write_number(char* out, double x) {
    return std::to_chars(out, out + number_room, x, std::chars_format::general, 6).ptr;
}

// The rows of every diagnostic table.
constexpr std::size_t table_rows = 201;

// The q² of a table's rows: the first, then each the previous plus the step,
// none beyond `last` (the sum of 200 steps may overshoot the end of the
// range by its rounding, where the amplitudes are not defined).
std::array<double, table_rows> table_q2(double first, double step,
                                        double last = std::numeric_limits<double>::infinity()) {
    std::array<double, table_rows> q2{};
    q2[0] = first;
    for (std::size_t r = 1; r < table_rows; ++r) {
        q2[r] = std::min(q2[r - 1] + step, last);
    }
    return q2;
}

const char* const angular_header =
    "q2,J1s,J1c,J2s,J2c,J3,J4,J5,J6s,J6c,J7,J8,J9,J1sbar,J1cbar,J2sbar,J2cbar,J3bar,J4bar,J5bar,J6sbar,J6cbar,J7bar,"
    "J8bar,J9bar\n";

}  // namespace bkstarll_decay

BKstarllDecay::BKstarllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                             ObservablePortsConfig& ports)
    : BVllDecay(std::move(id), matching_scale, hadronic_scale, order, ports,
                {kept_grid_slots, BVCorrectionGrid::Eviction::MET_ONCE_FIRST, true}) {}

void BKstarllDecay::set_config_spe(BKstarllConfig new_config) {
    config = new_config;
    ++loads;
    // The amplitudes depend on the form-factor treatment and the power
    // corrections chosen.
    integral_nodes.clear();
}

void BKstarllDecay::adopt_kept_values(const DecayParent& origin) {
    const auto* from = dynamic_cast<const BKstarllDecay*>(&origin);
    if (from == nullptr || from == this) {
        return;
    }
    grid.adopt(from->grid);
    // The angular values are kept under what they read; the parts stand
    // only for the origin's loads.
    for (std::size_t k = 0; k < lepton_slots; ++k) {
        AngularValues& mine = lepton_parts[k].angular;
        const AngularValues& origin_values = from->lepton_parts[k].angular;
        mine.table.take_values_of(origin_values.table);
        mine.table_unchecked = origin_values.table_unchecked;
        mine.bins.take_values_of(origin_values.bins);
        lepton_parts[k].key.clear();
    }
}

void BKstarllDecay::fill_wilson_cache() {
    cache.wilson_cache = b_to_s_coefficients_kept();
    cache.wilson_table = WilsonTable(cache.wilson_cache);
    ++loads;
    own_node = NodeValues{};
    integral_nodes.clear();
}

void BKstarllDecay::load_params() {
    using bkstarll_decay::id_of;
    using bkstarll_decay::three_pi;
    using decay_inputs::complex_value;
    using decay_inputs::real_value;
    using PT = ParameterType;
    // Named once: making an identifier (its block name) costs more than the
    // read it names.
    static const ParamId alpha_em_id = id_of(PT::SM, "EW", {1, 2}), G_F_id = id_of(PT::SM, "SMINPUTS", {2}),
                         m_b_mb_id = id_of(PT::SM, "SMINPUTS", {5}), m_s_id = id_of(PT::SM, "MASS", {3}),
                         mu_b_id = id_of(PT::WILSON, "B_SCALE", {1}), m_c_id = id_of(PT::SM, "MASS", {4}),
                         Lambda_h_id = id_of(PT::DECAY, "B_Ks", {14}), m_pole_id = id_of(PT::SM, "QCD", {5, 2}),
                         V_tb_id = id_of(PT::SM, "VCKM", {2, 2}), V_ts_id = id_of(PT::SM, "VCKM", {2, 1}),
                         V_ub_id = id_of(PT::SM, "VCKM", {0, 2}), V_us_id = id_of(PT::SM, "VCKM", {0, 1}),
                         q2_low_max_id = id_of(PT::DECAY, "B_Ks", {15, 1}),
                         q2_high_min_id = id_of(PT::DECAY, "B_Ks", {15, 2});
    // {18, kind, i}: kinds 1, 2, 4, 5 for i = 1..6 (low q²), 3, 6 for
    // i = 1..8 (high q²).
    static const std::array<std::array<ParamId, 8>, 6> pc_ids = [] {
        std::array<std::array<ParamId, 8>, 6> ids;
        for (int kind = 1; kind <= 6; ++kind) {
            for (int i = 1; i <= 8; ++i) {
                ids[static_cast<std::size_t>(kind - 1)][static_cast<std::size_t>(i - 1)] =
                    id_of(PT::DECAY, "B_Ks", {18, kind, i});
            }
        }
        return ids;
    }();
    // {entry, part, lambda, charge}: entries 22 (a), 23 (b, GeV^-2) and 24
    // (Delta C9) of the helicity shifts, parts 1 real and 2 imaginary,
    // lambda 1, 2, 3 for H_0, H_-, H_+, charge 1 for B0 and 2 for B+.
    static const std::array<std::array<std::array<std::array<ParamId, 3>, 2>, 3>, 2> shift_ids = [] {
        std::array<std::array<std::array<std::array<ParamId, 3>, 2>, 3>, 2> ids;
        for (int charge = 1; charge <= 2; ++charge) {
            for (int entry = 22; entry <= 24; ++entry) {
                for (int part = 1; part <= 2; ++part) {
                    for (int lambda = 1; lambda <= 3; ++lambda) {
                        ids[static_cast<std::size_t>(charge - 1)][static_cast<std::size_t>(entry - 22)]
                           [static_cast<std::size_t>(part - 1)][static_cast<std::size_t>(lambda - 1)] =
                               id_of(PT::DECAY, "B_Ks", {entry, part, lambda, charge});
                    }
                }
            }
        }
        return ids;
    }();
    fill_wilson_cache();
    ObsParameterPort& port = *sm_parameters;
    IObsQCDProxy& qcd_port = *qcd;
    BKstarllCache& c = cache;
    c.alpha_em = real_value(port, alpha_em_id);
    c.G_F = real_value(port, G_F_id);
    c.m_b_mb = real_value(port, m_b_mb_id);
    c.m_s = real_value(port, m_s_id);
    c.mu_b = real_value(port, mu_b_id);
    c.alpha_s_b = qcd_port(AlphasConfig(c.mu_b, MassType::POLE, MassType::POLE));
    c.m_c = real_value(port, m_c_id);
    c.m_b_mub = qcd_port(MassConfig(5, c.mu_b, MassType::MSBAR, MassType::POLE));
    const complex Lambda_h = complex_value(port, Lambda_h_id);
    const double mu_h = static_cast<double>(scalar_t(std::sqrt(c.mu_b * Lambda_h)));
    const double m_pole = real_value(port, m_pole_id);
    const double a = qcd_port(AlphasConfig(m_pole, MassType::POLE, MassType::POLE));
    const complex z = complex_value(port, m_pole_id);
    c.m_b = static_cast<double>(scalar_t(complex(z.real() - 4.0 * a * mu_h / three_pi, z.imag())));
    c.log_mub_mb = std::log(c.mu_b / c.m_b);
    c.delta_PS = -6.0 * c.log_mub_mb - 4.0 * (1.0 - mu_h / c.m_b);
    const complex V_tb = complex_value(port, V_tb_id);
    const complex V_ts = complex_value(port, V_ts_id);
    const complex V_ub = complex_value(port, V_ub_id);
    const complex V_us = complex_value(port, V_us_id);
    c.lambda_ut = (V_ub * std::conj(V_us)) / (V_tb * std::conj(V_ts));
    c.kappa = 1.0 - ((c.alpha_s_b + c.alpha_s_b) / three_pi) * std::log(c.mu_b / c.m_b_mb);
    c.q2_low_max = real_value(port, q2_low_max_id);
    c.q2_high_min = real_value(port, q2_high_min_id);
    const auto pc = [&](int kind, std::size_t k) { return complex_value(port, pc_ids[static_cast<std::size_t>(kind - 1)][k]); };
    for (std::size_t k = 0; k < 6; ++k) {
        c.pc_low_a[k] = pc(1, k);
        c.pc_low_b[k] = pc(2, k);
        c.pc_low_a_phase[k] = pc(4, k);
        c.pc_low_b_phase[k] = pc(5, k);
    }
    for (std::size_t k = 0; k < 8; ++k) {
        c.pc_high[k] = pc(3, k);
        c.pc_high_phase[k] = pc(6, k);
    }
    for (std::size_t charge = 0; charge < 2; ++charge) {
        c.helicity_shifts[charge] = bv_amplitudes::helicity_shifts_of(
            [&](std::size_t entry, std::size_t part, std::size_t lambda) {
                return real_value(port, shift_ids[charge][entry][part][lambda]);
            });
    }
    load_cfg_dependent_params();
}

std::size_t BKstarllDecay::slot_of(Lepton gen, B_Charge charge) {
    const auto g = static_cast<std::size_t>(gen);
    const auto c = static_cast<std::size_t>(charge);
    return g < 3 && c < 2 ? 3 * c + g : unknown_lepton_slot;
}

KeptKey::Bits BKstarllDecay::lepton_key_now() const {
    if (!keeps_loads()) {
        return {};
    }
    KeptKey key;
    key.add_each(loads, stamp_now(), bins, config.n_threads);
    return std::move(key).take();
}

bool BKstarllDecay::part_in_hand_current() const {
    const KeptKey::Bits& key = lepton_parts[in_hand].key;
    return !key.empty() && key == lepton_key_now();
}

const BKstarllDecay::LeptonSlot* BKstarllDecay::kept_lepton(Lepton gen, B_Charge charge) const {
    const KeptKey::Bits now = lepton_key_now();
    const LeptonSlot& slot = lepton_parts[slot_of(gen, charge)];
    return !now.empty() && lepton_parts[in_hand].key == now && slot.key == now ? &slot : nullptr;
}

bool BKstarllDecay::switch_to_kept_lepton() {
    // A part that no longer stands is never taken again, even where its key
    // would stand once more (bins set back): its bin integrals may be those
    // of what stood in between.
    const KeptKey::Bits now = lepton_key_now();
    for (LeptonSlot& slot : lepton_parts) {
        if (slot.key != now) {
            slot.key.clear();
        }
    }
    in_hand = slot_of(config.gen, config.charge);
    if (lepton_parts[in_hand].key.empty()) {
        return false;
    }
    own_node = NodeValues{};
    integral_nodes.clear();
    kept_watch::note(this, kept_names::lepton_part_taken);
    write_angular_table_of_part();
    return true;
}

bool BKstarllDecay::angular_table_left_out() {
    if (table_superseded == 0 && !diagnostic_tables::deferred()) {
        return false;
    }
    if (diagnostic_tables::deferred()) {
        diagnostic_tables::note_left_out();
    }
    table_left_out = true;
    return true;
}

void BKstarllDecay::begin_observable_series() {
    if (table_superseded == 0) {
        table_left_out = false;
        series_start.reset();
        if (part_in_hand_current()) {
            series_start = SeriesStart{config.gen, config.charge, reloads};
        }
    }
    ++table_superseded;
}

void BKstarllDecay::end_observable_series() {
    if (--table_superseded != 0 || !table_left_out) {
        return;
    }
    table_left_out = false;
    // Back at the part the series began with, loaded no part meanwhile: the
    // table of the part in hand is the one its switch in wrote, as after a
    // series that switched nothing.
    const bool back_at_start = series_start && series_start->gen == config.gen &&
                               series_start->charge == config.charge && series_start->reloads == reloads &&
                               part_in_hand_current();
    if (!back_at_start || diagnostic_tables::deferred()) {
        write_angular_table_of_part();
    }
}

void BKstarllDecay::write_angular_table_of_part() {
    if (angular_table_left_out()) {
        return;
    }
    if (kept_angular().table.size() == 0 || kept_angular().table_unchecked) {
        angular_values(integral_inputs(), AngularTable::WARN_OF_FAILURE, false);
    } else {
        write_kept_angular_table();
    }
}

void BKstarllDecay::repeat_kept_load_output() {
    // A load kept across a statistics workflow, which left the table out,
    // still writes it once the workflow asks for it.
    if (diagnostic_tables::write_requested()) {
        write_angular_table_of_part();
    }
}

void BKstarllDecay::write_kept_angular_table() {
    if (angular_table_left_out()) {
        return;
    }
    if (const std::string failure =
            try_write_table_file("B_Ksll_J.csv", kept_angular().text()->text, kept_angular().text()->id);
        !failure.empty()) {
        // The load's values do not depend on this diagnostic: a working
        // directory that cannot be written is said once.
        warn_once(failure);
    }
}

void BKstarllDecay::load_cfg_dependent_params() {
    if (switch_to_kept_lepton()) {
        shadow_lepton_part();
        return;
    }
    reload_lepton_part();
}

void BKstarllDecay::shadow_lepton_part() {
    if (!kept_shadow::on()) {
        return;
    }
    const auto bits = [](const BKstarllLeptonPart& of) {
        KeptKey key;
        key.add_each(static_cast<const BKstarllLeptonInputs&>(of), static_cast<const BKstarllGrids&>(of),
                     of.J_binned, of.J_binned_bar, of.ff_calculator.fingerprint(), of.qcdf_calculator.fingerprint());
        return key;
    };
    const KeptKey kept = bits(part());
    // Counted as no reload: a series of observables that switched back to
    // its first part writes no table in the shadow mode either.
    const std::uint64_t reloads_before = reloads;
    reload_lepton_part();
    reloads = reloads_before;
    kept_shadow::compare("B -> K* l l lepton part taken at a switch of lepton or charge", kept, bits(part()),
                         "its load, database stamp, bins and thread count are");
}

void BKstarllDecay::reload_lepton_part() {
    ++reloads;
    using bkstarll_decay::id_of;
    using decay_inputs::complex_value;
    using decay_inputs::real_value;
    // Taken before the reads, as a kept load's stamp is.
    KeptKey::Bits key = lepton_key_now();
    const ReadWatch watch;
    own_node = NodeValues{};
    integral_nodes.clear();
    const bool plus = config.charge == B_Charge::B_PLUS;
    const int B_pdg = plus ? 521 : 511;
    const int V_pdg = plus ? 323 : 313;
    BKstarllCache& c = cache;
    BKstarllLeptonPart& p = part();
    rebuild_calculators(p.ff_calculator, p.qcdf_calculator, B_pdg, V_pdg, c.mu_b, c.wilson_cache);
    using PT = ParameterType;
    // Per charge (neutral, charged) and lepton generation, named once.
    static const ParamId lepton_mass_ids[3] = {id_of(PT::SM, "MASS", {11}), id_of(PT::SM, "MASS", {13}),
                                               id_of(PT::SM, "MASS", {15})};
    static const ParamId B_mass_ids[2] = {id_of(PT::FLAVOR, "FMASS", {511}), id_of(PT::FLAVOR, "FMASS", {521})};
    static const ParamId B_life_ids[2] = {id_of(PT::FLAVOR, "FLIFE", {511}), id_of(PT::FLAVOR, "FLIFE", {521})};
    static const ParamId V_mass_ids[2] = {id_of(PT::FLAVOR, "FMASS", {313}), id_of(PT::FLAVOR, "FMASS", {323})};
    static const ParamId V_tb_id = id_of(PT::SM, "VCKM", {2, 2}), V_ts_id = id_of(PT::SM, "VCKM", {2, 1});
    ObsParameterPort& port = *sm_parameters;
    const int gen = static_cast<int>(config.gen);
    p.m_l = real_value(port, gen >= 0 && gen < 3 ? lepton_mass_ids[gen] : id_of(PT::SM, "MASS", {11 + 2 * gen}));
    p.m_B = real_value(port, B_mass_ids[plus ? 1 : 0]);
    p.tau_B = decay_inputs::lifetime_per_GeV(port, B_life_ids[plus ? 1 : 0]);
    p.m_V = real_value(port, V_mass_ids[plus ? 1 : 0]);
    const complex V_tb = complex_value(port, V_tb_id);
    const complex V_ts = complex_value(port, V_ts_id);
    p.N_prefactor = (V_tb * std::conj(V_ts)) * c.G_F * c.alpha_em / std::sqrt(std::pow(p.m_B, 3.0) * 940092.4716603844);
    p.q2_min = 4.0 * p.m_l * p.m_l;
    p.q2_max = (p.m_B - p.m_V) * (p.m_B - p.m_V);
    p.q2_grid_min = std::max(1e-4, 4.0 * p.m_l * p.m_l);
    if (config.ff_type == B_FF_Type::SOFT || config.power_corr_impl == Power_Corrections_Impl::BFS) {
        fill_grid(configured_threads());
    }
    if (config.power_corr_impl == Power_Corrections_Impl::BCvDV) {
        load_BCvDV_inputs();
    }
    if (config.power_corr_impl == Power_Corrections_Impl::KMPW) {
        load_KMPW_inputs();
    }
    const bool left_out = angular_table_left_out();
    if (left_out) {
        // No text of another part, or of another load, may stand for this
        // one's unchecked: the text kept is written only once its inputs are
        // found to be those of the part then in hand.
        kept_angular().table_unchecked = true;
    }
    angular_values(integral_inputs(), left_out ? AngularTable::NONE : AngularTable::WARN_OF_FAILURE, true);
    if (watch.quiet() && in_hand != unknown_lepton_slot) {
        lepton_parts[in_hand].key = std::move(key);
    }
}

void BKstarllDecay::fill_grid(std::size_t n) {
    BKstarllCache& c = cache;
    BKstarllLeptonPart& p = part();
    const bool plus = config.charge == B_Charge::B_PLUS;
    const int B_pdg = plus ? 521 : 511;
    const int V_pdg = plus ? 323 : 313;
    fill_grid_from({.calculator = p.qcdf_calculator,
                    .a = p.q2_grid_min,
                    .b = c.q2_high_min,
                    .threads = n,
                    .make_worker = calculators_like(B_pdg, V_pdg, c.mu_b, c.wilson_cache, p.ff_calculator,
                                                    config.ff_type),
                    .configuration = {static_cast<std::int32_t>(config.ff_src), static_cast<std::int32_t>(config.ff_type),
                                      static_cast<std::int32_t>(config.power_corr_impl),
                                      static_cast<std::int32_t>(config.charge), static_cast<std::int32_t>(config.gen)}});
}

void BKstarllDecay::store_node(std::size_t k, const BVCorrectionGrid::Node& node) {
    BKstarllLeptonPart& p = part();
    p.T_perp_p_grid[k] = node[0][0];
    p.T_perp_m_grid[k] = node[0][1];
    p.T_par_m_grid[k] = node[0][2];
    p.T_perp_p_grid_bar[k] = node[1][0];
    p.T_perp_m_grid_bar[k] = node[1][1];
    p.T_par_m_grid_bar[k] = node[1][2];
}

BKstarllDecay::complex BKstarllDecay::cached(const Grid& G, double q2) const {
    const double a = part().q2_grid_min;
    const double b = cache.q2_high_min;
    // Written so that a NaN q² stays NaN.
    const double x = std::min(std::max(q2, a), b);
    const double p = (x - a) / (b - a) * 99.0;
    // A NaN position, or one beyond the last interval, reads the last entry;
    // the test comes before any conversion to an index.
    if (!(p < 99.0)) {
        return G[99];
    }
    const double floor = std::floor(p);
    if (floor < 0.0) {
        return G[0];
    }
    const auto k = static_cast<std::size_t>(floor);
    if (k > 98) {
        return G[99];
    }
    const double t = p - static_cast<double>(k);
    return (1.0 - t) * G[k] + t * G[k + 1];
}

BKstarllDecay::complex BKstarllDecay::T_perp_p_cached(double q2, bool conjugate) const {
    return cached(conjugate ? part().T_perp_p_grid_bar : part().T_perp_p_grid, q2);
}
BKstarllDecay::complex BKstarllDecay::T_perp_m_cached(double q2, bool conjugate) const {
    return cached(conjugate ? part().T_perp_m_grid_bar : part().T_perp_m_grid, q2);
}
BKstarllDecay::complex BKstarllDecay::T_par_m_cached(double q2, bool conjugate) const {
    return cached(conjugate ? part().T_par_m_grid_bar : part().T_par_m_grid, q2);
}

void BKstarllDecay::load_BCvDV_inputs() {
    using bkstarll_decay::id_of;
    using decay_inputs::real_value;
    ObsParameterPort& port = *sm_parameters;
    BKstarllLeptonPart& p = part();
    const double m_D = real_value(port, id_of(ParameterType::FLAVOR, "FMASS", {421}));
    const double m_Jpsi = real_value(port, id_of(ParameterType::FLAVOR, "FMASS", {443}));
    const double m_psi2S = real_value(port, id_of(ParameterType::FLAVOR, "FMASS", {100443}));
    const double t_plus = 4.0 * m_D * m_D;
    const double t_0 = t_plus - std::sqrt(t_plus * (t_plus - m_psi2S * m_psi2S));
    const auto z = [&](double s) {
        return (std::sqrt(t_plus - s) - std::sqrt(t_plus - t_0)) / (std::sqrt(t_plus - s) + std::sqrt(t_plus - t_0));
    };
    // Read into locals first: a missing entry leaves the members as they were.
    std::array<complex, 3> perp{}, par{};
    std::array<complex, 2> zero{};
    // Real part first, then the imaginary part: the first entry missing is
    // the one named.
    const auto v = [&](int k, int j) {
        const double re = real_value(port, id_of(ParameterType::DECAY, "B_Ks", {19, 1, k, j}));
        const double im = real_value(port, id_of(ParameterType::DECAY, "B_Ks", {19, 2, k, j}));
        return complex(re, im);
    };
    for (int j = 0; j < 3; ++j) {
        perp[static_cast<std::size_t>(j)] = v(1, j);
        par[static_cast<std::size_t>(j)] = v(2, j);
    }
    for (int j = 0; j < 2; ++j) {
        zero[static_cast<std::size_t>(j)] = v(3, j);
    }
    p.vD_t_plus = t_plus;
    p.vD_t_0 = t_0;
    p.vD_z_0 = (std::sqrt(t_plus) - std::sqrt(t_plus - t_0)) / (std::sqrt(t_plus) + std::sqrt(t_plus - t_0));
    p.vD_z_Jpsi = z(m_Jpsi * m_Jpsi);
    p.vD_z_psi2S = z(m_psi2S * m_psi2S);
    p.vD_alpha_perp = perp;
    p.vD_alpha_par = par;
    p.vD_alpha_0 = zero;
}

void BKstarllDecay::load_KMPW_inputs() {
    using bkstarll_decay::id_of;
    using decay_inputs::real_value;
    ObsParameterPort& port = *sm_parameters;
    BKstarllLeptonPart& p = part();
    const double m_Jpsi = (*sm_parameters)(id_of(ParameterType::FLAVOR, "FMASS", {443}), DataType::VALUE).real();
    std::array<double, 3> p1{}, p2{}, p3{};
    for (int j = 0; j < 3; ++j) {
        const auto k = static_cast<std::size_t>(j);
        p1[k] = real_value(port, id_of(ParameterType::DECAY, "B_Ks", {20, j}));
        p2[k] = real_value(port, id_of(ParameterType::DECAY, "B_Ks", {21, 1, j}));
        p3[k] = real_value(port, id_of(ParameterType::DECAY, "B_Ks", {21, 2, j}));
    }
    p.K_q0sq = 1.0;
    p.K_mJpsi2 = m_Jpsi * m_Jpsi;
    p.K_par1 = p1;
    p.K_par2 = p2;
    p.K_par3 = p3;
}

thread_local BKstarllDecay::NodeValues* BKstarllDecay::worker_node = nullptr;

void BKstarllDecay::on_workers(std::size_t items, const std::function<void(std::size_t)>& work) {
    std::size_t n = configured_threads();
    n = std::min(n, items);
    if (n <= 1) {
        for (std::size_t i = 0; i < items; ++i) {
            run_stop::poll();
            work(i);
        }
        return;
    }
    // Each worker's node values on cache lines of their own: they are
    // written at every node.
    struct alignas(64) Own {
        NodeValues values;
    };
    std::vector<Own> nodes(n);
    decay_workers::run_items(items, n, [&](std::size_t slot, std::size_t i) {
        // The calling thread takes part as well: it gets its own node values
        // back whatever the item does.
        struct Installed {
            NodeValues* before;
            explicit Installed(NodeValues* mine) : before(std::exchange(worker_node, mine)) {}
            ~Installed() { worker_node = before; }
        } installed(&nodes[slot].values);
        work(i);
    }, nullptr, decay_workers::AfterCall::SLEEP);
}

void BKstarllDecay::write_table(const char* name, const std::string& header, double first, double step,
                                const std::function<void(std::string&, double)>& row) {
    // Every value is computed before the file is touched; then the text
    // replaces the file in one step, so a reader never sees half a table.
    write_table_file(name, table_text(header, first, step, row));
}

std::string BKstarllDecay::table_text(const std::string& header, double first, double step,
                                      const std::function<void(std::string&, double)>& row) {
    const std::array<double, bkstarll_decay::table_rows> q2 = bkstarll_decay::table_q2(first, step);
    std::string content = header;
    content.reserve(header.size() + q2.size() * 320);
    for (const double x : q2) {
        append_table_number(content, x);
        row(content, x);
        content += '\n';
    }
    return content;
}

void BKstarllDecay::write_table_file(const char* name, const std::string& content, std::uint64_t text_id) {
    const std::string failure = try_write_table_file(name, content, text_id);
    if (!failure.empty()) {
        TOLVARIN_FAIL(std::runtime_error, "FileError", failure);
    }
}

std::string BKstarllDecay::try_write_table_file(const char* name, const std::string& content, std::uint64_t text_id) {
    const std::lock_guard<std::mutex> guard(bkstarll_decay::table_lock());
    auto& written = bkstarll_decay::written_tables();
    // The file under the name is one this process wrote with this text and
    // nobody touched since when its identity is that of a record of it: the
    // record's path is the name's (or another way to the same file). Sought
    // by the file rather than by the path, which costs a call more; a
    // symbolic link under the name is never such a file.
    if (struct stat now {}; !written.empty() && ::lstat(name, &now) == 0) {
        for (const auto& [where, kept] : written) {
            if (bkstarll_decay::same_file(kept, now) &&
                ((text_id != 0 && kept.text_id == text_id) || kept.content == content)) {
                return {};
            }
        }
    }
    const std::string path = bkstarll_decay::absolute_path(name);
    std::string temporary = std::string(name) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return SaidOnce::joined("Cannot write", name, ":", std::strerror(errno));
    }
    const char* data = content.data();
    std::size_t left = content.size();
    int error = ::fchmod(fd, 0644) == 0 ? 0 : errno;
    while (error == 0 && left > 0) {
        const ssize_t count = ::write(fd, data, left);
        if (count < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        data += count;
        left -= static_cast<std::size_t>(count);
    }
    struct stat ours {};
    const bool identified = error == 0 && ::fstat(fd, &ours) == 0;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = bkstarll_decay::replace_file(temporary, name);
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        written.erase(path);
        return SaidOnce::joined("Cannot write", name, ":", std::strerror(error));
    }
    kept_watch::note(this, kept_names::angular_table_written);
    // The identity is read after the rename, which may touch the file's
    // change time; a file already replaced by someone else is not recorded,
    // so that the next load writes again.
    struct stat now {};
    if (path.empty() || !identified || ::stat(name, &now) != 0 || now.st_dev != ours.st_dev ||
        now.st_ino != ours.st_ino) {
        written.erase(path);
        return {};
    }
    written[path] =
        bkstarll_decay::WrittenTable{content, text_id, now.st_dev, now.st_ino, now.st_size, now.st_mtim, now.st_ctim};
    return {};
}

void BKstarllDecay::append_table_number(std::string& text, double x) {
    char out[bkstarll_decay::number_room];
    text.append(out, bkstarll_decay::write_number(out, x));
}

void BKstarllDecay::test_ff() {
    const BVFFCalculator& ff = part().ff_calculator;
    write_table("B_Ksll_FF.csv", "q2,A0,A1,A12,V,T1,T2,T23\n", 0.04468996, 0.09604755020000001,
                [&ff](std::string& out, double q2) {
                    for (int k = 0; k < 7; ++k) {
                        out += ',';
                        append_table_number(out, ff.get(static_cast<BV_FF>(k), q2));
                    }
                });
}

void BKstarllDecay::test_J() { angular_values(integral_inputs(), AngularTable::RAISE_FAILURE, false); }

void BKstarllDecay::angular_row(std::string& out, double q2, FormFactorFreeNode* kept) {
    std::optional<KeptNodeInUse> in_use;
    if (kept != nullptr) {
        in_use.emplace(node_values(), *kept, q2);
    }
    // The twelve coefficients of one row share one set of amplitudes, as
    // each of them would compute it. The line is put together here and
    // appended once: each append to a string is a call.
    char line[24 * (bkstarll_decay::number_room + 1)];
    char* o = line;
    for (const bool conjugate : {false, true}) {
        for (const double J : angular_coefficients(q2, conjugate)) {
            *o++ = ',';
            o = bkstarll_decay::write_number(o, J);
        }
    }
    out.append(line, o);
}

void BKstarllDecay::keep_angular_text(const std::vector<std::uint64_t>& inputs, std::span<const double> q2,
                                      const std::vector<std::string>& texts) {
    std::string content = bkstarll_decay::angular_header;
    content.reserve(content.size() + q2.size() * 320);
    for (std::size_t r = 0; r < q2.size(); ++r) {
        append_table_number(content, q2[r]);
        content += texts[r];
        content += '\n';
    }
    static std::atomic<std::uint64_t> computed_texts{0};
    kept_angular().table.keep(inputs, AngularText{std::move(content), computed_texts.fetch_add(1, std::memory_order_relaxed) + 1});
}

void BKstarllDecay::angular_values(const std::vector<std::uint64_t>& inputs, AngularTable table, bool with_bins) {
    using bkstarll_decay::table_rows;
    AngularValues& kept = kept_angular();
    std::array<double, table_rows> q2{};
    // The text after the q² of each row, when the table's text is not kept.
    std::vector<std::string> texts;
    if (table != AngularTable::NONE && kept.table.find(inputs) == nullptr) {
        // The kept text goes first: a computation that fails keeps none.
        kept.table.clear();
        q2 = bkstarll_decay::table_q2(part().q2_min, (part().q2_max - part().q2_min) / 200.0, part().q2_max);
        texts.resize(table_rows);
    }
    std::optional<BinNodes> nodes;
    if (with_bins) {
        nodes = bin_nodes(inputs);
    }
    const std::size_t rows = texts.size();
    const std::size_t bin_items = nodes ? nodes->quadrature.items() : 0;
    // Row r's node values are kept at r, bin item i's after every row's.
    FormFactorFreeNodes* kept_nodes = nullptr;
    if (rows + bin_items > 0) {
        kept_nodes = &form_factor_free_nodes(form_factor_free_inputs(), table_rows + bin_items);
    }
    // The first failure of the rows and that of the bins, apart: a load needs
    // its bins whatever becomes of its table. Once one of a kind has failed,
    // the others of that kind are skipped.
    std::mutex failure_lock;
    std::exception_ptr row_failure, bin_failure, call_failure;
    std::atomic<bool> rows_failed{false}, bins_failed{false};
    const auto failed = [&](std::exception_ptr& first, std::atomic<bool>& flag) {
        const std::lock_guard<std::mutex> guard(failure_lock);
        if (!first) {
            first = std::current_exception();
        }
        flag.store(true, std::memory_order_relaxed);
    };
    const auto item = [&](std::size_t i) {
        if (i < rows) {
            if (rows_failed.load(std::memory_order_relaxed)) {
                return;
            }
            try {
                // Written in a string of the worker's own and moved in once:
                // neighbouring rows are computed at the same time on other
                // workers, and the slots of the list share cache lines.
                std::string text;
                text.reserve(320);
                angular_row(text, q2[i], &kept_nodes->nodes[i]);
                texts[i] = std::move(text);
            } catch (...) {
                failed(row_failure, rows_failed);
            }
            return;
        }
        if (bins_failed.load(std::memory_order_relaxed)) {
            return;
        }
        try {
            integrate_bin_node(*nodes, i - rows, &kept_nodes->nodes[table_rows + (i - rows)]);
        } catch (...) {
            failed(bin_failure, bins_failed);
        }
    };
    try {
        if (rows + bin_items > 0) {
            on_workers(rows + bin_items, item);
        }
    } catch (...) {
        // The workers could not be started: neither is complete.
        call_failure = std::current_exception();
    }
    if (table != AngularTable::NONE) {
        // The text kept is now that of `inputs`, or none.
        kept.table_unchecked = false;
        try {
            if (call_failure || row_failure) {
                std::rethrow_exception(call_failure ? call_failure : row_failure);
            }
            if (rows > 0) {
                keep_angular_text(inputs, q2, texts);
            }
            if (table == AngularTable::RAISE_FAILURE) {
                write_table_file("B_Ksll_J.csv", kept.text()->text, kept.text()->id);
            } else {
                write_kept_angular_table();
            }
        } catch (const std::exception& error) {
            if (table == AngularTable::RAISE_FAILURE) {
                throw;
            }
            warn_once(error.what());
        }
    }
    if (call_failure || bin_failure) {
        std::rethrow_exception(call_failure ? call_failure : bin_failure);
    }
    if (nodes) {
        const KeptKey::Bits key = kept_shadow::on() ? nodes->key : KeptKey::Bits{};
        store_bin_integrals(std::move(*nodes));
        if (kept_nodes != nullptr) {
            shadow_bin_integrals("B -> K* l l bin integrals J_binned, J_binned_bar (from kept node values)", key,
                                 kept_nodes->witness);
        }
    }
}

void BKstarllDecay::test_T() {
    write_table("B_Ksll_T.csv", "q2,T_perp_p_re,T_perp_p_im,T_perp_m_re,T_perp_m_im,T_par_m_re,T_par_m_im\n",
                part().q2_min, (cache.q2_high_min - part().q2_min) / 200.0, [this](std::string& out, double q2) {
                    for (const complex T :
                         {T_perp_p_cached(q2, false), T_perp_m_cached(q2, false), T_par_m_cached(q2, false)}) {
                        out += ',';
                        append_table_number(out, T.real());
                        out += ',';
                        append_table_number(out, T.imag());
                    }
                });
}

namespace bkstarll_decay {

using D = BKstarllDecay;
using O = Observables;

// Each kind of observable by the name its identifiers begin with, and what
// computes it.
constexpr observable_dispatch::Kind<D> kinds[] = {
    {"dGamma_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, false); }},
    {"dBR_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, true); }},
    {"A_FB", [](D& d, O o) { return d.A_FB_binned(o, false); }},
    {"A_FB_CPV", [](D& d, O o) { return d.A_FB_binned(o, true); }},
    {"q0_A_FB", [](D& d, O o) { return std::vector<ObservableValue>{d.q0(o)}; }},
    {"A_CP", [](D& d, O o) { return d.A_CP_binned(o); }},
    {"F_L", [](D& d, O o) { return d.F_L_binned(o); }},
    {"F_T", [](D& d, O o) { return d.F_T_binned(o); }},
    {"A_T_1", [](D& d, O o) { return d.A_T_1_binned(o); }},
    {"A_T_2", [](D& d, O o) { return d.A_T_2_binned(o); }},
    {"A_T_3", [](D& d, O o) { return d.A_T_3_binned(o); }},
    {"A_T_4", [](D& d, O o) { return d.A_T_4_binned(o); }},
    {"A_T_5", [](D& d, O o) { return d.A_T_5_binned(o); }},
    {"A_T_RE", [](D& d, O o) { return d.A_T_Re_binned(o); }},
    {"A_T_RE_CPV", [](D& d, O o) { return d.A_T_Re_CPV_binned(o); }},
    {"A_IM", [](D& d, O o) { return d.A_Im_binned(o); }},
    {"alpha_K", [](D& d, O o) { return d.alpha_K_binned(o); }},
    {"H_T_1", [](D& d, O o) { return d.H_T_1_binned(o); }},
    {"H_T_2", [](D& d, O o) { return d.H_T_2_binned(o); }},
    {"H_T_3", [](D& d, O o) { return d.H_T_3_binned(o); }},
    // P_1, P_4 and P_5 are A_T_2, H_T_1 and H_T_2 under their own names.
    {"P_1", [](D& d, O o) { return d.A_T_2_binned(o); }},
    {"P_2", [](D& d, O o) { return d.P_2_binned(o); }},
    {"P_3", [](D& d, O o) { return d.P_3_binned(o); }},
    {"P_4", [](D& d, O o) { return d.H_T_1_binned(o); }},
    {"P_5", [](D& d, O o) { return d.H_T_2_binned(o); }},
    {"P_6", [](D& d, O o) { return d.P_6_binned(o); }},
    {"P_8", [](D& d, O o) { return d.P_8_binned(o); }},
    {"P'_4", [](D& d, O o) { return d.Pp_i_binned(4, false, o); }},
    {"P'_5", [](D& d, O o) { return d.Pp_i_binned(5, false, o); }},
    {"P'_6", [](D& d, O o) { return d.Pp_i_binned(6, false, o); }},
    {"P'_8", [](D& d, O o) { return d.Pp_i_binned(8, false, o); }},
    {"P'_4_CPV", [](D& d, O o) { return d.Pp_i_binned(4, true, o); }},
    {"P'_5_CPV", [](D& d, O o) { return d.Pp_i_binned(5, true, o); }},
    {"P'_6_CPV", [](D& d, O o) { return d.Pp_i_binned(6, true, o); }},
    {"P'_8_CPV", [](D& d, O o) { return d.Pp_i_binned(8, true, o); }},
    {"S_1c", [](D& d, O o) { return d.S_i_binned(0, false, o); }},
    {"S_2s", [](D& d, O o) { return d.S_i_binned(1, false, o); }},
    {"S_2c", [](D& d, O o) { return d.S_i_binned(2, false, o); }},
    {"S_3", [](D& d, O o) { return d.S_i_binned(3, false, o); }},
    {"S_4", [](D& d, O o) { return d.S_i_binned(4, false, o); }},
    {"S_5", [](D& d, O o) { return d.S_i_binned(5, false, o); }},
    {"S_7", [](D& d, O o) { return d.S_i_binned(7, false, o); }},
    {"S_8", [](D& d, O o) { return d.S_i_binned(8, false, o); }},
    {"S_9", [](D& d, O o) { return d.S_i_binned(9, false, o); }},
    {"S_6c", [](D& d, O o) { return d.S_i_binned(10, false, o); }},
    {"A_1c", [](D& d, O o) { return d.S_i_binned(0, true, o); }},
    {"A_2s", [](D& d, O o) { return d.S_i_binned(1, true, o); }},
    {"A_FL", [](D& d, O o) { return d.S_i_binned(2, true, o); }},
    {"A_3", [](D& d, O o) { return d.S_i_binned(3, true, o); }},
    {"A_4", [](D& d, O o) { return d.S_i_binned(4, true, o); }},
    {"A_5", [](D& d, O o) { return d.S_i_binned(5, true, o); }},
    {"A_6s", [](D& d, O o) { return d.S_i_binned(6, true, o); }},
    {"A_7", [](D& d, O o) { return d.S_i_binned(7, true, o); }},
    {"A_8", [](D& d, O o) { return d.S_i_binned(8, true, o); }},
    {"A_9", [](D& d, O o) { return d.S_i_binned(9, true, o); }},
    {"A_6c", [](D& d, O o) { return d.S_i_binned(10, true, o); }},
    {"P_1_CPV", [](D& d, O o) { return d.P_i_CPV_binned(1, o); }},
    {"P_2_CPV", [](D& d, O o) { return d.P_i_CPV_binned(2, o); }},
    {"P_3_CPV", [](D& d, O o) { return d.P_i_CPV_binned(3, o); }},
};

// The lepton and charge of each process, by the ending of its identifiers.
struct Process {
    std::string_view ending;
    D::Lepton gen;
    D::B_Charge charge;
};
constexpr Process processes[] = {
    {"_B__K*_e_e", D::Lepton::E, D::B_Charge::B_PLUS},   {"_B__K*_mu_mu", D::Lepton::MU, D::B_Charge::B_PLUS},
    {"_B__K*_tau_tau", D::Lepton::TAU, D::B_Charge::B_PLUS}, {"_B0__K*0_e_e", D::Lepton::E, D::B_Charge::B_0},
    {"_B0__K*0_mu_mu", D::Lepton::MU, D::B_Charge::B_0},  {"_B0__K*0_tau_tau", D::Lepton::TAU, D::B_Charge::B_0},
};

// The mu/e ratios, which choose their leptons themselves, by their
// identifiers and the charge each is of.
struct Dispatch {
    Observables ratio_charged, ratio_neutral;
    observable_dispatch::Places places;
};
const Dispatch& dispatch() {
    static const Dispatch table = [] {
        const Decays decay = Decays::B__Kstar_l_l;
        const Observables ratios[] = {observable_dispatch::named(decay, "R-1_B__K*_l_l"),
                                      observable_dispatch::named(decay, "R-1_B0__K*0_l_l")};
        return Dispatch{ratios[0], ratios[1],
                        observable_dispatch::places(decay, kinds, processes, ratios)};
    }();
    return table;
}

const observable_dispatch::Place* place_of(Observables obs) { return dispatch().places.find(obs); }

}  // namespace bkstarll_decay

bool BKstarllDecay::is_observable_binned(SymbolId<ObservableTag> observable) const {
    const std::optional<Observables> builtin = ObservableMapper::enum_of(observable);
    const observable_dispatch::Place* place = builtin ? bkstarll_decay::place_of(*builtin) : nullptr;
    return place == nullptr || bkstarll_decay::kinds[place->kind].name != "q0_A_FB";
}

std::optional<std::pair<BKstarllDecay::Lepton, BKstarllDecay::B_Charge>>
BKstarllDecay::lepton_and_charge_of(Observables obs) {
    const observable_dispatch::Place* place = bkstarll_decay::place_of(obs);
    if (place == nullptr) {
        return std::nullopt;
    }
    const bkstarll_decay::Process& process = bkstarll_decay::processes[place->process];
    return std::pair{process.gen, process.charge};
}

std::vector<ObservableValue> BKstarllDecay::compute_observable(Observables obs) {
    const bkstarll_decay::Dispatch& table = bkstarll_decay::dispatch();
    if (obs == table.ratio_charged || obs == table.ratio_neutral) {
        return Rm1_BKstar(obs, obs == table.ratio_charged ? B_Charge::B_PLUS : B_Charge::B_0);
    }
    const observable_dispatch::Place* place = bkstarll_decay::place_of(obs);
    if (place == nullptr) {
        decay_inputs::fail_foreign_observable(obs, get_name());
    }
    const bkstarll_decay::Process& process = bkstarll_decay::processes[place->process];
    set_lepton_gen_and_charge(process.gen, process.charge);
    return bkstarll_decay::kinds[place->kind].compute(*this, obs);
}
