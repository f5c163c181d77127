#include "BusinessLogic/adapters/ObsParameterProxy.h"

#include "Common/Logger.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include <stdexcept>

namespace obs_parameter_proxy {

// Whether a type is one of business_logic_parameter_types(), by its value:
// asked at every read.
bool readable(ParameterType type) {
    static const std::uint32_t mask = [] {
        std::uint32_t bits = 0;
        for (const ParameterType t : ObsParameterProxy::business_logic_parameter_types()) {
            bits |= 1u << static_cast<std::uint32_t>(t);
        }
        return bits;
    }();
    const auto bit = static_cast<std::uint32_t>(type);
    return bit < 32 && (mask >> bit & 1u) != 0;
}

void require_readable(ParameterType type) {
    if (!readable(type)) {
        const std::string& type_name = parametertype_mapping().at(type);
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "BusinessLogic cannot access parameter type", type_name);
    }
}

// Which entry each identifier named when this thread last read it, so that
// the next read goes to the entry itself instead of looking it up by name
// (the type's database, the block's name, the index: several times the cost
// of reading). Only which entry is kept, never a value: every read asks the
// entry, after bringing the block that stores it up to date as a lookup
// does. Forgotten as a whole when the databases' structure moved
// (DatabaseChanges::structure) or the thread reads another runtime context;
// an entry or block that has gone sends the read back to the lookup.
//
// One per thread: workers with their own runtime contexts never share one.
class FoundEntries {
public:
    std::optional<scalar_t> value(const ParamId& id) {
        if (!current()) {
            return std::nullopt;
        }
        const Entries::value_type* found = recently_asked(id);
        if (found == nullptr) {
            const auto it = entries.find(id);
            if (it == entries.end()) {
                return std::nullopt;
            }
            found = &*it;
            remember_address(id, found);
        }
        const std::shared_ptr<Block> block = found->second.block.lock();
        const std::shared_ptr<Parameter> entry = found->second.entry.lock();
        if (!block || !entry) {
            const auto gone = entries.find(found->first);
            forget_addresses();
            entries.erase(gone);
            return std::nullopt;
        }
        // A dependent block brought up to date may store new entries (and
        // whatever installs a runtime context moves the same count).
        block->ensure_up_to_date();
        if (DatabaseChanges::structure() != structure) {
            current();
            return std::nullopt;
        }
        return entry->get_val_in(block);
    }

    // After a lookup of id succeeded.
    void remember(const ParamId& id) {
        const std::shared_ptr<BlockAccessor>& accessor =
            Parameters::GetInstance(id.parameter_type().value())->get_accessor();
        const std::shared_ptr<Block>* block = accessor ? accessor->find(id.block()) : nullptr;
        if (block == nullptr || !*block || !(*block)->contains(id.id())) {
            return;
        }
        std::shared_ptr<Parameter> entry = (*block)->entry(id.id());
        current();
        entries.insert_or_assign(id, Found{*block, std::move(entry)});
    }

private:
    struct Found {
        std::weak_ptr<Block> block;
        std::weak_ptr<Parameter> entry;
    };

    // Whether what was found still stands; forgets it otherwise.
    bool current() {
        const std::uint64_t now = DatabaseChanges::structure();
        const void* context = ParameterServices::current_context();
        if (now == structure && context == runtime_context) {
            return true;
        }
        entries.clear();
        forget_addresses();
        structure = now;
        runtime_context = context;
        return false;
    }

    std::uint64_t structure = 0;
    const void* runtime_context = nullptr;
    // By the block's own names (a database finds a block by any of them):
    // names that merely share an alias are equal identifiers, yet may name
    // different blocks. Most names have one alias, compared as a string.
    struct SameName {
        static bool same_names(const BlockName& a, const BlockName& b) {
            const auto& x = a.aliases();
            const auto& y = b.aliases();
            if (x.size() != y.size() || a.canonical() != b.canonical()) return false;
            return x.size() == 1 ? *x.begin() == *y.begin() : x == y;
        }
        bool operator()(const ParamId& a, const ParamId& b) const {
            return a.parameter_type() == b.parameter_type() && a.id() == b.id() && same_names(a.block(), b.block());
        }
    };
    using Entries = std::unordered_map<ParamId, Found, std::hash<ParamId>, SameName>;
    Entries entries;
    // By the identifier's address: the element of `entries` found for it
    // (elements stay where they are until taken out, and the addresses are
    // all forgotten whenever one is). Open addressing with linear probing,
    // never more than half full: a pass over the ten decays reads a few
    // hundred identifiers, and a table of a few dozen slots chosen by the
    // address alone sent two of every three reads back to hashing names.
    struct Recent {
        const ParamId* asked = nullptr;
        const Entries::value_type* found = nullptr;
    };
    static constexpr std::size_t kRecentSlots = 1024;
    std::array<Recent, kRecentSlots> recent{};
    std::size_t recent_count = 0;

