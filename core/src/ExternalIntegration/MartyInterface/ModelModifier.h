#pragma once

#include <ostream>
#include <string>

// Rewrites a model template line by line into a symbolic program: the
// template manager hands every line but the first to modifyLine, then every
// line to addLine.
class ModelModifier {
public:
    explicit ModelModifier(std::string wilsonName) : wilsonName(std::move(wilsonName)) {}
    virtual ~ModelModifier() = default;
    virtual void modifyLine(std::string& line) = 0;
    // Writes the line and a line feed.
    virtual void addLine(std::ostream& out, const std::string& line) { out << line << "\n"; }

protected:
    std::string wilsonName;
};
