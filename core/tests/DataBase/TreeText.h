#pragma once

// A compact, typed text of a tree for comparing readers' results against
// hand-written expectations: {key=value,...} in key order, with values
// i<integer>, d<real>, b<0|1>, 'text', a nested {...}, null or [...].

#include <sstream>
#include <string>

#include "DataBase/domain/DBNode.h"

namespace tree_text {

inline std::string of(const std::shared_ptr<DBNode>& node);

inline std::string of_value(const DBValue& value) {
    std::ostringstream out;
    switch (value.index()) {
    case 0: out << '\'' << std::get<BlockName>(value).canonical() << '\''; break;
    case 1: out << 'i' << std::get<int>(value); break;
    case 2: out.precision(17); out << 'd' << std::get<double>(value); break;
    case 3: out << 'b' << std::get<bool>(value); break;
    case 4: out << of(std::get<std::shared_ptr<DBNode>>(value)); break;
    case 5: {
        out << '[';
        const char* sep = "";
        for (const auto& element : std::get<std::vector<std::shared_ptr<DBNode>>>(value)) {
            out << sep << of(element);
            sep = ",";
        }
        out << ']';
        break;
    }
    }
    return out.str();
}

inline std::string of(const std::shared_ptr<DBNode>& node) {
    if (!node) return "null";
    std::string text = "{";
    const char* sep = "";
    for (const auto& [key, value] : node->children) {
        text += sep + key.canonical() + "=" + of_value(value);
        sep = ",";
    }
    return text + "}";
}

}  // namespace tree_text
