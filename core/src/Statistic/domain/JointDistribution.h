#pragma once

#include "Math/domain/linalg/RealMatrix.h"
#include "Statistic/domain/ICopula.h"
#include "Statistic/domain/IMarginalDistribution.h"

#include <cstddef>
#include <memory>
#include <vector>

// Marginals tied by a copula: position i of every point is dimension i.
// Draws advance the copula's generator (the marginals only transform), so
// calls on one instance must not overlap.
class JointDistribution {
public:
    // Throws std::invalid_argument when the copula is missing, a marginal is
    // missing, or the copula's dimension differs from the number of
    // marginals (a mismatch would read past the copula's draws).
    JointDistribution(std::vector<std::unique_ptr<IMarginalDistribution>> marginals, std::unique_ptr<ICopula> copula);
    JointDistribution(const JointDistribution&) = delete;
    JointDistribution& operator=(const JointDistribution&) = delete;

    std::vector<double> sample() const;
    std::vector<std::vector<double>> sample(std::size_t n) const;
    double logpdf(std::vector<double> x) const;
    std::size_t dim() const { return marginals.size(); }
    std::vector<double> get_stds() const;
    // The Hessian of -log p at x, exactly symmetric.
    RealMatrix curvature(std::vector<double> x) const;
    const ICopula& get_copula() const { return *copula; }

private:
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    std::unique_ptr<ICopula> copula;
};
