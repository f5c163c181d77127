#pragma once

// Tree equality for the fuzz harnesses' read-write-read checks.

#include <cmath>
#include <variant>

#include "DataBase/domain/DBNode.h"

namespace tree_compare {

inline bool same_number(double a, double b) {
    return a == b ? std::signbit(a) == std::signbit(b) : (std::isnan(a) && std::isnan(b));
}

// With `numbers_alike`, an integer and a real of the same value are equal:
// the YAML text of the real 3.0 is "3", which reads back as an integer.
inline bool same(const std::shared_ptr<DBNode>& a, const std::shared_ptr<DBNode>& b, bool numbers_alike) {
    if (!a || !b) return !a && !b;
    if (a->children.size() != b->children.size()) return false;
    auto ib = b->children.begin();
    for (const auto& [key, value] : a->children) {
        const auto& [other_key, other] = *ib++;
        if (key.canonical() != other_key.canonical()) return false;
        const bool a_number = value.index() == 1 || value.index() == 2;
        const bool b_number = other.index() == 1 || other.index() == 2;
        if (numbers_alike && a_number && b_number) {
            const double x = value.index() == 1 ? std::get<int>(value) : std::get<double>(value);
            const double y = other.index() == 1 ? std::get<int>(other) : std::get<double>(other);
            if (!same_number(x, y)) return false;
            continue;
        }
        if (value.index() != other.index()) return false;
        switch (value.index()) {
        case 0:
            if (std::get<BlockName>(value).canonical() != std::get<BlockName>(other).canonical()) return false;
            break;
        case 1:
            if (std::get<int>(value) != std::get<int>(other)) return false;
            break;
        case 2:
            if (!same_number(std::get<double>(value), std::get<double>(other))) return false;
            break;
        case 3:
            if (std::get<bool>(value) != std::get<bool>(other)) return false;
            break;
        case 4:
            if (!same(std::get<std::shared_ptr<DBNode>>(value), std::get<std::shared_ptr<DBNode>>(other),
                      numbers_alike))
                return false;
            break;
        default: return false;  // the readers make no lists
        }
    }
    return true;
}

}  // namespace tree_compare
