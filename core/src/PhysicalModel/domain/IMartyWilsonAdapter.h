/*
 * Declares the abstract interface, templated on the parameter type, through which MARTY
 * evaluations, dependency queries and advance builds are requested. Every operation is pure
 * virtual, so an implementation must supply calculate_isolated and prepare itself, where the proxy
 * port has defaults.
 */
#pragma once

#include "PhysicalModel/domain/IMartyWilsonProxy.h"

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// The operations of the MARTY bridge that the Wilson layer forwards to, one
// to one; see IMartyWilsonProxy for their meaning.
template <class Param>
class IMartyWilsonAdapter {
public:
    // Public and virtual, unlike the proxy's destructor, so an implementation can be destroyed
    // through a pointer to this interface.
    virtual ~IMartyWilsonAdapter() = default;
    virtual void calculate(std::string wilson_name, std::string model_name, double q_match,
                           std::string model_path) = 0;
    virtual void calculate(std::string wilson_name, std::string model_name, std::string template_model_name,
                           double q_match, std::string model_path, bool sm_like, bool bsm_only,
                           bool target_model) = 0;
    virtual std::string calculate_isolated(std::string wilson_name, std::string model_name,
                                           std::string template_model_name, double q_match,
                                           std::string model_path, bool sm_like, bool bsm_only,
                                           bool target_model) = 0;
    virtual std::set<std::string> get_special_blocks() = 0;
    virtual std::unordered_set<Param> get_dependencies(std::string wilson_name) = 0;
    virtual void prepare(const std::vector<MartyBuildRequest>& requests) = 0;
};
