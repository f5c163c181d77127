/*
 * Adapts any callable to the objective interface, pairing it with an error definition fixed at
 * construction.
 */
#pragma once

#include "Statistic/domain/FitBackend/IObjectiveFunction.h"

#include <functional>
#include <utility>

namespace fit_app {

class LambdaObjectiveFunction : public IObjectiveFunction {
public:
    // The callable is moved in and owned here, but whatever it captured by reference must outlive
    // this object.
    LambdaObjectiveFunction(std::function<double(const std::vector<double>&)> function, double error_def)
        : function(std::move(function)), error_def(error_def) {}
    // An empty callable throws std::bad_function_call.
    double operator()(const std::vector<double>& theta) const override { return function(theta); }
    double error_definition() const override { return error_def; }

private:
    std::function<double(const std::vector<double>&)> function;
    double error_def;
};

}  // namespace fit_app
