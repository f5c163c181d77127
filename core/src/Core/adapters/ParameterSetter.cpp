#include "Core/adapters/ParameterSetter.h"

#include "Common/Logger.h"
#include "Core/adapters/ParameterMutation.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Wilson coefficients given as input hold at the matching scale they came
// with. Always the process-wide configuration, also on a worker thread.
bool wilson_coefficients_are_user_input() {
    IParameterDatabase& database = ParameterServices::database();
    database.check_if_ready();
    const std::optional<bool> wilson_input = database.flag(DatabaseFlag::HAS_WILSON_INPUT);
    if (!wilson_input) {
        throw std::out_of_range("map::at");
    }
    return *wilson_input;
}

// The database finds a block under any letter case of its names, so the
// guard matches the same way: "ew_scale" must not move the scale it protects.
bool names_matching_scale(const BlockName& block) {
    return std::any_of(block.aliases().begin(), block.aliases().end(),
                       [](const std::string& alias) { return BlockAccessor::normalize(alias) == "EW_SCALE"; });
}

} // namespace

void ParameterSetter::mutate(const ParamId& id, scalar_t value) {
    const ParameterType type = parameter_mutation::type_of(id);
    if (names_matching_scale(id.block()) && wilson_coefficients_are_user_input()) {
        TOLVARIN_LOG(WARN, "", "Cannot set matching scale when Wilson coefficients are user input.");
        return;
    }
    parameter_mutation::set(type, id.block(), id.id(), value);
}

void ParameterSetter::change_mode(const ParamId& id, ParameterMode mode) { parameter_mutation::change_mode(id, mode); }
