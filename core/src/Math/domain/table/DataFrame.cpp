#include "Math/domain/table/DataFrame.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace {

std::string column_not_found(const std::string& name) { return "Column " + name + " not found"; }

// The shortest text that reads back to the same double.
std::string shortest(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

template <typename T>
void write_cell(std::ostream& out, const T& value) {
    if constexpr (std::is_same_v<T, double>)
        out << shortest(value);
    else
        out << value;
}

}  // namespace

template <typename T>
Series<T>& DataFrame::series(const std::string& name) const {
    const auto it = columns_.find(name);
    if (it == columns_.end()) throw std::invalid_argument(column_not_found(name));
    if (it->second.type != std::type_index(typeid(T)))
        throw std::invalid_argument("Column " + name + " does not hold the requested type");
    return *static_cast<Series<T>*>(it->second.series.get());
}

template <typename T>
void DataFrame::addColumn(const std::string& name) {
    auto column = std::make_shared<Series<T>>();
    column->name = name;
    columns_.insert_or_assign(name, Column{column, std::type_index(typeid(T))});
    column_names_.push_back(name);
    // A replaced column may change type: the record follows the column.
    csv_options_.column_types.insert_or_assign(name, std::type_index(typeid(T)));
}

template <typename T>
void DataFrame::addValueToColumn(const std::string& name, const T& value) {
    Series<T>& column = series<T>(name);
    column.values.push_back(value);
    if (column.values.size() > row_count_) row_count_ = column.values.size();
    csv_options_.column_types.try_emplace(name, std::type_index(typeid(T)));
}

template <typename T>
T DataFrame::iat(std::size_t row, const std::string& name) const {
    const Series<T>& column = series<T>(name);
    if (row >= column.values.size()) throw std::out_of_range("Index out of range");
    return column.values[row];
}

template <typename T>
Series<T> DataFrame::getColumn(const std::string& name) const {
    return series<T>(name);
}

const std::vector<std::string>& DataFrame::getIndex() const {
    if (index_.empty()) throw std::runtime_error("Index is not set");
    return index_;
}

void DataFrame::setIndex(const std::vector<std::string>& labels) {
    if (row_count_ != 0 && row_count_ != labels.size())
        throw std::invalid_argument("Index size does not match number of rows");
    index_ = labels;
    for (const auto& [name, column] : columns_) {
        if (column.type == typeid(int))
            *static_cast<Series<int>*>(column.series.get())->index = labels;
        else if (column.type == typeid(double))
            *static_cast<Series<double>*>(column.series.get())->index = labels;
        else if (column.type == typeid(std::string))
            *static_cast<Series<std::string>*>(column.series.get())->index = labels;
    }
}

void DataFrame::_set_csv_options(const CSVOptions& options) {
    csv_options_.has_index = options.has_index;
    if (!options.column_types.empty()) csv_options_.column_types = options.column_types;
}

const std::type_index& DataFrame::recorded_type(const std::string& name) const {
    return csv_options_.column_types.at(name);
}

void DataFrame::print() const {
    const bool indexed = !index_.empty();
    if (indexed) std::cout << "Index\t";
    for (const auto& name : column_names_) std::cout << name << "\t";
    std::cout << std::endl;
    for (std::size_t r = 0; r < row_count_; ++r) {
        if (indexed) std::cout << (r < index_.size() ? index_[r] : std::string()) << "\t";
        for (const auto& name : column_names_) {
            try {
                const std::type_index& type = recorded_type(name);
                if (type == typeid(int))
                    std::cout << iat<int>(r, name) << "\t";
                else if (type == typeid(double))
                    std::cout << iat<double>(r, name) << "\t";
                else if (type == typeid(std::string))
                    std::cout << iat<std::string>(r, name) << "\t";
                else
                    std::cout << "bug" << std::endl << "NaN\t";
            } catch (const std::exception& e) {
                std::cout << e.what() << " " << name << std::endl << "ERROR" << std::endl << "NaN\t";
            }
        }
        std::cout << std::endl;
    }
}

template <typename T>
void DataFrame::describeColumn(const std::string& name) const {
    const Series<T> column = getColumn<T>(name);
    std::cout << "Colonne: " << name << "\n";
    std::cout << "Count: " << column.values.size() << "\n";
    std::cout << "Mean: " << column.mean() << "\n";
    std::cout << "Std: " << column.stddev() << "\n";
    std::cout << "Min: " << column.min() << "\n";
    const std::vector<T> q = column.quartiles();
    std::cout << "25%: " << q[0] << "\n";
    std::cout << "50%: " << q[1] << "\n";
    std::cout << "75%: " << q[2] << "\n";
    std::cout << "Max: " << column.max() << "\n";
    std::cout << "\n";
}

