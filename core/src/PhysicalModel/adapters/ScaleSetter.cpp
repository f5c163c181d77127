#include "PhysicalModel/adapters/ScaleSetter.h"

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/adapters/ParameterSetter.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

void ScaleSetter::set(double value) {
    const std::string& block = scaletype_mapping().at(kind);
    // The scale blocks come with the Standard-Model parameters, which are
    // made on first use: a script may move a scale before anything used them.
    ParameterServices::database().check_if_ready();
    Parameters::GetInstance(ParameterType::SM);
    ParameterSetter().mutate(ParamId(ParameterType::WILSON, BlockName(block), LhaID{1}), scalar_t(value, 0.0));
}

void ScaleSetter::switch_param(ScaleType selected_kind) { kind = selected_kind; }
