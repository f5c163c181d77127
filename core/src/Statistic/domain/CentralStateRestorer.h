#pragma once

#include "Common/ParamId.h"
#include "Statistic/domain/MCEngine/IModel.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

// Puts the model back to a central point when a stage that moves it ends,
// however it ends; a failure is printed, never thrown.
class CentralStateRestorer {
public:
    CentralStateRestorer(std::shared_ptr<IModel> model_, std::map<ParamId, double> p_,
                         std::map<ParamId, double> eta_, std::string prefix_)
        : model(std::move(model_)), p(std::move(p_)), eta(std::move(eta_)), prefix(std::move(prefix_)) {}
    CentralStateRestorer(const CentralStateRestorer&) = delete;
    CentralStateRestorer& operator=(const CentralStateRestorer&) = delete;
    ~CentralStateRestorer();

private:
    std::shared_ptr<IModel> model;
    std::map<ParamId, double> p;
    std::map<ParamId, double> eta;
    std::string prefix;
};

// The prefix of the line a workflow prints when it could not put the model back.
inline constexpr const char* kCentralStateRestoreWarning = "[FIT] WARNING: failed to restore central model state: ";
