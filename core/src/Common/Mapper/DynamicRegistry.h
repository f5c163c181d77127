#pragma once

#include "Common/Mapper/SymbolId.h"
#include "Common/WriterPriorityMutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Every known name of one kind of identifier: the built-in names and those a
// script registers at run time, each with its aliases and an optional external
// identifier (an FLHA code). Names and aliases are found in any letter case.
// Nothing is ever removed.
template <class Tag, class Ext, class Hash>
class DynamicRegistry {
public:
    struct Entry {
        std::string canonical;             // the name as registered, case kept
        std::vector<std::string> aliases;  // as registered
        std::optional<Ext> external;
        bool builtin = false;
    };

    // Registers `id` with its aliases and external identifier. Returns false,
    // changing nothing, when the name belongs to a built-in entry. A name
    // registered before is replaced whole; keys of aliases given only before
    // keep leading to it. Aliases that are built-in names are skipped.
    bool register_id(const SymbolId<Tag>& id, std::vector<std::string> aliases,
                     std::optional<Ext> external, bool builtin) {
        const std::string key = id.key();
        Entry entry{id.name, std::move(aliases), std::move(external), builtin};
        std::unique_lock lock(mutex_);
        auto [it, inserted] = by_name_.try_emplace(key, entry);
        if (!inserted) {
            if (it->second.builtin) {
                return false;
            }
            it->second = entry;
        }
        generation_.fetch_add(1, std::memory_order_release);
        for (const std::string& alias : entry.aliases) {
            auto [alias_it, alias_new] = by_name_.try_emplace(symbol_case::folded(alias), entry);
            if (!alias_new && !alias_it->second.builtin) {
                alias_it->second = entry;
            }
        }
        if (entry.external) {
            by_external_.insert_or_assign(*entry.external, key);
        }
        return true;
    }

    // Enters every row of a name table as built-in, in value order, with the
    // row's external identifier when `externals` has one. A name met twice
    // keeps its first row.
    template <class Enum>
    void register_builtins(const std::map<Enum, std::string>& names, const std::map<Enum, Ext>& externals) {
        for (const auto& [value, name] : names) {
            auto ext = externals.find(value);
            register_id(SymbolId<Tag>(name), {},
                        ext == externals.end() ? std::nullopt : std::optional<Ext>(ext->second), true);
        }
    }

    // The canonical name of the entry filed under `name` or an alias of it.
    std::optional<std::string> find(std::string_view name) const {
        std::shared_lock lock(mutex_);
        const Entry* entry = entry_under(symbol_case::folded(name));
        return entry ? std::optional<std::string>(entry->canonical) : std::nullopt;
    }

    // As `find`, as an identifier; std::runtime_error "unknown" when absent.
    SymbolId<Tag> id_of(std::string_view name) const {
        if (auto canonical = find(name)) {
            return SymbolId<Tag>(std::move(*canonical));
        }
        throw std::runtime_error("unknown");
    }

    std::optional<Entry> lookup(std::string_view name) const {
        std::shared_lock lock(mutex_);
        const Entry* entry = entry_under(symbol_case::folded(name));
        return entry ? std::optional<Entry>(*entry) : std::nullopt;
    }

    // The canonical name of the entry that the external identifier leads to.
    std::optional<std::string> find_external(const Ext& external) const {
        std::shared_lock lock(mutex_);
        auto it = by_external_.find(external);
        if (it == by_external_.end()) {
            return std::nullopt;
        }
        const Entry* entry = entry_under(it->second);
        return entry ? std::optional<std::string>(entry->canonical) : std::nullopt;
    }

    // Gives the entry filed under exactly this key (not its other aliases) the
    // external identifier, and lets the identifier lead to that key. False when
    // nothing is filed under `name`.
    bool set_external(std::string_view name, Ext external) {
        const std::string key = symbol_case::folded(name);
        std::unique_lock lock(mutex_);
        auto it = by_name_.find(key);
        if (it == by_name_.end()) {
            return false;
        }
        it->second.external = external;
        generation_.fetch_add(1, std::memory_order_release);
        by_external_.insert_or_assign(std::move(external), key);
        return true;
    }

    // Moves on with every registration that changes an entry: whoever keeps
    // what a name resolved to takes it before resolving and compares it later
    // to know whether that still holds. Read without the lock.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // The canonical name of each distinct entry once, in no particular order.
    std::vector<std::string> names() const {
        std::shared_lock lock(mutex_);
        std::vector<std::string> result;
        std::unordered_set<std::string> seen;
        for (const auto& [key, entry] : by_name_) {
            if (seen.insert(symbol_case::folded(entry.canonical)).second) {
                result.push_back(entry.canonical);
            }
        }
        return result;
    }

private:
    const Entry* entry_under(const std::string& key) const {
        auto it = by_name_.find(key);
        return it == by_name_.end() ? nullptr : &it->second;
    }

    // Guards both maps: scripts register while worker threads look names up,
    // and a registration must not wait for the lookups to pause.
    mutable WriterPriorityMutex mutex_;
    std::unordered_map<std::string, Entry> by_name_;          // folded name or alias -> entry
    std::unordered_map<Ext, std::string, Hash> by_external_;  // external -> folded canonical name
    std::atomic<std::uint64_t> generation_{0};
};
