#include "Common/Mapper/ExperimentObs.h"

#include <bit>
#include <cstdint>
#include <tuple>

namespace {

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
