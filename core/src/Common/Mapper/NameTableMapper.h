#pragma once

#include "Common/Mapper/SymbolId.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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
        const auto& index = folded_index();
        // Folded on the stack when short (every name of a table is): each
        // observable of a prediction is found here by its name, and a folded
        // copy on the heap cost more than the look-up.
        constexpr std::size_t kOnStack = 96;
        if (name.size() > kOnStack) return found_in(index, symbol_case::folded(name));
        char key[kOnStack];
        for (std::size_t i = 0; i < name.size(); ++i) key[i] = static_cast<char>(symbol_case::fold(name[i]));
        return found_in(index, std::string_view(key, name.size()));
    }

    static Enum enum_elt(std::string_view name) {
        if (auto value = find_enum(name)) {
            return *value;
        }
        throw std::out_of_range("Unknown name: " + std::string(name));
    }

private:
    // Found by a folded name held anywhere, as a string or a view of one.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using FoldedIndex = std::unordered_map<std::string, Enum, TextHash, std::equal_to<>>;
    static std::optional<Enum> found_in(const FoldedIndex& index, std::string_view key) {
        const auto it = index.find(key);
        return it == index.end() ? std::nullopt : std::optional<Enum>(it->second);
    }
    // Folded name to enumerator, built once (thread-safe) so that a lookup by
    // name is a hash lookup rather than a walk over the table. The table's
    // names are ASCII, so their folded form does not depend on the locale. A
    // name met twice keeps its first enumerator.
    static const FoldedIndex& folded_index() {
        static const FoldedIndex index = [] {
            FoldedIndex built;
            for (const auto& [value, name] : NameTable()) {
                built.try_emplace(symbol_case::folded(name), value);
            }
            return built;
        }();
        return index;
    }
};
