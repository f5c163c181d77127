#pragma once

#include <cstddef>
#include <cstdint>

struct MLFitOptions {
    bool run_hesse = true;
    bool request_minos = false;  // prints a notice only: MINOS never runs
    bool verbose = false;
    std::uint32_t strategy = 0;  // 0 means 2
    std::uint32_t max_fcn = 0;  // 0 means 100000
    double tolerance = 0.0;  // not > 0 means 0.2
    bool allow_profile_hessian_fallback = true;
    double profile_hessian_step_scale = 1.0;
    double profile_hessian_eig_floor_rel = 1e-8;
    bool trace_first_evals = false;
    std::size_t trace_max_evals = 25;
};
