#pragma once

// The nuisances of observables on the shipped database, chosen as the
// statistics manager chooses them: the leaf inputs that the database holds
// with an uncertainty, each with the marginal its nuisance specification
// names (a Gaussian of its combined uncertainty without one), tied by their
// statistical correlations in a Gaussian copula. Shared by the tests and the
// benchmarks.

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Core/adapters/ParameterProvider.h"
#include "Statistic/adapters/NuisanceReader.h"
#include "Statistic/adapters/RuntimeNuisancePathsAdapter.h"
#include "Statistic/adapters/StatCorrelationProxy.h"
#include "Statistic/adapters/StatParamSourcesProxy.h"
#include "Statistic/adapters/StatParameterProxy/StatParameterProxy.h"
#include "Statistic/domain/CovarianceTransformer.h"
#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/MarginalConfigFactory.h"
#include "Statistic/domain/MarginalFactory.h"
#include "Statistic/domain/RvgNuisanceSampler.h"

#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace statistic_test {

// Only the listed inputs when `only` is not empty.
inline std::unique_ptr<RvgNuisanceSampler> shipped_nuisances(ObservableInterface& facade,
                                                             const std::vector<Observables>& observables,
                                                             unsigned int seed, std::vector<ParamId>* chosen = nullptr,
                                                             const std::vector<ParamId>& only = {}) {
    std::unordered_set<ParamId> deps;
    for (Observables o : observables) {
        for (const ParamId& id : facade.get_all_ops_deps(o)) deps.insert(id);
    }
    const auto leaves = StatParamSourcesProxy().get_all_leaf_sources(deps);
    std::set<ParamId> ordered(leaves.begin(), leaves.end());
    if (!only.empty()) ordered = std::set<ParamId>(only.begin(), only.end());
    const NuisanceRegistry specs = NuisanceReader(std::make_shared<RuntimeNuisancePathsAdapter>()).load();
    auto parameters = std::make_shared<StatParameterProxy>(ParameterType::SM);
    const MarginalConfigFactory factory(parameters);
    const ParameterProvider database;
    std::vector<ParamId> ids;
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    for (const ParamId& leaf : ordered) {
        // Inputs the database does not hold, or holds without an uncertainty,
        // do not vary.
        if (!database.exists(leaf)) continue;
        if (!(static_cast<double>((*parameters)(leaf, DataType::STD_COMBINED)) > 0.0)) continue;
        const auto spec = specs.find(ParamId(leaf.block(), leaf.id()));
        const MarginalType type = spec == specs.end() ? MarginalType::GAUSSIAN : spec->second.marginal;
        const MarginalConfig config =
            spec == specs.end() ? factory.create(leaf, type) : factory.create(leaf, type, spec->second);
        marginals.push_back(MarginalFactory::create(type, config, seed + static_cast<unsigned>(ids.size())));
        ids.push_back(leaf);
    }
    const CovarianceTransformer transformer{std::make_shared<StatCorrelationProxy>(), parameters};
    const RealMatrix R(transformer.transform(ids));
    if (chosen) *chosen = ids;
    return std::make_unique<RvgNuisanceSampler>(
        ids, std::make_unique<JointDistribution>(std::move(marginals), std::make_unique<GaussianCopula>(seed, R)));
}

}  // namespace statistic_test
