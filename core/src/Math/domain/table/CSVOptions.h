#pragma once

#include <string>
#include <typeindex>
#include <unordered_map>

// How a DataFrame is read from and written to CSV.
struct CSVOptions {
    // The first field of every row is the row's label, not a cell.
    bool has_index = false;
    // Element type per column name: typeid(int), typeid(double) or
    // typeid(std::string). Columns not named here are read as doubles.
    std::unordered_map<std::string, std::type_index> column_types;
};
