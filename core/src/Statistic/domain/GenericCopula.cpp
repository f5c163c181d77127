#include "Statistic/domain/GenericCopula.h"

#include <gsl/gsl_randist.h>

GenericCopula::GenericCopula(unsigned int seed)
    : generator(make_seeded_mt19937(seed, "Copula could not allocate its GSL RNG")) {}

void GenericCopula::set_correlation(const RealMatrix& R) {
    P = nearest_psd(R, 1e-12);
    L = cholesky_L(P);
    P_inv = P.inv();
}

std::vector<std::vector<double>> GenericCopula::sample_u(std::size_t n) {
    std::vector<std::vector<double>> draws;
    draws.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        draws.push_back(sample_u());
    }
    return draws;
}

std::vector<double> GenericCopula::correlated_normals() {
    const std::size_t d = L.cols();
    std::vector<double> g(d);
    for (double& x : g) {
        x = gsl_ran_ugaussian(generator.get());
    }
    std::vector<double> y(d, 0.0);
    for (std::size_t i = 0; i < d; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k <= i; ++k) {
            sum += L.unchecked_at(i, k) * g[k];
        }
        y[i] = sum;
    }
    return y;
}
