#include "PhysicalModel/adapters/ScaleSetter.h"

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/adapters/ParameterSetter.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/WilsonBlocksLock.h"

void ScaleSetter::set(double value) {
    const std::string& block = scaletype_mapping().at(kind);
    // The scale blocks come with the Standard-Model parameters, which are
    // made on first use: a script may move a scale before anything used them.
    ParameterServices::database().check_if_ready();
    Parameters::GetInstance(ParameterType::SM);
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    ParameterSetter().mutate(ParamId(ParameterType::WILSON, BlockName(block), LhaID{1}), scalar_t(value, 0.0));
}

std::optional<double> ScaleSetter::current(ScaleType kind) {
    ParameterServices::database().check_if_ready();
    Parameters::GetInstance(ParameterType::SM);
    // Another thread's build may be moving it.
    const std::optional<scalar_t> value = WilsonBlocksLock::reading([&] {
        return Parameters::GetInstance(ParameterType::WILSON)
            ->find_value(BlockName(scaletype_mapping().at(kind)), LhaID{1});
    });
    if (!value) {
        return std::nullopt;
    }
    return value->real();
}

void ScaleSetter::switch_param(ScaleType selected_kind) { kind = selected_kind; }
