#include "Core/adapters/Freezer.h"

#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"

#include <typeinfo>
#include <vector>

namespace freezer_walk {

// Whether the object's type is exactly T. Compares the type records by
// address: a copy of a record elsewhere (another shared object) only sends
// the entry down the general path, which handles every kind.
template <typename T, typename U>
bool is_exactly(const U& object) {
    return &typeid(object) == &typeid(T);
}

// A dependent value frozen while out of date would keep what it held before
// its last change of sources (nothing at all before its first read), so what
// is frozen is brought up to date first: the block itself, then each entry.
//
// Reading and freezing the entries in one walk gives what reading them all
// and then freezing them all gives: an entry is read after its sources have
// been brought up to date, and a recomputation notifies only the readers of
// the value that was stale, none of which has been read yet, so no notice
// reaches an entry once it is frozen. When a recomputation fails, the entries
// that this walk froze are released again and the error passes on, so that
// nothing stays frozen, as when the freeze never happened.
void freeze_up_to_date(const std::shared_ptr<Block>& block) {
    block->ensure_up_to_date();
    std::vector<DependentParameter*> frozen_here;
    bool other_kinds = false;  // entries to freeze once all are read
    try {
        for (const auto& item : block->raw_items()) {
            Parameter* entry = item.second.get();
            if (entry == nullptr) {
                continue;
            }
            if (is_exactly<DependentParameter>(*entry)) {
                auto& dependent = static_cast<DependentParameter&>(*entry);
                dependent.ensure_up_to_date();
                if (!dependent.is_frozen()) {
                    dependent.freeze();
                    frozen_here.push_back(&dependent);
                }
            } else if (is_exactly<Parameter>(*entry)) {
                // A plain entry of this block needs nothing more: the block
                // is up to date and freezing a plain entry does nothing.
                if (!entry->belongs_to(block)) {
                    entry->get_val();
                }
            } else {
                entry->get_val();
                other_kinds = true;
            }
        }
        // A recomputation above may have marked the block stale again.
        block->ensure_up_to_date();
    } catch (...) {
        for (DependentParameter* dependent : frozen_here) {
            dependent->unfreeze();
        }
        throw;
    }
    // A plain block has no frozen state of its own; any other kind freezes
    // itself and passes the freeze on to its entries.
    if (!is_exactly<Block>(*block)) {
        block->freeze();
        return;
    }
    if (!other_kinds) {
        return;
    }
    for (const auto& item : block->raw_items()) {
        if (item.second && !is_exactly<Parameter>(*item.second) && !is_exactly<DependentParameter>(*item.second)) {
            item.second->freeze();
        }
    }
}

// Block::unfreeze without the calls that do nothing: a plain block releases
// its entries in order, and a plain entry has nothing to release.
void unfreeze(const std::shared_ptr<Block>& block) {
    if (!is_exactly<Block>(*block)) {
        block->unfreeze();
        return;
    }
    for (const auto& item : block->raw_items()) {
        if (item.second && !is_exactly<Parameter>(*item.second)) {
            item.second->unfreeze();
        }
    }
}

void bring_up_to_date(const Parameters& parameters, const BlockName& block, const LhaID& id) {
    const std::shared_ptr<Block>* stored = parameters.get_accessor()->find(block);
    if (stored != nullptr && *stored && (*stored)->contains(id)) {
        (*stored)->retrieve(id)->get_val();
    }
}

// Runs the walk on the block the type's instance holds under the text; what
// the instance lacks goes to the instance's own operation, which reports it.
void on_block(const ParameterType& type, const std::string& block, void (*walk)(const std::shared_ptr<Block>&),
              void (Parameters::*reported)(const BlockName&)) {
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(type);
    const std::shared_ptr<Block>* stored = parameters->get_accessor()->find(std::string_view(block));
    if (stored == nullptr || !*stored) {
        ((*parameters).*reported)(BlockName(block));
        return;
    }
    walk(*stored);
}

}  // namespace freezer_walk

void Freezer::freeze(const ParamId& id) {
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(id.parameter_type().value());
    freezer_walk::bring_up_to_date(*parameters, id.block(), id.id());
    parameters->freeze_param(id.block(), id.id());
}

void Freezer::unfreeze(const ParamId& id) {
    Parameters::GetInstance(id.parameter_type().value())->unfreeze_param(id.block(), id.id());
}

void Freezer::freeze(const ParameterType& type, const std::string& block) {
    freezer_walk::on_block(type, block, &freezer_walk::freeze_up_to_date, &Parameters::freeze_block);
}

void Freezer::unfreeze(const ParameterType& type, const std::string& block) {
    freezer_walk::on_block(type, block, &freezer_walk::unfreeze, &Parameters::unfreeze_block);
}
