#pragma once

#include "BusinessLogic/domain/KeptWatchNames.h"
#include "Common/KeptValues.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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
