#pragma once

#include "Math/domain/linalg/scalar.h"

#include <array>

// The quark and lepton mixing matrices in the standard parametrisation, and
// the scale variations of the matching and hadronic scales. Pure functions of
// their inputs; the dependent blocks VCKM, UPMNS, EW_SCALE and B_SCALE are
// filled from them.
namespace MixingMatrices {

// Rows and columns counted from 0: CKM rows u, c, t and columns d, s, b;
// PMNS rows e, mu, tau and columns 1, 2, 3.
using Matrix3 = std::array<std::array<scalar_t, 3>, 3>;

// The CKM matrix from the Wolfenstein parameters lambda, A, rho-bar and
// eta-bar, through the relations that hold to all orders in lambda:
// s12 = lambda, s23 = A lambda^2 and
// s13 e^{i delta} = A lambda^3 (rho-bar + i eta-bar) sqrt(1 - A^2 lambda^4)
//                   / (sqrt(1 - lambda^2) (1 - A^2 lambda^4 (rho-bar + i eta-bar))).
// When s13 vanishes the phase is undefined and taken as 0 (e^{i delta} = 1),
// which leaves a real, unitary matrix.
Matrix3 ckm_from_wolfenstein(double lambda, double A, double rhobar, double etabar);

// The PMNS matrix from the angles theta12, theta23, theta13 and the Dirac
// phase delta, with the Majorana phases e^{i alpha1} and e^{i alpha2} (full
// phases) multiplying the first and second columns. The cosines are taken as
// sqrt(1 - sin^2), so they are never negative.
Matrix3 pmns_from_angles(double theta12, double theta23, double theta13, double delta,
                         double alpha1, double alpha2);

// A scale varied upwards by the factor 2^p. Downward variations (p <= 0)
// leave the scale unchanged: only the upper side of the scale uncertainty is
// sampled.
double upward_scale_variation(double scale, double p);

}  // namespace MixingMatrices