    // The slot where the probe for this address starts.
    static std::size_t home_of(const ParamId& id) {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&id));
        return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> 54) & (kRecentSlots - 1);
    }
    // The slot that holds this address, or the empty one its probe met.
    Recent& slot_of(const ParamId& id) {
        std::size_t at = home_of(id);
        while (recent[at].asked != nullptr && recent[at].asked != &id) {
            at = (at + 1) & (kRecentSlots - 1);
        }
        return recent[at];
    }

    // The identifier found last at the address asked, when it is the one
    // asked now: a decay asks for its inputs through identifiers made once,
    // and finding them by address spares hashing their names. The names are
    // still compared, so that another identifier made at the same address is
    // found by its names.
    const Entries::value_type* recently_asked(const ParamId& id) {
        const Recent& last = slot_of(id);
        return last.asked == &id && SameName{}(last.found->first, id) ? last.found : nullptr;
    }
    void remember_address(const ParamId& id, const Entries::value_type* found) {
        Recent& slot = slot_of(id);
        if (slot.asked == nullptr) {
            if (recent_count + 1 > kRecentSlots / 2) {
                // Mostly temporaries read once: start again.
                forget_addresses();
                remember_address(id, found);
                return;
            }
            ++recent_count;
        }
        slot = Recent{&id, found};
    }
    void forget_addresses() {
        recent.fill(Recent{});
        recent_count = 0;
    }
};

FoundEntries& found_entries() {
    thread_local FoundEntries found;
    return found;
}

}  // namespace obs_parameter_proxy

const std::unordered_set<ParameterType>& ObsParameterProxy::business_logic_parameter_types() {
    static const std::unordered_set<ParameterType> types{ParameterType::SM,     ParameterType::BSM,
                                                         ParameterType::FLAVOR, ParameterType::WILSON,
                                                         ParameterType::DECAY,  ParameterType::OBSERVABLE};
    return types;
}

ObsParameterProxy::ObsParameterProxy(ParameterType type) {
    obs_parameter_proxy::require_readable(type);
    Parameters::GetInstance(type);
    typed_provider = ParameterProvider(type);
}

scalar_t ObsParameterProxy::operator()(const ParamId& id, DataType what) {
    if (!id.parameter_type()) {
        TOLVARIN_LOG(WARN, "", "LogicError", "Use of untyped ParamId in ParameterProvider.");
    }
    const ParameterType type = id.parameter_type().value();
    obs_parameter_proxy::require_readable(type);
    if (what != DataType::VALUE) {
        if (type == ParameterType::WILSON && !untyped_provider.exists(id)) {
            return scalar_t(0.0, 0.0);
        }
        return untyped_provider(id, what);
    }
    obs_parameter_proxy::FoundEntries& found = obs_parameter_proxy::found_entries();
    if (const std::optional<scalar_t> value = found.value(id)) {
        return *value;
    }
    if (type == ParameterType::WILSON && !untyped_provider.exists(id)) {
        return scalar_t(0.0, 0.0);
    }
    const scalar_t value = untyped_provider(id, what);
    found.remember(id);
    return value;
}

scalar_t ObsParameterProxy::operator()(const std::string& block, const LhaID& index, DataType what) const {
    if (typed_provider.get_type() == ParameterType::WILSON && !typed_provider.exists(block, index)) {
        return scalar_t(0.0, 0.0);
    }
    return typed_provider(block, index, what);
}

std::shared_ptr<Parameter> ObsParameterProxy::get_parameter(const ParamId& id) const {
    return untyped_provider.get_parameter(id);
}

bool ObsParameterProxy::holds(const ParamId& id) const { return untyped_provider.exists(id); }
