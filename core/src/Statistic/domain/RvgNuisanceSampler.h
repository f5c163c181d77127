#pragma once

#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/MCEngine/INuisanceSampler.h"

#include <memory>
#include <vector>

// Draws of a joint distribution keyed by parameter: ids[i] names dimension i.
// Not safe for concurrent use: every draw advances the distribution's copula.
class RvgNuisanceSampler : public INuisanceSampler {
public:
    // Throws std::invalid_argument "RvgNuisanceSampler: joint distribution is
    // null" when there is no distribution to draw from. A dimension that
    // differs from the number of ids shows at the first draw.
    RvgNuisanceSampler(const std::vector<ParamId>& ids, std::unique_ptr<JointDistribution> joint);

    std::map<ParamId, double> sample() const override;
    std::vector<std::map<ParamId, double>> sample(unsigned long n) const override;

private:
    // zip(ids, draw): the map ids[i] -> draw[i], the first of repeated ids winning.
    std::map<ParamId, double> keyed(const std::vector<double>& draw) const;

    std::unique_ptr<JointDistribution> joint;
    std::vector<ParamId> ids;
    // Positions of the distinct ids (first occurrences) in key order, so that
    // a draw's map is filled from its end without comparing keys.
    std::vector<std::size_t> key_order;
};
