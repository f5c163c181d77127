/*
 * Builds a seeded marginal distribution object from a configuration. MarginalFactory::create first
 * filters on the requested type, then hands over to make, which visits the variant and has one
 * branch compiled for each alternative. A GAUSSIAN request holding a FlatMarginalCfg therefore
 * yields a FlatMarginal, without an error.
 */
#include "Statistic/domain/MarginalFactory.h"

#include "Statistic/domain/FlatMarginal.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/LikelihoodMarginal.h"
#include "Statistic/domain/SplitGaussianMarginal.h"

#include <stdexcept>
#include <type_traits>

std::unique_ptr<IMarginalDistribution> make(unsigned int seed, const MarginalConfig& config) {
    return std::visit(
        [seed](const auto& cfg) -> std::unique_ptr<IMarginalDistribution> {
            using Cfg = std::decay_t<decltype(cfg)>;
            if constexpr (std::is_same_v<Cfg, FlatMarginalCfg>) {
                return std::make_unique<FlatMarginal>(cfg.a, cfg.b, seed);
            } else if constexpr (std::is_same_v<Cfg, GaussianMarginalCfg>) {
                return std::make_unique<GaussianMarginal>(cfg.mu, cfg.sigma, seed);
            } else if constexpr (std::is_same_v<Cfg, SplitGaussianMarginalCfg>) {
                return std::make_unique<SplitGaussianMarginal>(cfg.mu, cfg.sigma_p, cfg.sigma_m, seed);
            } else {
                // This branch takes whatever the three tests above leave, which is
                // LikelihoodMarginalCfg. An alternative added to the variant would land here too,
                // so it needs its own test above unless it also has values and weights.
                return std::make_unique<LikelihoodMarginal>(cfg.values, cfg.weights, seed, true);
            }
        },
        config);
}

std::unique_ptr<IMarginalDistribution> MarginalFactory::create(MarginalType type, const MarginalConfig& config,
                                                               unsigned int seed) {
    switch (type) {
        case MarginalType::GAUSSIAN:
        case MarginalType::HALF_GAUSSIAN:
        case MarginalType::FLAT: {
            const MarginalConfig copy = config;
            return make(seed, copy);
        }
        case MarginalType::LIKELIHOOD:
            throw std::invalid_argument("LIKELIHOOD needs data (values, weights). Use createLikelihood(...).");
    }
    throw std::invalid_argument("Unknown distribution.");
}
