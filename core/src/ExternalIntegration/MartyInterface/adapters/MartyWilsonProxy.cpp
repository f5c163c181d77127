/*
 * Puts the interface used by the coefficients in front of a MartyWilsonAdapter held by value, and
 * supplies the factory that builds such a proxy. A call passes from the proxy to its adapter and
 * on to the adapter's bridge, with results coming back the same way. Callers that share one proxy
 * therefore share one bridge.
 */
#include "ExternalIntegration/MartyInterface/adapters/MartyWilsonProxy.h"

#include "PhysicalModel/adapters/WilsonBuilder.h"

#include <memory>

void MartyWilsonProxy::calculate(std::string wilson_name, std::string model_name, double q_match,
                                 std::string model_path) {
    adapter.calculate(wilson_name, model_name, q_match, model_path);
}

void MartyWilsonProxy::calculate(std::string wilson_name, std::string model_name, std::string template_model_name,
                                 double q_match, std::string model_path, bool sm_like, bool bsm_only,
                                 bool target_model) {
    adapter.calculate(wilson_name, model_name, template_model_name, q_match, model_path, sm_like, bsm_only,
                      target_model);
}

std::string MartyWilsonProxy::calculate_isolated(std::string wilson_name, std::string model_name,
                                                 std::string template_model_name, double q_match,
                                                 std::string model_path, bool sm_like, bool bsm_only,
                                                 bool target_model) {
    return adapter.calculate_isolated(wilson_name, model_name, template_model_name, q_match, model_path, sm_like,
                                      bsm_only, target_model);
}

std::set<std::string> MartyWilsonProxy::get_special_blocks() { return adapter.get_special_blocks(); }

std::unordered_set<InterpretedParam> MartyWilsonProxy::get_dependencies(std::string wilson_name) {
    return adapter.get_dependencies(wilson_name);
}

void MartyWilsonProxy::prepare(const std::vector<MartyBuildRequest>& requests) { adapter.prepare(requests); }

// Returns the proxy through its interface, so callers need not know the concrete class. Two calls
// give two proxies with separate bridges; code that wants to share a bridge must pass the same
// pointer around instead of calling this again.
std::shared_ptr<IMartyWilsonProxy<InterpretedParam>> make_marty_wilson_proxy() {
    return std::make_shared<MartyWilsonProxy>();
}
