#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// One column of a DataFrame. A copy shares the row labels with the column it
// was copied from, so a later DataFrame::setIndex shows through the copy.
template <typename T>
struct Series {
    std::string name;
    std::vector<T> values;
    std::shared_ptr<std::vector<std::string>> index = std::make_shared<std::vector<std::string>>();

    // Arithmetic mean, accumulated in double in row order.
    double mean() const {
        if (values.empty()) throw std::runtime_error("Series is empty");
        double sum = 0.0;
        for (const T& v : values) sum += static_cast<double>(v);
        return sum / static_cast<double>(values.size());
    }

    // Population standard deviation (divides by n).
    double stddev() const {
        if (values.empty()) throw std::runtime_error("Empty series");
        const double m = mean();
        double sum = 0.0;
        for (const T& v : values) sum += (static_cast<double>(v) - m) * (static_cast<double>(v) - m);
        return std::sqrt(sum / static_cast<double>(values.size()));
    }

    // First value, replaced only by a strictly smaller one.
    T min() const {
        if (values.empty()) throw std::runtime_error("Series is empty");
        T best = values.front();
        for (const T& v : values)
            if (v < best) best = v;
        return best;
    }

    T max() const {
        if (values.empty()) throw std::runtime_error("Series is empty");
        T best = values.front();
        for (const T& v : values)
            if (v > best) best = v;
        return best;
    }

    // Elements at positions ⌊0.25 n⌋, ⌊0.5 n⌋ and ⌊0.75 n⌋ of the sorted
    // values, without interpolation. NaN values sort after every number.
    std::vector<T> quartiles() const {
        if (values.empty()) throw std::runtime_error("Empty series");
        std::vector<T> sorted = values;
        std::sort(sorted.begin(), sorted.end(), [](const T& a, const T& b) {
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(a)) return false;
                if (std::isnan(b)) return true;
            }
            return a < b;
        });
        const double n = static_cast<double>(sorted.size());
        return {sorted[static_cast<std::size_t>(0.25 * n)], sorted[static_cast<std::size_t>(0.5 * n)],
                sorted[static_cast<std::size_t>(0.75 * n)]};
    }
};
