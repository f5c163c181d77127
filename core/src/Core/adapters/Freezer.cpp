#include "Core/adapters/Freezer.h"

#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"

namespace {

// A dependent value frozen while out of date would keep what it held before
// its last change of sources (nothing at all before its first read), so it
// is brought up to date first. What does not exist is left to the freeze to
// report.
void bring_up_to_date(const Parameters& parameters, const BlockName& block) {
    const std::shared_ptr<BlockAccessor>& blocks = parameters.get_accessor();
    if (!blocks->contains(block)) {
        return;
    }
    for (const auto& entry : blocks->at(block)->getItems()) {
        entry.second->get_val();
    }
}

void bring_up_to_date(const Parameters& parameters, const BlockName& block, const LhaID& id) {
    const std::shared_ptr<BlockAccessor>& blocks = parameters.get_accessor();
    if (blocks->contains(block) && blocks->at(block)->contains(id)) {
        blocks->at(block)->retrieve(id)->get_val();
    }
}

} // namespace

void Freezer::freeze(const ParamId& id) {
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(id.parameter_type().value());
    bring_up_to_date(*parameters, id.block(), id.id());
    parameters->freeze_param(id.block(), id.id());
}

void Freezer::unfreeze(const ParamId& id) {
    Parameters::GetInstance(id.parameter_type().value())->unfreeze_param(id.block(), id.id());
}

void Freezer::freeze(const ParameterType& type, const std::string& block) {
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(type);
    const BlockName name(block);
    bring_up_to_date(*parameters, name);
    parameters->freeze_block(name);
}

void Freezer::unfreeze(const ParameterType& type, const std::string& block) {
    Parameters::GetInstance(type)->unfreeze_block(BlockName(block));
}
