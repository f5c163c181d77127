#pragma once

#include "Math/domain/linalg/RealMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// Conversions between the ordered maps in which the statistics layer keeps
// its state (keyed by parameter or measurement) and the parallel vectors and
// matrices on which samplers, likelihoods and matrices work. Position i of a
// vector always belongs to the i-th smallest key.

template <class K, class V>
struct UnzipResult1D {
    std::vector<K> keys;
    std::vector<V> values;
};

template <class K>
struct UnzipResult2D {
    std::vector<K> keys;
    std::vector<std::vector<double>> values;  // one row per key
};

template <class K, class V>
UnzipResult1D<K, V> unzip(const std::map<K, V>& m) {
    UnzipResult1D<K, V> result;
    result.keys.reserve(m.size());
    result.values.reserve(m.size());
    for (const auto& [key, value] : m) {
        result.keys.push_back(key);
        result.values.push_back(value);
    }
    return result;
}

// The rows line up with the keys only when every inner map holds exactly the
// outer keys; nothing checks it.
template <class K>
UnzipResult2D<K> unzip(const std::map<K, std::map<K, double>>& m) {
    UnzipResult2D<K> result;
    result.keys.reserve(m.size());
    result.values.reserve(m.size());
    for (const auto& [key, row] : m) {
        result.keys.push_back(key);
        std::vector<double>& values = result.values.emplace_back();
        values.reserve(row.size());
        for (const auto& [inner, value] : row) {
            values.push_back(value);
        }
    }
    return result;
}

// keys[i] -> values[i]; with repeated keys the first occurrence wins.
template <class K, class V>
std::map<K, V> zip(const std::vector<K>& keys, const std::vector<V>& values) {
    if (keys.size() != values.size()) {
        throw std::invalid_argument("Index and value vector sizes don't match.");
    }
    std::map<K, V> result;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        result.emplace(keys[i], values[i]);
    }
    return result;
}

// keys[i] -> (keys[j] -> values(i, j)); the first occurrence of a repeated
// key wins, in the rows as in the columns.
template <class K>
std::map<K, std::map<K, double>> zip(const std::vector<K>& keys, const RealMatrix& values) {
    if (values.rows() != keys.size() || values.cols() != keys.size()) {
        throw std::invalid_argument("Index and value sizes don't match or value matrix is not square.");
    }
    std::map<K, std::map<K, double>> result;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (result.find(keys[i]) != result.end()) {
            continue;
        }
        std::map<K, double> row;
        for (std::size_t j = 0; j < keys.size(); ++j) {
            row.emplace(keys[j], values.unchecked_at(i, j));
        }
        result.emplace(keys[i], std::move(row));
    }
    return result;
}

// |a - b| within `ulps` units in the last place at the exponent of the
// smaller magnitude; subnormals and zero count at the smallest normal
// exponent, so a comparison with 0 is practically exact. NaN equals nothing.
template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
bool fpeq(T a, T b, unsigned long ulps) {
    if (std::isnan(a) || std::isnan(b)) {
        return false;
    }
    const double m = std::min(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
    const int exponent = m < 2.2250738585072014e-308 ? -1022 : std::ilogb(m);
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <=
           static_cast<double>(ulps) * std::ldexp(1.0, exponent - 52);
}
