#pragma once

#include "Common/Mapper/wcoef_ids.h"

#include <array>
#include <complex>
#include <cstddef>
#include <map>

// The coefficients of a decay's map in a table indexed by the coefficient:
// the amplitudes read them dozens of times per q² node, and a table read
// costs no tree walk. A coefficient the map lacks reads 0, as the map's
// operator[] gives it. Refilled from the map whenever the map is.
class WilsonTable {
public:
    using complex = std::complex<double>;

    WilsonTable() = default;
    explicit WilsonTable(const std::map<WCoef, complex>& map) {
        for (const auto& [coefficient, value] : map) {
            const auto k = static_cast<std::size_t>(coefficient);
            if (k < values.size()) {
                values[k] = value;
            }
        }
    }

    const complex& operator[](WCoef coefficient) const { return values.at(static_cast<std::size_t>(coefficient)); }

private:
    std::array<complex, static_cast<std::size_t>(WCoef::CK_L) + 1> values{};
};
