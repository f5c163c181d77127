#include "ExternalIntegration/MartyInterface/MartyInterface.h"

#include "Common/Logger.h"
#include "Core/domain/MartyRuntimeConfig.h"

#include <stdexcept>

namespace marty_interface_detail {

[[noreturn]] void evaluation_unavailable(const std::string& wilson_name) {
    MartyRuntimeConfig::require_available("MartyInterface::calculate_isolated");
    TOLVARIN_FAIL(std::logic_error, "LogicError",
                  "MARTY evaluation of " + wilson_name + " is not available: this build has no MARTY bridge.");
}

}  // namespace marty_interface_detail

MartyInterface::MartyInterface() : special_blocks{"KIN", "WEIN", "Finite", "REGPROP", "BETA"} {}

void MartyInterface::calculate(std::string wilson_name, std::string model_name, double q_match,
                               std::string model_path) {
    calculate(wilson_name, model_name, model_name, q_match, std::move(model_path), false, false, false);
}

void MartyInterface::calculate(std::string wilson_name, std::string, std::string, double, std::string, bool, bool,
                               bool) {
    marty_interface_detail::evaluation_unavailable(wilson_name);
}

std::string MartyInterface::calculate_isolated(std::string wilson_name, std::string, std::string, double,
                                               std::string, bool, bool, bool) {
    marty_interface_detail::evaluation_unavailable(wilson_name);
}

std::set<std::string> MartyInterface::get_special_blocks() const { return special_blocks; }

std::unordered_set<InterpretedParam> MartyInterface::get_dependencies(std::string wilson_name) const {
    TOLVARIN_FAIL(std::out_of_range, "KeyError", "Trying to access dependencies for unknown wilson coefficient",
                  wilson_name, "in WilsonInterface.");
}
