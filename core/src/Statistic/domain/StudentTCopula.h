#pragma once

#include "Statistic/domain/GenericCopula.h"

// The copula of a multivariate Student t with nu degrees of freedom and
// correlation matrix P: draws and the log density (without its gamma-function
// and determinant constants); the derivatives are not provided and throw
// std::logic_error.
class StudentTCopula : public GenericCopula {
public:
    // Throws std::invalid_argument for nu below 2.
    StudentTCopula(unsigned int seed, RealMatrix R, int nu);

    using GenericCopula::sample_u;
    std::vector<double> sample_u() override;
    double log_density(std::vector<double> u) override;
    RealMatrix dlog_density(std::vector<double> u) override;
    RealMatrix ddlog_density(std::vector<double> u) override;
    CopulaLogDensity log_c_dc_ddc(std::vector<double> u) override;
    int degrees_of_freedom() const { return nu; }

private:
    int nu;
};
