#include "PhysicalModel/adapters/ParameterProxy.h"

#include "Common/Logger.h"
#include "Common/Mapper/DataType.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/Parameters.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <stdexcept>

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
// brought up to date, as a lookup does. Forgotten as a whole when the
// databases' structure moved (DatabaseChanges::structure: an entry or block
// stored, taken out or replaced, a runtime context installed) or the thread
// reads another instance; a block that has gone sends the read back to the
// lookup.
//
// One per thread: workers with their own runtime contexts never share one.
class FoundKeys {
public:
    struct Found {
        // Where the caller keeps the name and the keys (its prepared tables),
        // checked first; the texts and keys themselves decide.
        const PreparedBlockName* name_at = nullptr;
        const LhaID* keys_at = nullptr;
        std::string normalized;
        std::vector<LhaID> keys;
        std::weak_ptr<Block> block;
        // Per key: its entry, null for a key the block does not hold.
        std::vector<const Parameter*> entries;
    };

    // What the same name and keys led to, none when not remembered or when
    // the structure or the instance moved since.
    Found* find(const BlockAccessor* accessor, const PreparedBlockName& name, std::span<const LhaID> ids) {
        if (!current(accessor)) {
            return nullptr;
        }
        for (Found& found : remembered) {
            if (found.name_at == &name && found.keys_at == ids.data() && found.keys.size() == ids.size() &&
                found.normalized == name.normalized && std::equal(ids.begin(), ids.end(), found.keys.begin())) {
                return &found;
            }
        }
        return nullptr;
    }

    void remember(const BlockAccessor* accessor, const PreparedBlockName& name, std::span<const LhaID> ids,
                  const std::shared_ptr<Block>& block, std::vector<const Parameter*> entries) {
        current(accessor);
        // A block that has gone leaves its keys behind: they are found anew.
        std::erase_if(remembered, [&](const Found& found) {
            return found.name_at == &name && found.keys_at == ids.data();
        });
        // Readers ask for a few dozen keys in turn; a table grown past that
        // is some other pattern and starts again.
        if (remembered.size() >= kMostRemembered) {
            remembered.clear();
        }
        remembered.push_back(Found{&name, ids.data(), name.normalized, std::vector<LhaID>(ids.begin(), ids.end()),
                                   block, std::move(entries)});
    }

    std::uint64_t structure_seen() const { return structure; }

private:
    static constexpr std::size_t kMostRemembered = 64;

    // Whether what was found still stands; forgets it otherwise.
    bool current(const BlockAccessor* accessor) {
        const std::uint64_t now = DatabaseChanges::structure();
        if (now == structure && accessor == instance) {
            return true;
        }
        remembered.clear();
        structure = now;
        instance = accessor;
        return false;
    }

    std::uint64_t structure = 0;
    const BlockAccessor* instance = nullptr;
    std::vector<Found> remembered;
};

FoundKeys& found_keys() {
    thread_local FoundKeys found;
    return found;
}

}  // namespace parameter_proxy

void ParameterProxy::values_or_zero(const PreparedBlockName& block, std::span<const LhaID> ids,
                                    std::span<scalar_t> out) const {
    if (provider.get_type() != ParameterType::WILSON) {
        IParameterProxy::values_or_zero(block, ids, out);
        return;
    }
    const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
    const BlockAccessor& accessor = *wilson->get_accessor();
    parameter_proxy::FoundKeys& found_keys = parameter_proxy::found_keys();
    std::size_t first_looked_up = 0;
    if (parameter_proxy::FoundKeys::Found* found = found_keys.find(&accessor, block, ids)) {
        if (const std::shared_ptr<Block> stored = found->block.lock()) {
            // As a lookup does: the block is brought up to date before each
            // entry is found, and a recomputation that stored entries sends
            // the rest of the read back to the lookup.
            for (; first_looked_up < ids.size(); ++first_looked_up) {
                stored->ensure_up_to_date();
                if (DatabaseChanges::structure() != found_keys.structure_seen()) {
                    break;
                }
                const Parameter* entry = found->entries[first_looked_up];
                out[first_looked_up] = entry == nullptr ? scalar_t(0.0, 0.0) : entry->get_val();
            }
            if (first_looked_up == ids.size()) {
                return;
            }
        }
    }
    const std::string* key = accessor.key_of_normalized(block.normalized);
    if (key == nullptr) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(first_looked_up), out.end(), scalar_t(0.0, 0.0));
        return;
    }
    const auto stored = static_cast<const BlockAccessor::Base&>(accessor).find(*key);
    // Remembered only when every key was answered from the block itself, and
    // the structure stood throughout.
    const std::uint64_t structure_before = DatabaseChanges::structure();
    bool rememberable = first_looked_up == 0;
    std::vector<const Parameter*> entries;
    for (std::size_t i = first_looked_up; i < ids.size(); ++i) {
        if (stored != accessor.end() && stored->second) {
            const std::shared_ptr<Parameter>* entry = stored->second->find_entry(ids[i]);
            if (entry == nullptr) {
                out[i] = scalar_t(0.0, 0.0);
                if (rememberable) entries.push_back(nullptr);
                continue;
            }
            if (*entry) {
                if (rememberable) entries.push_back(entry->get());
                out[i] = (*entry)->get_val();
                continue;
            }
        }
        rememberable = false;
        // A name without its block, or an empty entry: as the read by text
        // answers.
        out[i] = find(block.name, ids[i]).value_or(scalar_t(0.0, 0.0));
    }
    if (rememberable && DatabaseChanges::structure() == structure_before) {
        found_keys.remember(&accessor, block, ids, stored->second, std::move(entries));
    }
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
