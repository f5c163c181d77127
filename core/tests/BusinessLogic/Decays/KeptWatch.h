#pragma once

#include "Common/KeptValues.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

// The names the decays and calculators note their kept values under
// (kept_watch::note).
namespace kept_names {
inline constexpr std::string_view bkll_grid = "B -> K l l grid parts of T_P";
inline constexpr std::string_view bvll_grid = "B -> V l l correction grid";
inline constexpr std::string_view angular_table_written = "B -> K* l l angular table written";
inline constexpr std::string_view lepton_part_taken = "B -> K* l l lepton part taken kept";
inline constexpr std::string_view node_value = "B -> K* l l form-factor-free node value";
// The A⊥, A∥ and A0 pairs, At and AS of a node, in this order.
inline constexpr std::string_view amplitude_pairs[5] = {
    "B -> K* l l A_perp pair at a node", "B -> K* l l A_par pair at a node", "B -> K* l l A_0 pair at a node",
    "B -> K* l l A_t at a node", "B -> K* l l A_S at a node"};
inline constexpr std::string_view spectator_integral = "QCD-factorisation spectator integral";
inline constexpr std::string_view spectator_point = "QCD-factorisation spectator point";
}  // namespace kept_names

// What the decays and calculators noted while it stands, by owner and name:
// a test makes one, runs what it counts, and reads the notes. One stands at a
// time; the watcher it replaced is set back when it goes.
class KeptWatch {
public:
    KeptWatch() : saved(kept_watch::watcher.load()) {
        current() = this;
        kept_watch::watcher.store(&record);
    }
    ~KeptWatch() {
        kept_watch::watcher.store(saved);
        current() = nullptr;
    }
    KeptWatch(const KeptWatch&) = delete;
    KeptWatch& operator=(const KeptWatch&) = delete;

    // The notes of `what` by `owner`.
    std::size_t count(const void* owner, std::string_view what) const {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = notes.find({owner, std::string(what)});
        return found == notes.end() ? 0 : found->second;
    }
    // The notes of `what` by any owner.
    std::size_t count(std::string_view what) const {
        const std::lock_guard<std::mutex> guard(lock);
        std::size_t total = 0;
        for (const auto& [key, n] : notes) {
            total += key.second == what ? n : 0;
        }
        return total;
    }
    // The owners that noted `what`.
    std::size_t owners(std::string_view what) const {
        const std::lock_guard<std::mutex> guard(lock);
        std::set<const void*> seen;
        for (const auto& [key, n] : notes) {
            if (key.second == what) seen.insert(key.first);
        }
        return seen.size();
    }
    // The grids `decay` filled, whichever kind of grid it has.
    template <class Decay>
    std::size_t grid_fills(const Decay& decay) const {
        return count(&decay, kept_names::bkll_grid) + count(&decay, kept_names::bvll_grid);
    }
    void clear() {
        const std::lock_guard<std::mutex> guard(lock);
        notes.clear();
    }

private:
    static KeptWatch*& current() {
        static KeptWatch* standing = nullptr;
        return standing;
    }
    static void record(const void* owner, std::string_view what) {
        KeptWatch& watch = *current();
        const std::lock_guard<std::mutex> guard(watch.lock);
        ++watch.notes[{owner, std::string(what)}];
    }

    kept_watch::Watcher saved;
    mutable std::mutex lock;
    std::map<std::pair<const void*, std::string>, std::size_t> notes;
};
