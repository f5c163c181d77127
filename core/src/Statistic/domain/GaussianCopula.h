#pragma once

#include "Statistic/domain/GenericCopula.h"

// The copula of a multivariate normal with correlation matrix P. The log
// density leaves out -0.5 log det P.
class GaussianCopula : public GenericCopula {
public:
    GaussianCopula(unsigned int seed, RealMatrix R);

    using GenericCopula::sample_u;
    std::vector<double> sample_u() override;
    double log_density(std::vector<double> u) override;
    RealMatrix dlog_density(std::vector<double> u) override;
    RealMatrix ddlog_density(std::vector<double> u) override;
    CopulaLogDensity log_c_dc_ddc(std::vector<double> u) override;

private:
    // z = Phi^-1 of the clamped u, phi(z) and w = A z.
    struct Normals {
        std::vector<double> z;
        std::vector<double> phi;
        std::vector<double> w;
    };
    Normals normals(const std::vector<double>& u) const;

    RealMatrix A{0, 0};  // P^-1 - I
};
