#include "Common/StringUtils.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string to_lowercase(const std::string& s) {
    std::string lower(s);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::string doubleToString(double value, int precision) {
    std::ostringstream out;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(precision);
    out << value;
    return out.str();
}

std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type at = s.find(separator, start);
        if (at == std::string::npos) {
            fields.push_back(s.substr(start));
            return fields;
        }
        fields.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

void require_path_without_nul(const std::string& path, const std::string& what) {
    if (path.find('\0') == std::string::npos) {
        return;
    }
    std::string shown;
    for (const char c : path) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    throw std::invalid_argument(what + " path holds a NUL character: '" + shown + "'");
}
