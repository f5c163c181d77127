/*
 * Stores a value by overwriting the block's entry in place, or by adding a new Parameter when the
 * overwrite returns false.
 */
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"

#include "Common/Mapper/ParameterType.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/Parameter.h"

// The name is read from the member, as the argument has been moved from; `block` must therefore
// stay declared before `name`.
WilsonBlockEntry::WilsonBlockEntry(std::shared_ptr<DependentBlock> block_)
    : block(std::move(block_)), name(block->get_name()) {}

void WilsonBlockEntry::store(const LhaID& id, double value) const {
    if (block->overwrite_entry(id, scalar_t(value), scalar_t(0.0), scalar_t(0.0))) {
        return;
    }
    block->store_or_assign(id, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, name, id), scalar_t(value),
                                                           scalar_t(0.0), scalar_t(0.0)));
}
