#include "BusinessLogic/adapters/ObsParameterProxy.h"

#include "Common/Logger.h"
#include "Core/domain/Parameters.h"

#include <stdexcept>

namespace obs_parameter_proxy {

void require_readable(ParameterType type) {
    if (!ObsParameterProxy::business_logic_parameter_types().contains(type)) {
        const std::string& type_name = parametertype_mapping().at(type);
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "BusinessLogic cannot access parameter type", type_name);
    }
}

}  // namespace obs_parameter_proxy

const std::unordered_set<ParameterType>& ObsParameterProxy::business_logic_parameter_types() {
    static const std::unordered_set<ParameterType> types{ParameterType::SM,     ParameterType::BSM,
                                                         ParameterType::FLAVOR, ParameterType::WILSON,
                                                         ParameterType::DECAY,  ParameterType::OBSERVABLE};
    return types;
}

ObsParameterProxy::ObsParameterProxy(ParameterType type) {
    obs_parameter_proxy::require_readable(type);
    Parameters::GetInstance(type);
    typed_provider = ParameterProvider(type);
}

scalar_t ObsParameterProxy::operator()(const ParamId& id, DataType what) {
    if (!id.parameter_type()) {
        TOLVARIN_LOG(WARN, "", "LogicError", "Use of untyped ParamId in ParameterProvider.");
    }
    const ParameterType type = id.parameter_type().value();
    obs_parameter_proxy::require_readable(type);
    if (type == ParameterType::WILSON && !untyped_provider.exists(id)) {
        return scalar_t(0.0, 0.0);
    }
    return untyped_provider(id, what);
}

scalar_t ObsParameterProxy::operator()(const std::string& block, const LhaID& index, DataType what) const {
    if (typed_provider.get_type() == ParameterType::WILSON && !typed_provider.exists(block, index)) {
        return scalar_t(0.0, 0.0);
    }
    return typed_provider(block, index, what);
}

std::shared_ptr<Parameter> ObsParameterProxy::get_parameter(const ParamId& id) const {
    return untyped_provider.get_parameter(id);
}
