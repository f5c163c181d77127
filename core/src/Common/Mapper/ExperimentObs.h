#pragma once

#include <ostream>
#include <string>

#include "Common/Mapper/BinnedObservableId.h"

// One experiment's measurement of a binned observable: the key of the
// observable correlations.
struct ExperimentObs {
    std::string experiment;
    BinnedObservableId observable;

    ExperimentObs(std::string experiment_name, BinnedObservableId measured)
        : experiment(std::move(experiment_name)), observable(std::move(measured)) {}

    // Experiment names as byte strings (letter case counts); then the
    // observable regardless of letter case; then the bin bounds by their bit
    // patterns with -0.0 taken as +0.0, so that bounds differing in the last
    // bit are different keys.
    friend bool operator<(const ExperimentObs& a, const ExperimentObs& b);
};

std::ostream& operator<<(std::ostream& out, const ExperimentObs& obs);
