#pragma once

#include "Math/domain/linalg/RealMatrix.h"

#include <cstddef>
#include <vector>

// The log copula density at a point u of the unit cube with its gradient
// (d x 1) and Hessian (d x d) with respect to u.
struct CopulaLogDensity {
    double log_c = 0.0;
    RealMatrix dlog_c{0, 0};
    RealMatrix ddlog_c{0, 0};
};

// The dependence between the dimensions of a joint distribution: draws of
// correlated uniforms and the log copula density. Not safe for concurrent
// use: draws advance the copula's own generator.
class ICopula {
public:
    virtual ~ICopula() = default;
    virtual std::vector<std::vector<double>> sample_u(std::size_t n) = 0;
    virtual std::vector<double> sample_u() = 0;
    virtual double log_density(std::vector<double> u) = 0;
    virtual RealMatrix dlog_density(std::vector<double> u) = 0;
    virtual RealMatrix ddlog_density(std::vector<double> u) = 0;
    virtual CopulaLogDensity log_c_dc_ddc(std::vector<double> u) = 0;
    // The number of dimensions d of every draw.
    virtual std::size_t dim() const = 0;
    // The correlations the draws follow: the given ones corrected to the
    // nearest positive semi-definite matrix.
    virtual const RealMatrix& corrected_correlation() const = 0;
};