void DataFrame::describe() const {
    std::cout << "Description of numerical columns :" << std::endl;
    for (const auto& name : column_names_) {
        const std::type_index& type = recorded_type(name);
        if (type == typeid(int))
            describeColumn<int>(name);
        else if (type == typeid(double))
            describeColumn<double>(name);
        else
            std::cout << "Column '" << name << "' is not numerical, then ignored." << std::endl;
    }
}

DataFrame DataFrame::rows(std::size_t first, std::size_t count) const {
    DataFrame out;
    for (const auto& name : column_names_) {
        const std::type_index& type = recorded_type(name);
        auto copy = [&](auto tag) {
            using T = decltype(tag);
            out.addColumn<T>(name);
            for (std::size_t r = first; r < first + count; ++r) out.addValueToColumn<T>(name, iat<T>(r, name));
        };
        if (type == typeid(int))
            copy(int{});
        else if (type == typeid(double))
            copy(double{});
        else if (type == typeid(std::string))
            copy(std::string{});
    }
    out._set_csv_options(csv_options_);
    if (!index_.empty()) {
        const auto begin = index_.begin() + static_cast<std::ptrdiff_t>(std::min(first, index_.size()));
        const auto end = index_.begin() + static_cast<std::ptrdiff_t>(std::min(first + count, index_.size()));
        out.setIndex(std::vector<std::string>(begin, end));
    }
    return out;
}

DataFrame DataFrame::head(std::size_t n) const { return rows(0, std::min(n, row_count_)); }

DataFrame DataFrame::tail(std::size_t n) const {
    const std::size_t k = std::min(n, row_count_);
    return rows(row_count_ - k, k);
}

void DataFrame::to_csv(const std::string& path) const {
    std::ofstream out(path, std::ios::trunc);
    if (!out) throw std::runtime_error("Could not open file");
    const bool indexed = csv_options_.has_index;
    if (indexed) out << "Index";
    for (std::size_t c = 0; c < column_names_.size(); ++c) out << (indexed || c > 0 ? "," : "") << column_names_[c];
    out << "\n";
    for (std::size_t r = 0; r < row_count_; ++r) {
        if (indexed) out << r;
        for (std::size_t c = 0; c < column_names_.size(); ++c) {
            const std::string& name = column_names_[c];
            if (indexed || c > 0) out << ",";
            const auto type = csv_options_.column_types.find(name);
            if (type == csv_options_.column_types.end())
                throw std::runtime_error("Missing type info for column: " + name);
            if (type->second == typeid(int))
                write_cell(out, iat<int>(r, name));
            else if (type->second == typeid(double))
                write_cell(out, iat<double>(r, name));
            else if (type->second == typeid(std::string))
                write_cell(out, iat<std::string>(r, name));
            else
                throw std::runtime_error("Unsupported column type for column: " + name);
        }
        out << "\n";
    }
    out.flush();
    if (!out) throw std::runtime_error("Could not write file: " + path);
    std::cout << "DataFrame successfully written to " << path << std::endl;
}

std::ostream& operator<<(std::ostream& os, const std::array<int, 2>& pair) {
    return os << "[" << pair[0] << ", " << pair[1] << "]";
}

std::ostream& operator<<(std::ostream& os, const std::vector<std::string>& list) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i > 0 ? ", " : "") + list[i];
    return os << text + "]";
}

template void DataFrame::addColumn<int>(const std::string&);
template void DataFrame::addColumn<double>(const std::string&);
template void DataFrame::addColumn<std::string>(const std::string&);
template void DataFrame::addValueToColumn<int>(const std::string&, const int&);
template void DataFrame::addValueToColumn<double>(const std::string&, const double&);
template void DataFrame::addValueToColumn<std::string>(const std::string&, const std::string&);
template int DataFrame::iat<int>(std::size_t, const std::string&) const;
template double DataFrame::iat<double>(std::size_t, const std::string&) const;
template std::string DataFrame::iat<std::string>(std::size_t, const std::string&) const;
template Series<int> DataFrame::getColumn<int>(const std::string&) const;
template Series<double> DataFrame::getColumn<double>(const std::string&) const;
template Series<std::string> DataFrame::getColumn<std::string>(const std::string&) const;
template void DataFrame::describeColumn<int>(const std::string&) const;
template void DataFrame::describeColumn<double>(const std::string&) const;
