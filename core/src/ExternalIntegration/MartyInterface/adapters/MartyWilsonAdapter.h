#pragma once

#include "DataBase/domain/InterpretedParam.h"
#include "ExternalIntegration/MartyInterface/MartyInterface.h"
#include "PhysicalModel/domain/IMartyWilsonAdapter.h"

// Owns one MARTY bridge and hands every call to it unchanged: the same
// arguments in the same order, the bridge's result and failures as they are.
class MartyWilsonAdapter : public IMartyWilsonAdapter<InterpretedParam> {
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
    MartyInterface bridge;
};
