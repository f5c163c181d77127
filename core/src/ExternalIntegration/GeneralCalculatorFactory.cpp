/*
 * Looks a command name up in a table of handlers and runs the handler with a calculator of the
 * requested type. Both executeCommand overloads go through the same handler: one passes a null
 * database pointer, the other the address of its argument, and the handler picks the calculator
 * method by that pointer. The lookup comes first, so an unknown name fails before createCalculator
 * is reached.
 */
#include "ExternalIntegration/GeneralCalculatorFactory.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "ExternalIntegration/SoftSusy/SoftsusyCalculator.h"
#include "ExternalIntegration/TwoHDMCalculator.h"

namespace {

using Handler = std::function<StandardModelInputs(CalculatorType, const std::string&, const std::string&,
                                                  const StandardModelInputs*)>;

// Built once, on the first command (thread-safe static initialisation), and
// only read afterwards.
const std::map<std::string, Handler>& command_table() {
    // A further command needs only another entry here, since both overloads find it through
    // command_handler.
    static const std::map<std::string, Handler> table = {
        {"calculateSpectrum",
         [](CalculatorType type, const std::string& input, const std::string& output,
            const StandardModelInputs* database) {
             const std::shared_ptr<ICalculator> calculator = GeneralCalculatorFactory::createCalculator(type);
             // Null marks the overload that returns nothing; the empty inputs only satisfy the
             // common signature and are dropped there.
             if (database == nullptr) {
                 calculator->calculateSpectrum(input, output);
                 return StandardModelInputs{};
             }
             return calculator->calculateSpectrumFor(input, output, *database);
         }},
    };
    return table;
}

// The reference stays valid after the return because the table is static and never changed.
const Handler& command_handler(const std::string& command) {
    const auto& table = command_table();
    const auto handler = table.find(command);
    if (handler == table.end()) {
        throw std::invalid_argument("Calculator command '" + command + "' is not recognized.");
    }
    return handler->second;
}

}  // namespace

std::shared_ptr<ICalculator> GeneralCalculatorFactory::createCalculator(CalculatorType type) {
    switch (type) {
        case CalculatorType::SOFTSUSY:
            return std::make_shared<SoftsusyCalculator>();
        case CalculatorType::TWOHDM:
            return std::make_shared<TwoHDMCalculator>();
    }
    // Reached only by a value cast to the enum without being one of its enumerators, such as 2.
    throw std::invalid_argument("Invalid Calculator Type");
}

void GeneralCalculatorFactory::executeCommand(CalculatorType type, const std::string& command,
                                              const std::string& input, const std::string& output) {
    command_handler(command)(type, input, output, nullptr);
}

StandardModelInputs GeneralCalculatorFactory::executeCommand(CalculatorType type, const std::string& command,
                                                             const std::string& input, const std::string& output,
                                                             const StandardModelInputs& database) {
    return command_handler(command)(type, input, output, &database);
}
