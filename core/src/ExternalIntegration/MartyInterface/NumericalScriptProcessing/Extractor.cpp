/*
 * Collects parameter declarations from a header by matching its text line by line. extract runs
 * scan twice over the same file, once per number type, and both passes append to one list.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/Extractor.h"

#include <fstream>
#include <regex>

namespace extractor_detail {

void scan(const std::string& path, const std::regex& pattern, bool isComplex,
          std::vector<Extractor::Parameter>& found) {
    std::ifstream in(path);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        // Every evaluation reads the header: the pattern runs only on the
        // lines that can match it.
        if (line.find("csl::InitSanitizer<") == std::string::npos) continue;
        // A line such as `csl::InitSanitizer<real_t> mb { "m_b" };` yields member "mb" and name
        // "m_b". The white space inside the braces is required, and a second declaration on the
        // line is not seen.
        if (std::regex_search(line, match, pattern)) {
            found.push_back({match[1].str(), match[2].str(), isComplex});
        }
    }
}

}  // namespace extractor_detail

std::vector<Extractor::Parameter> Extractor::extract(const std::string& path) {
    static const std::regex real("csl::InitSanitizer<real_t>\\s+(\\w+)\\s+\\{\\s+\"(\\w+)\"\\s+\\};");
    static const std::regex complex("csl::InitSanitizer<complex_t>\\s+(\\w+)\\s+\\{\\s+\"(\\w+)\"\\s+\\};");
    std::vector<Parameter> found;
    extractor_detail::scan(path, real, false, found);
    extractor_detail::scan(path, complex, true, found);
    return found;
}
