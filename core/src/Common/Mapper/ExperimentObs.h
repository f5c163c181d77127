#pragma once

#include <cstddef>
#include <functional>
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
    // Neither orders before the other.
    friend bool operator==(const ExperimentObs& a, const ExperimentObs& b) { return !(a < b) && !(b < a); }
};

// The experiment name's string hash with the observable's hash combined into
// it; equal records (names alike up to letter case, bounds alike up to the
// sign of zero) hash alike.
template <>
struct std::hash<ExperimentObs> {
    std::size_t operator()(const ExperimentObs& obs) const;
};

std::ostream& operator<<(std::ostream& out, const ExperimentObs& obs);
