#include "PhysicalModel/adapters/ScaleSetter.h"

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/adapters/ParameterSetter.h"

void ScaleSetter::set(double value) {
    const std::string& block = scaletype_mapping().at(kind);
    ParameterSetter().mutate(ParamId(ParameterType::WILSON, BlockName(block), LhaID{1}), scalar_t(value, 0.0));
}

void ScaleSetter::switch_param(ScaleType selected_kind) { kind = selected_kind; }
