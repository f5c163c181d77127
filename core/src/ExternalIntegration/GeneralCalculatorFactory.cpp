#include "ExternalIntegration/GeneralCalculatorFactory.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "ExternalIntegration/SoftSusy/SoftsusyCalculator.h"
#include "ExternalIntegration/TwoHDMCalculator.h"

namespace {

using Handler = std::function<void(CalculatorType, const std::string&, const std::string&)>;

// Built once, on the first command (thread-safe static initialisation), and
// only read afterwards.
const std::map<std::string, Handler>& command_table() {
    static const std::map<std::string, Handler> table = {
        {"calculateSpectrum",
         [](CalculatorType type, const std::string& input, const std::string& output) {
             GeneralCalculatorFactory::createCalculator(type)->calculateSpectrum(input, output);
         }},
    };
    return table;
}

}  // namespace

std::shared_ptr<ICalculator> GeneralCalculatorFactory::createCalculator(CalculatorType type) {
    switch (type) {
        case CalculatorType::SOFTSUSY:
            return std::make_shared<SoftsusyCalculator>();
        case CalculatorType::TWOHDM:
            return std::make_shared<TwoHDMCalculator>();
    }
    throw std::invalid_argument("Invalid Calculator Type");
}

void GeneralCalculatorFactory::executeCommand(CalculatorType type, const std::string& command,
                                              const std::string& input, const std::string& output) {
    const auto& table = command_table();
    const auto handler = table.find(command);
    if (handler == table.end()) {
        throw std::invalid_argument("Calculator command '" + command + "' is not recognized.");
    }
    handler->second(type, input, output);
}
