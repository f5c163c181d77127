#pragma once

#include "Math/domain/linalg/GaussLegendre24.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

// The 24-point Gauss-Legendre integrals of N integrands over each range of
// q² of a decay's bins. Every node of every range is an item of its own,
// computed in any order and on any thread; the sums are taken afterwards in
// the order of the nodes, so that no integral depends on who computed what.
template <std::size_t N>
class BinQuadrature {
public:
    using Values = std::array<double, N>;
    static constexpr std::size_t nodes_per_range = gauss_legendre_24::nodes.size();

    // One range (from, to) per bin; a range with no span (to not above from)
    // has no node to compute, and its integrals are 0.
    explicit BinQuadrature(std::vector<std::pair<double, double>> ranges)
        : bin_ranges(std::move(ranges)), node_values(bin_ranges.size() * nodes_per_range) {}

    const std::vector<std::pair<double, double>>& ranges() const { return bin_ranges; }
    std::size_t items() const { return node_values.size(); }

    // The integrands at the node of `item`: integrands(q²) gives its N
    // values. Nothing for a range without span.
    template <class Integrands>
    void compute(std::size_t item, Integrands integrands) {
        const auto& [lo, hi] = bin_ranges[item / nodes_per_range];
        if (!(hi > lo)) {
            return;
        }
        const double mid = (lo + hi) * 0.5;
        const double half = (hi - lo) * 0.5;
        node_values[item] = integrands(half * gauss_legendre_24::nodes[item % nodes_per_range] + mid);
    }

    // The N integrals over range i: half its span times the weighted sum
    // over its nodes, each sum taken in the order of the nodes.
    Values integrals(std::size_t i) const {
        Values sums{};
        for (std::size_t k = 0; k < nodes_per_range; ++k) {
            const double w = gauss_legendre_24::weights[k];
            const Values& values = node_values[i * nodes_per_range + k];
            for (std::size_t j = 0; j < N; ++j) {
                sums[j] += w * values[j];
            }
        }
        const double half = (bin_ranges[i].second - bin_ranges[i].first) * 0.5;
        for (double& sum : sums) {
            sum = half * sum;
        }
        return sums;
    }

private:
    std::vector<std::pair<double, double>> bin_ranges;
    std::vector<Values> node_values;
};
