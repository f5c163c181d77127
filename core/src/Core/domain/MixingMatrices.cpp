/*
 * Both matrix builders reduce their inputs to three sines, three non-negative cosines and one unit
 * phase factor, and hand them to a shared helper that writes the nine elements. The CKM builder
 * gets s13 and the phase together from one complex number, while the PMNS builder takes them from
 * angles and then multiplies in the Majorana phases. Nothing is stored between calls and no range
 * is checked, so a sine above 1 in size shows up as NaN.
 */
#include "Core/domain/MixingMatrices.h"

#include <cmath>
#include <complex>

namespace MixingMatrices {

namespace {

using complex = std::complex<double>;

// The standard parametrisation from the sines, the non-negative cosines and
// the Dirac phase factor; the 1-3 element is s13 / e^{i delta} as written.
Matrix3 standard_parametrisation(double s12, double s23, double s13, double c12, double c23,
                                 double c13, complex phase) {
    // The phase has modulus 1, so dividing by it in the 1-3 element equals multiplying by its
    // conjugate.
    const complex s13_phase = s13 * phase;
    Matrix3 v;
    v[0][0] = scalar_t(c12 * c13);
    v[0][1] = scalar_t(s12 * c13);
    v[0][2] = scalar_t(complex(s13) / phase);
    v[1][0] = scalar_t(-s12 * c23 - c12 * s23 * s13_phase);
    v[1][1] = scalar_t(c12 * c23 - s12 * s23 * s13_phase);
    v[1][2] = scalar_t(s23 * c13);
    v[2][0] = scalar_t(s12 * s23 - c12 * c23 * s13_phase);
    v[2][1] = scalar_t(-c12 * s23 - s12 * c23 * s13_phase);
    v[2][2] = scalar_t(c23 * c13);
    return v;
}

}  // namespace

Matrix3 ckm_from_wolfenstein(double lambda, double A, double rhobar, double etabar) {
    const double lambda2 = lambda * lambda;
    const double A2lambda4 = A * A * lambda2 * lambda2;
    const complex rho_eta(rhobar, etabar);
    // The modulus of z is s13 and its argument is delta. A2lambda4 is s23 squared: lambda = 0.2
    // and A = 0.8 give s23 = 0.032 and A2lambda4 = 0.001024.
    const complex z = A * lambda2 * lambda * rho_eta * std::sqrt(1.0 - A2lambda4) /
                      (std::sqrt(1.0 - lambda2) * (1.0 - A2lambda4 * rho_eta));
    const double s12 = lambda;
    const double s23 = A * lambda2;
    const double s13 = std::abs(z);
    // Without the guard, rhobar = etabar = 0 would give 0/0 and spread NaN through the matrix.
    const complex phase = s13 > 0.0 ? z / s13 : complex(1.0, 0.0);
    const double c12 = std::sqrt(1.0 - lambda2);
    const double c23 = std::sqrt(1.0 - A2lambda4);
    const double c13 = std::sqrt(1.0 - s13 * s13);
    return standard_parametrisation(s12, s23, s13, c12, c23, c13, phase);
}

Matrix3 pmns_from_angles(double theta12, double theta23, double theta13, double delta,
                         double alpha1, double alpha2) {
    const double s12 = std::sin(theta12);
    const double s23 = std::sin(theta23);
    const double s13 = std::sin(theta13);
    // An angle past 90 degrees loses its cosine's sign: 120 degrees gives +0.5, not -0.5.
    const double c12 = std::sqrt(1.0 - s12 * s12);
    const double c23 = std::sqrt(1.0 - s23 * s23);
    const double c13 = std::sqrt(1.0 - s13 * s13);
    const complex dirac = std::exp(complex(0.0, delta));
    const std::array<complex, 3> majorana{std::exp(complex(0.0, alpha1)),
                                          std::exp(complex(0.0, alpha2)), complex(1.0, 0.0)};
    Matrix3 u = standard_parametrisation(s12, s23, s13, c12, c23, c13, dirac);
    for (auto& row : u) {
        // The third column's factor is 1, so it is skipped.
        for (int column = 0; column < 2; ++column) {
            row[column] = scalar_t(complex(row[column]) * majorana[column]);
        }
    }
    return u;
}

double upward_scale_variation(double scale, double p) {
    // p = 1 doubles the scale, while p = -1 returns it as given.
    return p > 0.0 ? scale * std::pow(2.0, p) : scale;
}

}  // namespace MixingMatrices
