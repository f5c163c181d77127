/*
 * Reads parameter values for the MARTY bridge through a provider chosen once, at construction.
 * Later reads go straight to that provider, so loading another model does not change which
 * parameter set an existing proxy uses.
 */
#include "ExternalIntegration/MartyInterface/adapters/MartyParameterProxy.h"

#include "Common/Logger.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/Model.h"
#include "Core/adapters/TolvarinMaster.h"

#include <stdexcept>

namespace marty_parameter_proxy_detail {

ParameterProvider provider_for(ParameterType type) {
    // The requested type is checked before any substitution, so an unsupported type is refused
    // even with the Standard Model loaded.
    if (MartyParameterProxy::ALLOWED.count(type) == 0) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                      "MartyInterface cannot access parameter type " + parametertype_mapping().at(type));
    }
    // With the Standard Model loaded there is no BSM set to read.
    const ParameterType effective = TolvarinMaster().get_model() == Model::SM ? ParameterType::SM : type;
    return ParameterProvider(effective);
}

}  // namespace marty_parameter_proxy_detail

// A proxy built during the static initialization of another source file could run before this set
// is filled.
const std::set<ParameterType> MartyParameterProxy::ALLOWED{ParameterType::SM, ParameterType::BSM};

MartyParameterProxy::MartyParameterProxy(ParameterType type)
    : provider(marty_parameter_proxy_detail::provider_for(type)) {}

scalar_t MartyParameterProxy::operator()(const std::string& block, const LhaID& id) const {
    return provider(block, id, DataType::VALUE);
}
