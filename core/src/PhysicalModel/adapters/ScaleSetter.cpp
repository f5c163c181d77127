#include "PhysicalModel/adapters/ScaleSetter.h"

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/adapters/ParameterSetter.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/WilsonBlocksLock.h"

#include <array>
#include <cstddef>

void ScaleSetter::set(double value) {
    const std::string& block = scaletype_mapping().at(kind);
    // The scale blocks come with the Standard-Model parameters, which are
    // made on first use: a script may move a scale before anything used them.
    ParameterServices::database().check_if_ready();
    Parameters::GetInstance(ParameterType::SM);
    // A build sets both scales at every request, and a Monte Carlo worker
    // builds at every draw that moves one: a value the entry holds already
    // moves nothing, so it is not written, nor refused with a warning while
    // the coefficients are input (which would say so at every draw).
    const scalar_t wanted(value, 0.0);
    if (held(kind) == wanted) {
        return;
    }
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    ParameterSetter().mutate(ParamId(ParameterType::WILSON, BlockName(block), LhaID{1}), wanted);
}

std::optional<double> ScaleSetter::current(ScaleType kind) {
    ParameterServices::database().check_if_ready();
    Parameters::GetInstance(ParameterType::SM);
    const std::optional<scalar_t> value = held(kind);
    if (!value) {
        return std::nullopt;
    }
    return value->real();
}

namespace scale_setter {

// The block of each kind of scale, made once: the two names never change,
// and a build reads both scales at every request, where making the name
// cost more than the read.
const BlockName& block_of(ScaleType kind) {
    static const std::array<BlockName, 2> blocks{BlockName(scaletype_mapping().at(ScaleType::MATCHING)),
                                                 BlockName(scaletype_mapping().at(ScaleType::HADRONIC))};
    return blocks.at(static_cast<std::size_t>(kind));
}

}  // namespace scale_setter

std::optional<scalar_t> ScaleSetter::held(ScaleType kind) {
    static const LhaID kEntry{1};
    const BlockName& block = scale_setter::block_of(kind);
    // Another thread's build may be moving it.
    return WilsonBlocksLock::reading(
        [&] { return Parameters::GetInstance(ParameterType::WILSON)->find_value(block, kEntry); });
}

void ScaleSetter::switch_param(ScaleType selected_kind) { kind = selected_kind; }
