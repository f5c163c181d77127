#pragma once

#include "DataBase/domain/InterpretedParam.h"

#include <set>
#include <string>
#include <unordered_set>

// The MARTY bridge as the Wilson layer sees it: evaluations of generated
// coefficient programs, the blocks the bridge computes itself, and the
// database parameters each coefficient's program reads.
//
// The pieces of the pipeline (cache layout, template rewriting, the g++ and
// make steps, the numeric main and its parameter values) are in this
// directory, but nothing drives them from here yet. Until something does, an
// evaluation checks the MARTY installation as a real one would and then fails with std::logic_error saying that MARTY evaluation is
// not available; no coefficient has recorded dependencies. Callers that need
// values in MARTY mode inject their own IMartyWilsonProxy.
class MartyInterface {
public:
    MartyInterface();

    void calculate(std::string wilson_name, std::string model_name, double q_match, std::string model_path);
    void calculate(std::string wilson_name, std::string model_name, std::string template_model_name, double q_match,
                   std::string model_path, bool sm_like, bool bsm_only, bool target_model);
    std::string calculate_isolated(std::string wilson_name, std::string model_name, std::string template_model_name,
                                   double q_match, std::string model_path, bool sm_like, bool bsm_only,
                                   bool target_model);
    // "BETA", "Finite", "KIN", "REGPROP", "WEIN".
    std::set<std::string> get_special_blocks() const;
    // Logs under "KeyError" and throws std::out_of_range for a coefficient
    // without recorded dependencies.
    std::unordered_set<InterpretedParam> get_dependencies(std::string wilson_name) const;

private:
    // Blocks whose MARTY parameters the bridge computes instead of reading.
    std::set<std::string> special_blocks;
};
