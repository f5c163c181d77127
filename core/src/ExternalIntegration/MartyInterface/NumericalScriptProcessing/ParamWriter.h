#pragma once

#include <ostream>
#include <string>
#include <unordered_map>

// The parameter list read by a numeric program: one "name,value" line per
// entry, no header. Values are written as the shortest text that reads back
// to the same double (80.379, 173, 1e+06, 1.1663787e-05), so a shift of any
// size reaches the program. Neither flushes nor checks the stream.
class ParamWriter {
public:
    void writeParams(std::ostream& out, const std::unordered_map<std::string, double>& values) const;
};
