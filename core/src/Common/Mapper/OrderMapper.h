#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/QCDOrder.h"

#include <stdexcept>
#include <string>
#include <string_view>

// Names of the QCD orders ("None", "LO", "NLO", "NNLO").
class OrderMapper : public GenericMapperNoExt<QCDOrderTag, QCDOrder, order_mapping> {
public:
    // The order whose name equals `name` in any letter case; std::out_of_range
    // "Unknown QCD order: <name>" otherwise. Coefficient values are asked for
    // by order name, so this message is the one a script sees.
    static QCDOrder enum_elt(std::string_view name) {
        if (auto value = find_enum(name)) {
            return *value;
        }
        throw std::out_of_range("Unknown QCD order: " + std::string(name));
    }
};
