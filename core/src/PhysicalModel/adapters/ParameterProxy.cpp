#include "PhysicalModel/adapters/ParameterProxy.h"

#include "Common/Logger.h"
#include "Common/Mapper/DataType.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/Parameters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

const std::unordered_set<ParameterType> ParameterProxy::ALLOWED = {ParameterType::SM, ParameterType::BSM,
                                                                   ParameterType::WILSON};

ParameterProxy::ParameterProxy(ParameterType type) {
    if (ALLOWED.count(type) == 0) {
        const std::string& name = parametertype_mapping().at(type);
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "PhysicalModel cannot access parameter type", name);
    }
    // The provider's constructor creates the type's instance.
    provider = ParameterProvider(type);
}

scalar_t ParameterProxy::operator()(const std::string& block, const LhaID& id) const {
    if (provider.get_type() != ParameterType::WILSON) {
        TOLVARIN_LOG(INFO, "", "Not WILSON");
        return provider(block, id, DataType::VALUE);
    }
    return find(block, id).value_or(scalar_t(0.0, 0.0));
}

std::optional<scalar_t> ParameterProxy::find(const std::string& block, const LhaID& id) const {
    if (provider.get_type() != ParameterType::WILSON) {
        return IParameterProxy::find(block, id);
    }
    // One name, one instance and one block lookup for both questions:
    // coefficient reads are the innermost loop of every observable.
    return Parameters::GetInstance(ParameterType::WILSON)->find_value(BlockName(block), id);
}

namespace parameter_proxy {

// Which block and entries a prepared block name and its keys led to at this
// thread's last read of them, so that the next read of the same keys goes to
// the entries instead of finding the name's key, the block under it and each
// entry again (more than the reads themselves). Only which entry is kept,
// never a value: each value is read from its entry after the block is
// brought up to date, as a lookup does. What was found holds while the
// databases' structure stands (DatabaseChanges::structure: an entry or block
// stored, taken out or replaced, a runtime context installed) and the thread
// reads the same instance; otherwise the keys are looked up again and what
// they find is written over what they found before, in place (a Monte Carlo
// point moves the structure, and remembering anew at every read cost more
// than it saved). A block that has gone sends the read back to the lookup.
//
// One per thread: workers with their own runtime contexts never share one.
class FoundKeys {
public:
    // A read of more keys than this is not remembered (coefficient reads ask
    // for one to three: the orders of one member).
    static constexpr std::size_t kMostKeys = 4;

    struct Found {
        // The name's normal form and the keys as they were when found: the
        // places they are kept at (the caller's prepared tables) pick the
        // record, the texts and keys themselves decide.
        std::string normalized;
        std::vector<LhaID> keys;
        // Where the record was found, and what.
        std::uint64_t structure = 0;
        const BlockAccessor* instance = nullptr;
        std::weak_ptr<Block> block;
        // Per key: its entry, null for a key the block does not hold.
        std::array<const Parameter*, kMostKeys> entries{};

        bool holds(const BlockAccessor* accessor) const {
            return structure == DatabaseChanges::structure() && instance == accessor;
        }
    };

    // The record of the same name and keys, found now or before (see holds());
    // none when there is none yet.
    Found* find(const PreparedBlockName& name, std::span<const LhaID> ids) {
        const auto it = remembered.find(Place{&name, ids.data()});
        if (it == remembered.end()) {
            return nullptr;
        }
        Found& found = it->second;
        if (found.keys.size() != ids.size() || found.normalized != name.normalized ||
            !std::equal(ids.begin(), ids.end(), found.keys.begin())) {
            return nullptr;
        }
        return &found;
    }

    // Writes what a lookup found over the record of the name and keys.
    void remember(const BlockAccessor* accessor, const PreparedBlockName& name, std::span<const LhaID> ids,
                  std::uint64_t structure, const std::shared_ptr<Block>& block,
                  std::span<const Parameter* const> entries) {
        // The places are the callers' prepared tables, a few hundred at most;
        // a table grown past that is some other pattern and starts again.
        if (remembered.size() >= kMostRemembered) {
            remembered.clear();
        }
        Found& found = remembered[Place{&name, ids.data()}];
        if (found.normalized != name.normalized) {
            found.normalized = name.normalized;
        }
        if (found.keys.size() != ids.size() || !std::equal(ids.begin(), ids.end(), found.keys.begin())) {
            found.keys.assign(ids.begin(), ids.end());
        }
        found.structure = structure;
        found.instance = accessor;
        found.block = block;
        std::copy(entries.begin(), entries.end(), found.entries.begin());
    }

private:
    static constexpr std::size_t kMostRemembered = 4096;

