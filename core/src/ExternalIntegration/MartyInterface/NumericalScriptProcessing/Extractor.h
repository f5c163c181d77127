#pragma once

#include <string>
#include <vector>

// The parameters a numeric library's parameter header declares.
class Extractor {
public:
    struct Parameter {
        std::string member;  // the declared identifier
        std::string name;    // the quoted MARTY name
        bool isComplex = false;
    };
    // Real declarations in file order, then complex ones; one per line. A
    // file that cannot be read gives none (callers that need the header check
    // that it exists).
    static std::vector<Parameter> extract(const std::string& path);
};
