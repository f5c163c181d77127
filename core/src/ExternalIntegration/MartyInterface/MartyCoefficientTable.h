#pragma once

#include <string>
#include <vector>

// The model's persistent coefficient table: one comma-separated file per
// model, "Q_match" first, two columns (label + "_real", label + "_img") per
// label. Every change reads the whole table, rebuilds it and publishes it by
// rename under a process-wide mutex and an exclusive lock on
// <table>.lock, so threads and processes never lose each other's columns and
// readers always see a complete table.
namespace marty_coefficient_table {

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// Cells of one line split at every comma; no cell for an empty line, none
// after a final comma.
std::vector<std::string> splitLine(const std::string& line);

// Merges the run table into the persistent table at persistentPath: new
// columns appended, cells of a known scale (equal as doubles) replaced in
// place, rows of new scales appended; cell texts carried unchanged.
// "Invalid invocation-local MARTY CSV: <run>" for a run table without
// "Q_match" first; "Invalid legacy MARTY CSV: <table>" for a persistent table
// that exists but cannot be read, has an empty header, or does not start
// with "Q_match" (the file is left as it is). The run table is not removed.
void merge(const std::string& runTablePath, const std::string& persistentPath);

// Removes the columns of the coefficient's labels (wilsonName + "_real" and
// "_img", and the same for its split labels) from the persistent table; a
// missing table is left missing. Fails as merge for an invalid table.
void removeCoefficientColumns(const std::string& persistentPath, const std::string& wilsonName);

}  // namespace marty_coefficient_table
