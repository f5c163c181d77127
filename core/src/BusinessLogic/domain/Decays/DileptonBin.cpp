#include "BusinessLogic/domain/Decays/DileptonBin.h"

#include <cmath>
#include <utility>

DileptonBin DileptonBin::of(std::pair<double, double> listed, double lowest, double highest) {
    DileptonBin bin;
    bin.lo = listed.first;
    bin.hi = listed.second;
    if (bin.hi < bin.lo) {
        std::swap(bin.lo, bin.hi);
    }
    // Written out rather than std::max and std::min, which would drop a NaN
    // edge passed second.
    bin.from = std::isnan(bin.lo) || bin.lo > lowest ? bin.lo : lowest;
    bin.to = std::isnan(bin.hi) || bin.hi < highest ? bin.hi : highest;
    return bin;
}

bool DileptonBin::has_width() const {
    const double w = width();
    return std::isfinite(w) && w > 0.0;
}
