#pragma once

#include "Common/Mapper/OrderMapper.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The QCD order named `name` in any letter case ("None", "LO", "NLO",
// "NNLO"). Coefficient values are asked for by order name; a name that is
// none of these fails with std::out_of_range "Unknown QCD order: <name>".
inline QCDOrder qcd_order_named(std::string_view name) {
    // The names the orders print under need no folding: nearly every
    // coefficient read passes one of them.
    if (name == "NNLO") {
        return QCDOrder::NNLO;
    }
    if (name == "NLO") {
        return QCDOrder::NLO;
    }
    if (name == "LO") {
        return QCDOrder::LO;
    }
    if (auto order = OrderMapper::find_enum(name)) {
        return *order;
    }
    throw std::out_of_range("Unknown QCD order: " + std::string(name));
}
