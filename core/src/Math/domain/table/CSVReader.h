#pragma once

#include <string>

#include "Math/domain/table/CSVOptions.h"
#include "Math/domain/table/DataFrame.h"

// Reads comma-separated files (no quoting) into a DataFrame. The first line
// names the columns; every data row must have exactly as many fields as the
// header, otherwise the read fails naming the line, so that no value lands in
// another column's place.
class CSVReader {
public:
    DataFrame read_csv(const std::string& path, CSVOptions options) const;
};

// The text without leading and trailing blanks (' ' only).
std::string trim_str(const std::string& text);

// Leading integer of the trimmed text ("1.0" gives 1), independent of the
// locale; std::invalid_argument / std::out_of_range "stoi" otherwise.
template <typename T>
T convertValue(const std::string& text);
template <>
int convertValue<int>(const std::string& text);
// Leading number of the trimmed text, independent of the locale; a text
// without a number or out of range gives NaN and a line on standard error.
template <>
double convertValue<double>(const std::string& text);
