/*
 * Stores each column as a type-erased Series beside its type_index, and restores the type through
 * one checked accessor that the other typed methods go through. A second record of the types, in
 * the CSV options, tells the methods that walk over all columns which template to call for each
 * name. Cells are appended column by column, so lengths may differ while a row is being filled,
 * and the row count follows the longest column. Column order comes from the list of names, as the
 * map has none. Labels are set once the rows are in, since their number is checked against the row
 * count.
 */
#include "Math/domain/table/DataFrame.h"

#include "Common/StringUtils.h"
#include "Common/AtomicFileWriter.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace {

std::string column_not_found(const std::string& name) { return "Column " + name + " not found"; }

// A text cell or column name as the CSV format can hold it: the format has
// no quoting, and the reader splits at every comma, ends a line at a line
// feed and trims blanks at both ends, so such a text would read back as
// something else.
std::string csv_checked_text(const std::string& text, const std::string& what) {
    // Blanks inside the text are fine: "a b" passes, " a" does not. Empty text passes too, as it
    // only matters in the last field of a line, which to_csv checks itself.
    const bool reads_back = text.find_first_of(",\n") == std::string::npos &&
                            (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (!reads_back)
        throw std::runtime_error("Cannot write " + what + " to CSV: '" + text +
                                 "' holds a comma or a line feed, or begins or ends with a blank, which the format "
                                 "cannot keep");
    return text;
}

// Adds the column's position to the description, so column 2 is reported as "the name of column
// 2".
std::string csv_checked_text(const std::string& text, const char* what, std::size_t column) {
    return csv_checked_text(text, what + (" " + std::to_string(column)));
}

}  // namespace

// The single place where a column gets its type back. The result is mutable although the method is
// const, because constness does not reach through the shared_ptr; const callers must not write
// through it.
template <typename T>
Series<T>& DataFrame::series(const std::string& name) const {
    const auto it = columns_.find(name);
    if (it == columns_.end()) throw std::invalid_argument(column_not_found(name));
    // Must come before the cast: a void pointer carries no type, and a static_cast to the wrong
    // Series would be undefined behaviour.
    if (it->second.type != std::type_index(typeid(T)))
        throw std::invalid_argument("Column " + name + " does not hold the requested type");
    return *static_cast<Series<T>*>(it->second.series.get());
}

// The new column starts empty, and row_count_ is left as it is. The shared_ptr<void> still
// destroys the Series<T> correctly, since its deleter is fixed by make_shared.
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
    // The first cell of a new row raises the count; the other columns then catch up without
    // changing it.
    if (column.values.size() > row_count_) row_count_ = column.values.size();
    // Adds the type only where the record has none; an existing entry stays.
    csv_options_.column_types.try_emplace(name, std::type_index(typeid(T)));
}

