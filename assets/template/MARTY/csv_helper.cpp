// Parameter input and coefficient output of a generated MARTY numeric program.
//42 (installed as it is: the marker keeps the bridge from copying it again)

#include "csv_helper.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Uses the shortest decimal form that parses back to the same double, so a scale written to the
// table compares equal when a later call reads it.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Succeeds only if the whole text is one number: an empty cell, a leading space or trailing
// characters such as "1.5x" give false.
bool read_number(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// There is no quoting, so every comma separates cells. Empty cells are kept ("a,,b" gives three)
// and even an empty line yields one cell, which makes front() valid on any result.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (char c : line) {
        if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

std::string join(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : ",") + cells[i];
    return line;
}

// Finds the column or appends it, padding existing rows with NaN so that they stay as wide as the
// header.
std::size_t column(std::vector<std::string>& header, std::vector<std::vector<std::string>>& rows,
                   const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return i;
    }
    header.push_back(name);
    for (auto& row : rows) row.resize(header.size(), "NaN");
    return header.size() - 1;
}

}  // namespace

// Stores values through the map's pointers as lines are read, so those set before a bad line
// remain set when it throws.
void readParams(std::istream& in, std::map<std::string, double*>& realParams,
                std::map<std::string, std::complex<double>*>& complexParams) {
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        const std::size_t comma = line.find(',');
        double value = 0.0;
        // The missing-comma test must come first: npos + 1 wraps to 0, and the whole line would be
        // parsed as the value.
        if (comma == std::string::npos || !read_number(line.substr(comma + 1), value)) {
            throw std::runtime_error("Malformed MARTY parameter line " + std::to_string(number) + ": " + line);
        }
        const std::string name = line.substr(0, comma);
        // Real parameters take precedence, even if their name ends in "_rel" or "_img". A null
        // pointer counts as unknown.
        if (auto it = realParams.find(name); it != realParams.end() && it->second != nullptr) {
            *it->second = value;
            continue;
        }
        // For example, "V_ts_rel" splits into base "V_ts" and part "_rel"; names of four
        // characters or fewer cannot match.
        const std::string base = name.size() > 4 ? name.substr(0, name.size() - 4) : "";
        const std::string part = name.size() > 4 ? name.substr(name.size() - 4) : "";
        if (auto it = complexParams.find(base); (part == "_rel" || part == "_img") && it != complexParams.end() &&
                                               it->second != nullptr) {
            if (part == "_rel") {
                it->second->real(value);
            } else {
                it->second->imag(value);
            }
            continue;
        }
        throw std::runtime_error("Unknown MARTY parameter on line " + std::to_string(number) + ": " + name);
    }
}

void writeWilsonCoefficients(const std::string& name, std::complex<double> value, double Q_match,
                             const std::string& path) {
    std::vector<std::string> header{"Q_match"};
    std::vector<std::vector<std::string>> rows;
    // A file that cannot be opened is treated as a new table holding just the Q_match column.
    if (std::ifstream in(path); in) {
        std::string line;
        if (std::getline(in, line) && !line.empty()) header = split(line);
        while (std::getline(in, line)) {
            if (!line.empty()) rows.push_back(split(line));
        }
    }
    if (header.empty() || header.front() != "Q_match") {
        throw std::runtime_error("Not a MARTY coefficient table: " + path);
    }
    for (auto& row : rows) row.resize(header.size(), "NaN");
    // Both columns are settled before the row is chosen, so a new row gets the full header width.
    const std::size_t realColumn = column(header, rows, name + "_real");
    const std::size_t imagColumn = column(header, rows, name + "_img");
    std::vector<std::string>* target = nullptr;
    for (auto& row : rows) {
        double scale = 0.0;
        // The match is exact, and the last of any duplicate rows is the one updated.
        if (read_number(row.front(), scale) && scale == Q_match) target = &row;
    }
    if (target == nullptr) {
        rows.emplace_back(header.size(), "NaN");
        rows.back().front() = number_text(Q_match);
        target = &rows.back();
    }
    (*target)[realColumn] = number_text(value.real());
    (*target)[imagColumn] = number_text(value.imag());

    // Writing beside the target keeps the rename within one directory, and the process id
    // separates temporary files of different processes.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << join(header) << "\n";
        for (const auto& row : rows) out << join(row) << "\n";
        // Closing flushes the buffer, so the check below also catches late write errors before the
        // old table is replaced.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error("Cannot write MARTY coefficient table: " + path);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("Cannot replace MARTY coefficient table: " + path);
    }
}
