#include "PhysicalModel/adapters/ScaleSetter.h"

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/adapters/ParameterSetter.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/WilsonBlocksLock.h"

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

namespace {

// The two scale blocks' names, made once: a build asks for both scales
// several times at every request, and a name's alias set is an allocation.
// Neither name has aliases, so no family registered later gives it another
// hash. Any other kind is named as before, and fails as before.
BlockName scale_block_named(ScaleType kind) { return BlockName(scaletype_mapping().at(kind)); }

}  // namespace

std::optional<scalar_t> ScaleSetter::held(ScaleType kind) {
    static const BlockName matching = scale_block_named(ScaleType::MATCHING);
    static const BlockName hadronic = scale_block_named(ScaleType::HADRONIC);
    const auto read = [](const BlockName& block) {
        // Another thread's build may be moving it.
        return WilsonBlocksLock::reading(
            [&] { return Parameters::GetInstance(ParameterType::WILSON)->find_value(block, LhaID{1}); });
    };
    switch (kind) {
        case ScaleType::MATCHING: return read(matching);
        case ScaleType::HADRONIC: return read(hadronic);
    }
    return read(scale_block_named(kind));
}

void ScaleSetter::switch_param(ScaleType selected_kind) { kind = selected_kind; }