template <typename T>
T DataFrame::iat(std::size_t row, const std::string& name) const {
    const Series<T>& column = series<T>(name);
    // The limit is this column's own length, which can be below getRowCount().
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

// The labels go both to the table and to every column's Series. While the table has no rows any
// number of labels is accepted; afterwards it must equal the row count. Rows appended later are
// not compared with the labels.
void DataFrame::setIndex(const std::vector<std::string>& labels) {
    if (row_count_ != 0 && row_count_ != labels.size())
        throw std::invalid_argument("Index size does not match number of rows");
    index_ = labels;
    for (const auto& [name, column] : columns_) {
        // The -> binds before the leading *, so the labels are assigned through the Series' index
        // member.
        if (column.type == typeid(int))
            *static_cast<Series<int>*>(column.series.get())->index = labels;
        else if (column.type == typeid(double))
            *static_cast<Series<double>*>(column.series.get())->index = labels;
        else if (column.type == typeid(std::string))
            *static_cast<Series<std::string>*>(column.series.get())->index = labels;
    }
}

// A non-empty type map replaces the record as a whole and is not merged, so it has to name every
// column: recorded_type throws for a name that is absent. An empty map leaves the record alone.
void DataFrame::_set_csv_options(const CSVOptions& options) {
    csv_options_.has_index = options.has_index;
    if (!options.column_types.empty()) csv_options_.column_types = options.column_types;
}

// Throws std::out_of_range for an unrecorded name. The type only selects a template; series()
// still compares it with the column's own type.
const std::type_index& DataFrame::recorded_type(const std::string& name) const {
    return csv_options_.column_types.at(name);
}

void DataFrame::print() const {
    const bool indexed = !index_.empty();
    if (indexed) std::cout << "Index\t";
    for (const auto& name : column_names_) std::cout << name << "\t";
    std::cout << std::endl;
    for (std::size_t r = 0; r < row_count_; ++r) {
        // Rows beyond the last label get an empty label, so the cells stay in their places.
        if (indexed) std::cout << (r < index_.size() ? index_[r] : std::string()) << "\t";
        for (const auto& name : column_names_) {
            // Caught per cell, so a column shorter than the table, or one without a recorded type,
            // shows its message and NaN while the rest still prints.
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
    // A copy, on which all the statistics below are computed. The quartiles come back as T, so
    // those of an int column are ints.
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

// Builds a new table with its own columns, whereas copying a DataFrame shares the Series behind
// the pointers. The caller keeps first + count within the row count; a column too short for the
// range makes iat throw.
DataFrame DataFrame::rows(std::size_t first, std::size_t count) const {
    DataFrame out;
    for (const auto& name : column_names_) {
        const std::type_index& type = recorded_type(name);
        // The argument's value is unused; its type alone picks the T of the copy.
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
    // The columns exist by now, so this mainly carries has_index over.
    out._set_csv_options(csv_options_);
    // Comes after the cells because setIndex compares the labels with the copied rows. Both ends
    // are clamped to the labels present, so the iterators stay inside index_.
    if (!index_.empty()) {
        const auto begin = index_.begin() + static_cast<std::ptrdiff_t>(std::min(first, index_.size()));
        const auto end = index_.begin() + static_cast<std::ptrdiff_t>(std::min(first + count, index_.size()));
        out.setIndex(std::vector<std::string>(begin, end));
    }
    return out;
}

DataFrame DataFrame::head(std::size_t n) const { return rows(0, std::min(n, row_count_)); }

DataFrame DataFrame::tail(std::size_t n) const {
    // k never exceeds row_count_, so the unsigned subtraction cannot wrap. With 5 rows, tail(2)
    // copies rows 3 and 4, and tail(9) copies all five.
    const std::size_t k = std::min(n, row_count_);
    return rows(row_count_ - k, k);
}

// Each line is built in full and checked before it goes to the stream. A text the format cannot
// hold, a missing type or a short column throws before commit().
void DataFrame::to_csv(const std::string& path) const {
    // Written beside the destination and renamed over it only when complete,
    // like every export: a failure leaves the old file (or none) in place.
    AtomicFileWriter file(path);
    if (!file.is_open()) throw std::runtime_error("Could not open file");
    std::ostream& out = file.stream();
    const bool indexed = csv_options_.has_index;
    std::string line;
    if (indexed) line = "Index";
    for (std::size_t c = 0; c < column_names_.size(); ++c) {
        line += (indexed || c > 0 ? "," : "") + csv_checked_text(column_names_[c], "the name of column", c);
    }
    // The reader takes no field after a line's last comma, nor from an empty
    // line: an empty last field would read back as a field less.
    const auto ends_empty = [](const std::string& text) { return text.empty() || text.back() == ','; };
    // Without columns there is no last field to lose, so the check does not apply.
    if (!column_names_.empty() && ends_empty(line))
        throw std::runtime_error("Cannot write the header to CSV: the last column's name is empty, and an empty "
                                 "field at the end of a line reads back as no field");
    out << line << "\n";
    for (std::size_t r = 0; r < row_count_; ++r) {
        line = indexed ? std::to_string(r) : std::string();
        for (std::size_t c = 0; c < column_names_.size(); ++c) {
            const std::string& name = column_names_[c];
            // Separators go in front of a field, so no line gets a comma after its last cell.
            if (indexed || c > 0) line += ",";
            const auto type = csv_options_.column_types.find(name);
            if (type == csv_options_.column_types.end())
                throw std::runtime_error("Missing type info for column: " + name);
            if (type->second == typeid(int))
                line += std::to_string(iat<int>(r, name));
            else if (type->second == typeid(double))
                line += shortest_real(iat<double>(r, name));
            else if (type->second == typeid(std::string))
                line += csv_checked_text(iat<std::string>(r, name), "row " + std::to_string(r) + " of column " + name);
            else
                throw std::runtime_error("Unsupported column type for column: " + name);
        }
        // With columns a and b, the cells 1 and "" give "1,", which the reader would split into
        // one field and reject against a header of two.
        if (!column_names_.empty() && ends_empty(line))
            throw std::runtime_error("Cannot write row " + std::to_string(r) +
                                     " to CSV: its last cell is empty, and an empty field at the end of a line "
                                     "reads back as no field");
        out << line << "\n";
    }
    // Success is reported only once the commit has gone through.
    if (!file.commit()) throw std::runtime_error("Could not write file: " + path);
    std::cout << "DataFrame successfully written to " << path << std::endl;
}

std::ostream& operator<<(std::ostream& os, const std::array<int, 2>& pair) {
    return os << "[" << pair[0] << ", " << pair[1] << "]";
}

// The text goes out in a single insertion, so a width set on the stream applies to the whole list.
// An empty list gives "[]".
std::ostream& operator<<(std::ostream& os, const std::vector<std::string>& list) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i > 0 ? ", " : "") + list[i];
    return os << text + "]";
}

// The template bodies are visible only here, so other sources can link just these instantiations.
// A new element type needs its lines here and a branch in each chain of typeid tests above.
// describeColumn has none for std::string, as describe() passes over text columns.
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
