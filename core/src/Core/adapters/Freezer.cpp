#include "Core/adapters/Freezer.h"

#include "Core/domain/Parameters.h"

void Freezer::freeze(const ParamId& id) {
    Parameters::GetInstance(id.parameter_type().value())->freeze_param(id.block(), id.id());
}

void Freezer::unfreeze(const ParamId& id) {
    Parameters::GetInstance(id.parameter_type().value())->unfreeze_param(id.block(), id.id());
}

void Freezer::freeze(const ParameterType& type, const std::string& block) {
    Parameters::GetInstance(type)->freeze_block(BlockName(block));
}

void Freezer::unfreeze(const ParameterType& type, const std::string& block) {
    Parameters::GetInstance(type)->unfreeze_block(BlockName(block));
}
