/*
 * Turns a type, a block text and an index list into a ParamId built once per thread, and hands out
 * references to it. Both entry_id overloads go through kept_id, which packs the request into a
 * fixed-size EntryKey and looks it up in a thread_local map, so threads share nothing and need no
 * lock. PrimedHiggsInputs::read goes through a ViewEntries of its own instead, which remembers
 * where the entries are and reads their values anew.
 */
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

#include "PhysicalModel/domain/SusyMatching/ViewEntries.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace susy_reads {

namespace {

// An entry as the bodies name it: type, block text and up to five indices,
// compared by content (never by the address of the block text).
struct EntryKey {
    int type = 0;
    std::array<char, 24> block{};
    std::array<long, 5> parts{};
    int size = 0;
    bool operator==(const EntryKey& other) const {
        return type == other.type && size == other.size && block == other.block && parts == other.parts;
    }
};

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& key) const {
        std::uint64_t h = 1469598103934665603ULL ^ static_cast<std::uint64_t>(key.type);
        auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ULL; };
        for (char c : key.block) {
            if (c == 0) break;
            mix(static_cast<unsigned char>(c));
        }
        for (int i = 0; i < key.size; ++i) mix(static_cast<std::uint64_t>(key.parts[i]));
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

namespace {

template <class Parts>
const ParamId& kept_id(ParameterType type, std::string_view block, const Parts& id) {
    EntryKey key;
    // A block text of 23 characters still fits and leaves a closing zero in the key; 24 characters
    // or a sixth index take the branch below.
    if (block.size() >= key.block.size() || id.size() > key.parts.size()) {
        // Never met by the bodies; made afresh, kept only until the next such call.
        thread_local ParamId spare;
        spare = ParamId(type, BlockName(std::string(block)), LhaID(std::vector<std::int64_t>(id.begin(), id.end())));
        return spare;
    }
    key.type = static_cast<int>(type);
    std::memcpy(key.block.data(), block.data(), block.size());
    for (auto part : id) key.parts[key.size++] = static_cast<long>(part);
    // Nothing is erased from this map, and a rehash does not move its elements, so a returned
    // reference stays good until the thread ends.
    thread_local std::unordered_map<EntryKey, ParamId, EntryKeyHash> made;
    const auto it = made.find(key);
    if (it != made.end()) return it->second;
    return made
        .emplace(key, ParamId(type, BlockName(std::string(block)),
                              LhaID(std::vector<std::int64_t>(id.begin(), id.end()))))
        .first->second;
}

}  // namespace

const ParamId& entry_id(ParameterType type, std::string_view block, std::initializer_list<long> id) {
    return kept_id(type, block, id);
}

const ParamId& entry_id(ParameterType type, std::string_view block, const LhaID& id) {
    return kept_id(type, block, id.parts());
}

PrimedHiggsInputs PrimedHiggsInputs::read(const ParamSrc& src) {
    PrimedHiggsInputs in{};
    thread_local susy_matching::ViewEntries entries;
    // On a thread's first call this lambda runs twice: once to list the entries, with 0 for each
    // value, and once with the real values. The reads must therefore stay unconditional and in a
    // fixed order.
    entries.read_each(src, [&](auto&& read) {
        using enum ParameterType;
        in.mw = double(read(SM, "MASS", {24}));
        in.g = double(read(SM, "GAUGE", {2}));
        in.ms = read(SM, "MASS_EW_SCALE", {3});
        in.tb = double(read(BSM, "MINPAR", {3}));
        in.mh = double(read(BSM, "MASS", {37}));
    });
    return in;
}

}  // namespace susy_reads
