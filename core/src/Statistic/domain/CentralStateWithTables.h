#pragma once

#include "Common/DiagnosticTables.h"
#include "Statistic/domain/CentralStateRestorer.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// A workflow stage that moves the model: while it lives, the decays leave
// their diagnostic tables out (each load would replace them); when it ends,
// the prediction that puts the model back at the central inputs writes
// them once, as a single prediction at those inputs writes them. A stage
// inside another leaves them to the outer one.
class CentralStateWithTables {
public:
    CentralStateWithTables(std::shared_ptr<IModel> model, std::map<ParamId, double> p, std::map<ParamId, double> eta,
                           std::string prefix) {
        restore_at(std::move(model), std::move(p), std::move(eta), std::move(prefix));
    }
    // Defers the tables from now on; the central point follows once known.
    CentralStateWithTables() = default;
    CentralStateWithTables(const CentralStateWithTables&) = delete;
    CentralStateWithTables& operator=(const CentralStateWithTables&) = delete;
    // `after_failure` false: a stage that ends by an exception (a stop
    // request among them) is not followed by the prediction, for a stage
    // whose moves are undone otherwise.
    void restore_at(std::shared_ptr<IModel> model, std::map<ParamId, double> p, std::map<ParamId, double> eta,
                    std::string prefix, bool after_failure = true) {
        central.emplace(Central{std::move(model), std::move(p), std::move(eta), std::move(prefix), after_failure});
    }
    ~CentralStateWithTables() {
        deferred.reset();
        if (central && (central->after_failure || std::uncaught_exceptions() <= uncaught)) {
            // Its end is the prediction at the central inputs.
            const CentralStateRestorer restore(central->model, central->p, central->eta, central->prefix);
        }
    }

private:
    struct Central {
        std::shared_ptr<IModel> model;
        std::map<ParamId, double> p;
        std::map<ParamId, double> eta;
        std::string prefix;
        bool after_failure;
    };
    // Ends after the restoring prediction, which the tables are asked of.
    diagnostic_tables::WriteScope written_at_the_end;
    std::optional<diagnostic_tables::DeferScope> deferred{std::in_place};
    std::optional<Central> central;
    int uncaught = std::uncaught_exceptions();
};
