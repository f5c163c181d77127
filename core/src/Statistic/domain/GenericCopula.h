#pragma once

#include "Statistic/domain/GslRng.h"
#include "Statistic/domain/ICopula.h"

// What both copulas share: their seeded generator, the correlation matrix
// corrected to the nearest positive semi-definite one, its inverse and its
// lower Cholesky factor, all fixed at construction.
class GenericCopula : public ICopula {
public:
    explicit GenericCopula(unsigned int seed);

    std::vector<std::vector<double>> sample_u(std::size_t n) override;
    using ICopula::sample_u;
    std::size_t dim() const override { return P.cols(); }
    const RealMatrix& corrected_correlation() const override { return P; }

protected:
    // Corrects R and factorises the correction.
    void set_correlation(const RealMatrix& R);
    // y = L g for d fresh standard normal draws g.
    std::vector<double> correlated_normals();

    GslRngPtr generator;
    RealMatrix P{0, 0};
    RealMatrix P_inv{0, 0};
    RealMatrix L{0, 0};
};
