#pragma once

#include "Common/Mapper/ExperimentObs.h"
#include "Common/ParamId.h"

#include <map>

// The statistics manager's cache of the inputs of the current statistical
// problem, filled by its cache update and read by every workflow.
struct StatCache {
    std::map<ExperimentObs, double> exp_obs;                     // selected measurements: central values
    std::map<ParamId, double> eta_specs_real;                    // retained nuisances: central values
    std::map<ParamId, double> p_specs;                           // fit parameters: current values
    std::map<ParamId, std::map<ParamId, double>> SigmaEta;       // nuisance correlations
    std::map<ExperimentObs, std::map<ExperimentObs, double>> SigmaObs;  // measurement correlations
};
