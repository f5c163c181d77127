#pragma once

#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// The programs behind one coefficient's evaluations, named as
// calculate_isolated names them.
struct MartyBuildRequest {
    std::string wilson_name;
    std::string model_name;
    std::string template_model_name;
    std::string model_path;
    bool sm_like = false;
    bool bsm_only = false;
    bool target_model = false;
};

// The port through which MARTY-backed coefficients reach the MARTY bridge:
// evaluate one coefficient at one matching scale, and ask which blocks the
// bridge computes itself and which parameters a coefficient reads.
//
// Proxies are made with std::make_shared of their concrete class and held by
// shared pointers, whose control block destroys the concrete object; the
// destructor is therefore not virtual and not public.
template <class Param>
class IMartyWilsonProxy {
public:
    // As the full form with `model_name` as template and all three flags false.
    virtual void calculate(std::string wilson_name, std::string model_name, double q_match,
                           std::string model_path) = 0;
    virtual void calculate(std::string wilson_name, std::string model_name, std::string template_model_name,
                           double q_match, std::string model_path, bool sm_like, bool bsm_only,
                           bool target_model) = 0;
    // The table written by this one evaluation, or "" when none was: the
    // value is then read from the model's persistent table. A proxy that
    // does not override it runs the full `calculate` and answers "".
    virtual std::string calculate_isolated(std::string wilson_name, std::string model_name,
                                           std::string template_model_name, double q_match,
                                           std::string model_path, bool sm_like, bool bsm_only,
                                           bool target_model) {
        calculate(std::move(wilson_name), std::move(model_name), std::move(template_model_name), q_match,
                  std::move(model_path), sm_like, bsm_only, target_model);
        return "";
    }
    virtual std::set<std::string> get_special_blocks() = 0;
    virtual std::unordered_set<Param> get_dependencies(std::string wilson_name) = 0;
    // Builds, before their first evaluations, the programs of several
    // coefficients at a time; those evaluations then only run them. A
    // failure names each program that could not be built. A proxy that does
    // not override it builds each program at the first evaluation that
    // needs it.
    virtual void prepare(const std::vector<MartyBuildRequest>& requests) { (void)requests; }

protected:
    ~IMartyWilsonProxy() = default;
};
