/*
 * Orders, prints and hashes measurement keys, comparing the experiment first, then the observable,
 * then the bin.
 */
#include "Common/Mapper/ExperimentObs.h"

#include <bit>
#include <cstdint>
#include <tuple>

namespace {

// Both zeros become the pattern of +0.0. Patterns of non-negative bounds sort like the numbers,
// 1.1 before 6.0; negative bounds have the sign bit set and come after them.
std::uint64_t bound_key(double bound) {
    return std::bit_cast<std::uint64_t>(bound == 0.0 ? 0.0 : bound);
}

}  // namespace

bool operator<(const ExperimentObs& a, const ExperimentObs& b) {
    if (a.experiment != b.experiment) {
        return a.experiment < b.experiment;
    }
    if (a.observable.id < b.observable.id) {
        return true;
    }
    if (b.observable.id < a.observable.id) {
        return false;
    }
    return std::make_tuple(bound_key(a.observable.q2_min), bound_key(a.observable.q2_max)) <
           std::make_tuple(bound_key(b.observable.q2_min), bound_key(b.observable.q2_max));
}

std::ostream& operator<<(std::ostream& out, const ExperimentObs& obs) {
    return out << obs.experiment << ":" << obs.observable;
}

std::size_t std::hash<ExperimentObs>::operator()(const ExperimentObs& obs) const {
    const std::uint64_t seed = std::hash<std::string>{}(obs.experiment);
    const std::uint64_t observable = std::hash<BinnedObservableId>{}(obs.observable);
    // Mixing in the shifted seed keeps two equal hashes from cancelling to zero, as a plain xor
    // would.
    return static_cast<std::size_t>(seed ^ (observable + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}
