/*
 * Stands between the coefficient code's interface and the MARTY bridge it holds by value. Single
 * calculations, dependency queries and batch preparation go to that same bridge object, so
 * whatever the bridge keeps between calls is shared by the calls on one adapter and by no other
 * adapter. The one piece of real work is prepare, which turns the interface's build requests into
 * the bridge's own task type.
 */
#include "ExternalIntegration/MartyInterface/adapters/MartyWilsonAdapter.h"

void MartyWilsonAdapter::calculate(std::string wilson_name, std::string model_name, double q_match,
                                   std::string model_path) {
    bridge.calculate(wilson_name, model_name, q_match, model_path);
}

void MartyWilsonAdapter::calculate(std::string wilson_name, std::string model_name, std::string template_model_name,
                                   double q_match, std::string model_path, bool sm_like, bool bsm_only,
                                   bool target_model) {
    bridge.calculate(wilson_name, model_name, template_model_name, q_match, model_path, sm_like, bsm_only,
                     target_model);
}

std::string MartyWilsonAdapter::calculate_isolated(std::string wilson_name, std::string model_name,
                                                   std::string template_model_name, double q_match,
                                                   std::string model_path, bool sm_like, bool bsm_only,
                                                   bool target_model) {
    return bridge.calculate_isolated(wilson_name, model_name, template_model_name, q_match, model_path, sm_like,
                                     bsm_only, target_model);
}

std::set<std::string> MartyWilsonAdapter::get_special_blocks() { return bridge.get_special_blocks(); }

std::unordered_set<InterpretedParam> MartyWilsonAdapter::get_dependencies(std::string wilson_name) {
    return bridge.get_dependencies(wilson_name);
}

// Translates the batch one for one and in order, then hands it over in a single call. An empty
// batch still reaches the bridge, as an empty task list.
void MartyWilsonAdapter::prepare(const std::vector<MartyBuildRequest>& requests) {
    std::vector<MartyInterface::Task> tasks;
    tasks.reserve(requests.size());
    for (const MartyBuildRequest& r : requests) {
        // The braces fill Task by position, so this order must follow its field order: sm_like,
        // bsm_only and target_model are neighbouring flags, and a swap would still compile.
        tasks.push_back(MartyInterface::Task{r.wilson_name, r.model_name, r.template_model_name, r.model_path,
                                             r.sm_like, r.bsm_only, r.target_model});
    }
    bridge.prepare(tasks);
}
