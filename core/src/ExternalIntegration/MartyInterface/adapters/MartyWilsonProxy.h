#pragma once

#include "DataBase/domain/InterpretedParam.h"
#include "ExternalIntegration/MartyInterface/adapters/MartyWilsonAdapter.h"
#include "PhysicalModel/domain/IMartyWilsonProxy.h"

// The MARTY port of the coefficients: each proxy owns its own adapter, and
// with it its own bridge, and forwards every call to it unchanged. Made with
// std::make_shared and shared by the build's groups and coefficients.
class MartyWilsonProxy : public IMartyWilsonProxy<InterpretedParam> {
public:
    void calculate(std::string wilson_name, std::string model_name, double q_match, std::string model_path) override;
    void calculate(std::string wilson_name, std::string model_name, std::string template_model_name, double q_match,
                   std::string model_path, bool sm_like, bool bsm_only, bool target_model) override;
    std::string calculate_isolated(std::string wilson_name, std::string model_name, std::string template_model_name,
                                   double q_match, std::string model_path, bool sm_like, bool bsm_only,
                                   bool target_model) override;
    std::set<std::string> get_special_blocks() override;
    std::unordered_set<InterpretedParam> get_dependencies(std::string wilson_name) override;
    void prepare(const std::vector<MartyBuildRequest>& requests) override;

private:
    MartyWilsonAdapter adapter;
};
