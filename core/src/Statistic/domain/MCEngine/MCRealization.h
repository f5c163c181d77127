#pragma once

#include "Common/Mapper/BinnedObservableId.h"
#include "Common/ParamId.h"

#include <map>
#include <vector>

// The accepted draws of a run: the predictions and, at the same index, the
// nuisance values that gave them.
struct MCRealization {
    std::vector<std::map<BinnedObservableId, double>> sampled_obss;
    std::vector<std::map<ParamId, double>> sampled_params;
};
