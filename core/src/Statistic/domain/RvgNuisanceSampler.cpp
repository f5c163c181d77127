/*
 * Draws vectors from a joint distribution and turns each into a map from parameter to value. The
 * constructor works out the key order once, and both sample methods pass their draws through
 * keyed, which relies on it.
 */
#include "Statistic/domain/RvgNuisanceSampler.h"

#include <stdexcept>

RvgNuisanceSampler::RvgNuisanceSampler(const std::vector<ParamId>& ids_, std::unique_ptr<JointDistribution> joint_)
    : joint(std::move(joint_)), ids(ids_) {
    if (!joint) {
        throw std::invalid_argument("RvgNuisanceSampler: joint distribution is null");
    }
    std::map<ParamId, std::size_t> first;
    // emplace ignores a key already present, so a repeated id keeps its first position: for ids B,
    // A, B the key order becomes 1, 0.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        first.emplace(ids[i], i);
    }
    for (const auto& [id, position] : first) {
        key_order.push_back(position);
    }
}

std::map<ParamId, double> RvgNuisanceSampler::keyed(const std::vector<double>& draw) const {
    // The loop below indexes the draw without a bounds check, so its size must be settled here.
    if (draw.size() != ids.size()) {
        throw std::invalid_argument("Index and value vector sizes don't match.");
    }
    std::map<ParamId, double> result;
    for (std::size_t position : key_order) {
        result.emplace_hint(result.end(), ids[position], draw[position]);
    }
    return result;
}

std::map<ParamId, double> RvgNuisanceSampler::sample() const { return keyed(joint->sample()); }

std::vector<std::map<ParamId, double>> RvgNuisanceSampler::sample(unsigned long n) const {
    const std::vector<std::vector<double>> draws = joint->sample(n);
    std::vector<std::map<ParamId, double>> result;
    result.reserve(draws.size());
    for (const auto& draw : draws) {
        result.push_back(keyed(draw));
    }
    return result;
}
