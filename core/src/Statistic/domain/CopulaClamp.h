#pragma once

#include <algorithm>

// Probabilities fed to a quantile are kept off 0 and 1: every draw and the
// Student-t density use the sampling clamp, the Gaussian densities (and the
// joint distribution) the density clamp.
inline double clamp_sampling(double u) { return std::min(std::max(u, 1e-15), 0.999999999999999); }
inline double clamp_density(double u) { return std::min(std::max(u, 1e-13), 0.9999999999999); }
