#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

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
        for (char c : key.block) mix(static_cast<unsigned char>(c));
        for (int i = 0; i < key.size; ++i) mix(static_cast<std::uint64_t>(key.parts[i]));
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

const ParamId& entry_id(ParameterType type, std::string_view block, std::initializer_list<long> id) {
    EntryKey key;
    const bool fits = block.size() < key.block.size() && id.size() <= key.parts.size();
    if (!fits) {
        // Never met by the bodies; made afresh, kept only for this call.
        thread_local ParamId spare;
        spare = ParamId(type, BlockName(std::string(block)), lha_index(id));
        return spare;
    }
    key.type = static_cast<int>(type);
    std::memcpy(key.block.data(), block.data(), block.size());
    for (long part : id) key.parts[key.size++] = part;
    thread_local std::unordered_map<EntryKey, ParamId, EntryKeyHash> made;
    const auto it = made.find(key);
    if (it != made.end()) return it->second;
    return made.emplace(key, ParamId(type, BlockName(std::string(block)), lha_index(id))).first->second;
}

}  // namespace susy_reads
