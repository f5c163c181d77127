#pragma once

namespace fit_app {

// Settings of one minimisation.
struct FitOptions {
    double error_def = 0.5;  // not read by the backend: the objective carries it
    int strategy = 1;
    int max_fcn = 0;
    double tolerance = 0.1;
    bool run_hesse = false;
    int hesse_max_calls = 0;  // 0 leaves the budget to Minuit2
    bool verbose = false;
};

}  // namespace fit_app
