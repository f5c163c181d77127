/*
 * Reads a CSV file into a DataFrame in one pass. The header line settles the columns and their
 * types, then each further line is split, checked against the header's field count and converted
 * cell by cell. Types are only known at run time, so two helpers turn a type_index into the
 * matching template call. Row labels are gathered on the side and handed over after the last row,
 * because the table compares their number with its rows. Any exception abandons the whole read.
 */
#include "Math/domain/table/CSVReader.h"

#include "Common/StringUtils.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Cuts at each comma without trimming. Empty fields inside the line are kept, but nothing follows
// a final comma: "a,,b" gives three fields, "a,b," gives two, and an empty line gives none.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

void add_column(DataFrame& table, const std::string& name, const std::type_index& type) {
    if (type == typeid(int))
        table.addColumn<int>(name);
    else if (type == typeid(double))
        table.addColumn<double>(name);
    else if (type == typeid(std::string))
        table.addColumn<std::string>(name);
    else
        throw std::invalid_argument("Unsupported column type");
}

// Accepts the same types as add_column, so a new element type needs a branch in both. The table
// checks the type again when the value is appended.
void add_cell(DataFrame& table, const std::string& name, const std::type_index& type, const std::string& field) {
    if (type == typeid(int))
        table.addValueToColumn<int>(name, convertValue<int>(field));
    else if (type == typeid(double))
        table.addValueToColumn<double>(name, convertValue<double>(field));
    else if (type == typeid(std::string))
        table.addValueToColumn<std::string>(name, trim_str(field));
    else
        throw std::invalid_argument("Unsupported column type");
}

}  // namespace

std::string trim_str(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Blank-only text ends here, so last is a valid position below.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

template <>
int convertValue<int>(const std::string& text) {
    const std::string trimmed = trim_str(text);
    const char* begin = trimmed.c_str() + from_chars_start(trimmed);
    int value = 0;
    const auto [end, ec] = std::from_chars(begin, trimmed.c_str() + trimmed.size(), value, 10);
    // An empty cell also ends here: in an int column it stops the read, whereas in a double column
    // it becomes NaN.
    if (ec == std::errc::invalid_argument) throw std::invalid_argument("stoi");
    if (ec == std::errc::result_out_of_range) throw std::out_of_range("stoi");
    return value;
}

template <>
double convertValue<double>(const std::string& text) {
    const std::string trimmed = trim_str(text);
    const char* begin = trimmed.c_str() + from_chars_start(trimmed);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(begin, trimmed.c_str() + trimmed.size(), value);
    if (ec == std::errc::invalid_argument) {
        std::cerr << "Error converting '" << trimmed << "' to double" << std::endl;
        return std::numeric_limits<double>::quiet_NaN();
    }
    // from_chars leaves value untouched on this error, so returning it would pass off 0.0 as data.
    if (ec == std::errc::result_out_of_range) {
        std::cerr << "Error: value out of range for double: " << trimmed << std::endl;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value;
}

// The options are taken by value because the types of undeclared columns are added to them below.
DataFrame CSVReader::read_csv(const std::string& path, CSVOptions options) const {
    // A directory opens as a stream that reads nothing; it is no table.
    std::error_code ec;
    // With the error_code overload a missing path does not throw here; opening the stream then
    // reports it.
    if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("Could not open file");
    std::ifstream in(path);
    if (!in) throw std::runtime_error("Could not open file");

    DataFrame table;
    std::vector<std::string> header;
    std::vector<std::string> labels;
    std::size_t row_counter = 0;
    std::string line;
    std::size_t line_number = 0;

    if (std::getline(in, line)) {
        ++line_number;
        const std::vector<std::string> fields = split_fields(line);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string name = trim_str(fields[i]);
            header.push_back(name);
            // The label column's name stays in the header, so field counts and positions still
            // match, but it gets no table column.
            if (options.has_index && i == 0) continue;
            const auto declared = options.column_types.find(name);
            if (declared == options.column_types.end()) {
                table.addColumn<double>(name);
                // Records the default type, since the rows look up every column with at() and the
                // table receives this map at the end.
                options.column_types.insert_or_assign(name, std::type_index(typeid(double)));
            } else {
                add_column(table, name, declared->second);
            }
        }
    }

    while (std::getline(in, line)) {
        ++line_number;
        const std::vector<std::string> fields = split_fields(line);
        // Blank lines are skipped but still counted in line_number, so an error names the true
        // line of the file.
        if (fields.empty()) continue;
        if (fields.size() != header.size())
            throw std::runtime_error("CSV line " + std::to_string(line_number) + " of " + path + " has " +
                                     std::to_string(fields.size()) + " fields, the header has " +
                                     std::to_string(header.size()));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i == 0) {
                if (options.has_index) {
                    labels.push_back(trim_str(fields[0]));
                    continue;
                }
                // Without a label column the rows are labelled "0", "1" and so on, skipped lines
                // not counted.
                labels.push_back(std::to_string(row_counter++));
            }
            add_cell(table, header[i], options.column_types.at(header[i]), fields[i]);
        }
    }

    table.setIndex(labels);
    table._set_csv_options(options);
    return table;
}
