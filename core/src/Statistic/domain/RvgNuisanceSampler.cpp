#include "Statistic/domain/RvgNuisanceSampler.h"

#include "Statistic/domain/KeyedMapZip.h"

#include <stdexcept>

RvgNuisanceSampler::RvgNuisanceSampler(const std::vector<ParamId>& ids_, std::unique_ptr<JointDistribution> joint_)
    : joint(std::move(joint_)), ids(ids_) {
    if (!joint) {
        throw std::invalid_argument("RvgNuisanceSampler: joint distribution is null");
    }
}

std::map<ParamId, double> RvgNuisanceSampler::sample() const { return zip(ids, joint->sample()); }

std::vector<std::map<ParamId, double>> RvgNuisanceSampler::sample(unsigned long n) const {
    const std::vector<std::vector<double>> draws = joint->sample(n);
    std::vector<std::map<ParamId, double>> result;
    result.reserve(draws.size());
    for (const auto& draw : draws) {
        result.push_back(zip(ids, draw));
    }
    return result;
}
