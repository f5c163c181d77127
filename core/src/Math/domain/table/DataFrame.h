#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "Math/domain/table/CSVOptions.h"
#include "Math/domain/table/Series.h"

// A small in-memory table: named columns of int, double or std::string in a
// fixed order, with optional row labels. Typed access checks the column's
// element type and throws std::invalid_argument when asked for another one.
class DataFrame {
public:
    template <typename T>
    void addColumn(const std::string& name);
    template <typename T>
    void addValueToColumn(const std::string& name, const T& value);
    template <typename T>
    T iat(std::size_t row, const std::string& name) const;
    template <typename T>
    Series<T> getColumn(const std::string& name) const;

    const std::vector<std::string>& getColumnNames() const { return column_names_; }
    std::size_t getRowCount() const { return row_count_; }
    const std::vector<std::string>& getIndex() const;
    void setIndex(const std::vector<std::string>& labels);
    void _set_csv_options(const CSVOptions& options);

    void print() const;
    void describe() const;
    template <typename T>
    void describeColumn(const std::string& name) const;
    DataFrame head(std::size_t n) const;
    DataFrame tail(std::size_t n) const;
    // Reals are written in their shortest form that reads back exactly.
    void to_csv(const std::string& path) const;

private:
    struct Column {
        std::shared_ptr<void> series;  // a Series<T> of the type below
        std::type_index type;
    };

    template <typename T>
    Series<T>& series(const std::string& name) const;
    const std::type_index& recorded_type(const std::string& name) const;
    DataFrame rows(std::size_t first, std::size_t count) const;

    std::unordered_map<std::string, Column> columns_;
    std::size_t row_count_ = 0;  // the greatest length any column has reached
    CSVOptions csv_options_;
    std::vector<std::string> column_names_;
    std::vector<std::string> index_;
};

std::ostream& operator<<(std::ostream& os, const std::array<int, 2>& pair);
std::ostream& operator<<(std::ostream& os, const std::vector<std::string>& list);
