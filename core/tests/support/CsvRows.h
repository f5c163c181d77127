#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestDataDir.h"

namespace test_support {

// The fields of every row of data/<name> in the running test program's data
// directory, split at commas: lines starting with '#' and the column header
// (the first other line) left out. Empty when the file cannot be read.
inline std::vector<std::vector<std::string>> csv_rows(const std::string& name) {
    std::ifstream in(std::string(TOLVARIN_TEST_DATA_DIR) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    bool header = true;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream stream(text);
        for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
        rows.push_back(std::move(fields));
    }
    return rows;
}

}  // namespace test_support
