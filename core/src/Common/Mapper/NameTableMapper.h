#pragma once

#include "Common/Mapper/SymbolId.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The operations every mapper has over its enumeration's constant name table.
// `NameTable` returns the table; iteration is in increasing value order.
template <class Enum, const std::map<Enum, std::string>& (*NameTable)()>
class NameTableMapper {
public:
    NameTableMapper() = delete;

    // The name of `value`; std::out_of_range "map::at" for a value without row.
    static std::string str(Enum value) { return NameTable().at(value); }

    static std::vector<std::string> get_str() {
        const auto& table = NameTable();
        std::vector<std::string> names;
        names.reserve(table.size());
        for (const auto& [value, name] : table) {
            names.push_back(name);
        }
        return names;
    }

    static std::vector<Enum> get_enum() {
        const auto& table = NameTable();
        std::vector<Enum> values;
        values.reserve(table.size());
        for (const auto& [value, name] : table) {
            values.push_back(value);
        }
        return values;
    }

    // The first enumerator, in value order, whose name matches `name` with
    // letter case ignored.
    static std::optional<Enum> find_enum(std::string_view name) {
        for (const auto& [value, table_name] : NameTable()) {
            if (symbol_case::equal(table_name, name)) {
                return value;
            }
        }
        return std::nullopt;
    }

    static Enum enum_elt(std::string_view name) {
        if (auto value = find_enum(name)) {
            return *value;
        }
        throw std::out_of_range("Unknown name: " + std::string(name));
    }
};