    struct Place {
        const PreparedBlockName* name;
        const LhaID* keys;
        bool operator==(const Place&) const = default;
    };
    struct PlaceHash {
        std::size_t operator()(const Place& place) const {
            const auto a = reinterpret_cast<std::uintptr_t>(place.name);
            const auto b = reinterpret_cast<std::uintptr_t>(place.keys);
            return std::hash<std::uintptr_t>{}(a * 0x9e3779b97f4a7c15ULL ^ b);
        }
    };
    std::unordered_map<Place, Found, PlaceHash> remembered;
};

FoundKeys& found_keys() {
    thread_local FoundKeys found;
    return found;
}

}  // namespace parameter_proxy

void ParameterProxy::values_or_zero(const PreparedBlockName& block, std::span<const LhaID> ids,
                                    std::span<scalar_t> out) const {
    (void)values_or_zero_in_standing_block(block, ids, out);
}

// The block stands at the read's end when its name led to it under a
// structure that still holds then: a block is taken out only by a change of
// the structure.
bool ParameterProxy::values_or_zero_in_standing_block(const PreparedBlockName& block, std::span<const LhaID> ids,
                                                      std::span<scalar_t> out) const {
    if (provider.get_type() != ParameterType::WILSON) {
        CoefficientReadRecord::note_unfollowed();
        IParameterProxy::values_or_zero(block, ids, out);
        return false;
    }
    const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
    const BlockAccessor& accessor = *wilson->get_accessor();
    parameter_proxy::FoundKeys& found_keys = parameter_proxy::found_keys();
    const bool rememberable = ids.size() <= parameter_proxy::FoundKeys::kMostKeys;
    parameter_proxy::FoundKeys::Found* found = rememberable ? found_keys.find(block, ids) : nullptr;
    std::size_t first_looked_up = 0;
    if (found != nullptr && found->holds(&accessor)) {
        if (const std::shared_ptr<Block> stored = found->block.lock()) {
            // As a lookup does: the block is brought up to date before each
            // entry is found, and a recomputation that stored entries sends
            // the rest of the read back to the lookup.
            for (; first_looked_up < ids.size(); ++first_looked_up) {
                stored->ensure_up_to_date();
                if (DatabaseChanges::structure() != found->structure) {
                    break;
                }
                const Parameter* entry = found->entries[first_looked_up];
                out[first_looked_up] = entry == nullptr ? scalar_t(0.0, 0.0) : entry->get_val_in(stored);
            }
            if (first_looked_up == ids.size()) {
                CoefficientReadRecord::note_entries(stored, std::span<const Parameter* const>(found->entries.data(),
                                                                                              ids.size()));
                return DatabaseChanges::structure() == found->structure;
            }
        }
    }
    const std::uint64_t structure_found = DatabaseChanges::structure();
    const std::string* key = accessor.key_of_normalized(block.normalized);
    if (key == nullptr) {
        // No such block: zeros while the structure stands.
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(first_looked_up), out.end(), scalar_t(0.0, 0.0));
        return false;
    }
    const auto stored = static_cast<const BlockAccessor::Base&>(accessor).find(*key);
    // Remembered only when every key was answered from the block itself, and
    // the structure stood throughout.
    const std::uint64_t structure_before = DatabaseChanges::structure();
    bool remember = rememberable && first_looked_up == 0;
    std::array<const Parameter*, parameter_proxy::FoundKeys::kMostKeys> entries{};
    for (std::size_t i = first_looked_up; i < ids.size(); ++i) {
        if (stored != accessor.end() && stored->second) {
            const std::shared_ptr<Parameter>* entry = stored->second->find_entry(ids[i]);
            if (entry == nullptr) {
                out[i] = scalar_t(0.0, 0.0);
                continue;
            }
            if (*entry) {
                if (remember) entries[i] = entry->get();
                out[i] = (*entry)->get_val_in(stored->second);
                continue;
            }
        }
        remember = false;
        CoefficientReadRecord::note_unfollowed();
        // A name without its block, or an empty entry: as the read by text
        // answers.
        out[i] = find(block.name, ids[i]).value_or(scalar_t(0.0, 0.0));
    }
    if (stored != accessor.end() && stored->second) {
        if (first_looked_up == 0 && rememberable) {
            CoefficientReadRecord::note_entries(stored->second,
                                                std::span<const Parameter* const>(entries.data(), ids.size()));
        } else {
            CoefficientReadRecord::note_unfollowed();
        }
    }
    if (remember && DatabaseChanges::structure() == structure_before) {
        found_keys.remember(&accessor, block, ids, structure_before, stored->second,
                            std::span<const Parameter* const>(entries.data(), ids.size()));
    }
    return DatabaseChanges::structure() == structure_found;
}

bool ParameterProxy::exist(const std::string& block, const LhaID& id) const { return provider.exists(block, id); }

double ParameterProxy::get_scale(const std::string& block) const { return provider.get_scale(block); }

bool ParameterProxy::has_block(const std::string& block) const {
    return Parameters::GetInstance(provider.get_type())->get_accessor()->contains(block);
}

bool ParameterProxy::has_prepared_block(const PreparedBlockName& block) const {
    return Parameters::GetInstance(provider.get_type())->get_accessor()->contains_normalized(block.normalized,
                                                                                            block.name);
}
