#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/IParser.h"

// Reader and writer of the library's YAML subset: block mappings
// ("key: value", "key:" over a deeper block), block lists ("- " items holding
// a scalar or a mapping, stored as keys "0", "1", ...), flow mappings on one
// line ("{block: MASS, code: 25}") wherever a value or an item stands,
// whole-line comments and four scalar kinds (integer, real, boolean, text).
// A double-quoted scalar is text with JSON-style escapes; that is how the
// writer keeps texts that would otherwise read back as something else. A key
// written twice in one mapping, a broken flow mapping and a number beyond its
// type's range are refused, naming the line (and the file when one is read);
// every node keeps the lines it was read from.
class YAMLParser : public IParser {
public:
    // Deeper nesting is refused so that a hostile file cannot exhaust the stack.
    static constexpr int kMaxDepth = 512;

    std::shared_ptr<DBNode> parse(const std::string& text) const override;
    void writeToFile(const std::string& path, const std::shared_ptr<DBNode>& root) const override;
    std::shared_ptr<DBNode> readFromFile(const std::string& path) const override;

    // Reads the lines indented by at least `indent` blanks into a new node.
    static std::shared_ptr<DBNode> parseYAMLDBNode(std::istringstream& stream, int indent, int depth = 0);
    // Reads one "key: value" line; `indent` is the least indentation of a nested block.
    static void processKeyValue(const std::string& line, std::shared_ptr<DBNode>& node,
                                std::istringstream& stream, int indent, int depth = 0);
    // Reads a list whose first item line (trimmed) is `line`, `indent` being
    // the leading blanks of that line, into `node` next to its other entries.
    static void processList(std::shared_ptr<DBNode>& node, std::istringstream& stream, int indent,
                            std::string line, int depth = 0);
    static DBValue parseScalar(const std::string& text);
    // Leading blanks of a line (a tab ends the count); -1 for a line of blanks only.
    static int countLeadingSpaces(const std::string& line);
    static std::string trim(const std::string& text);
    static bool isInteger(const std::string& text);
    static bool isDouble(const std::string& text);

    // True when every key of `node` is made of decimal digits only.
    bool isListDBNode(const std::shared_ptr<DBNode>& node) const;
    // std::stod of the text; failure gives std::runtime_error "Invalid numeric format: <text>".
    double parseNumber(const std::string& text) const;
    // A looser typing than parseScalar: digits give an integer, texts with
    // "e", "E" or "." a real when they convert, then booleans, else text.
    DBValue parseValue(const std::string& text) const;
};

// Text tests of the YAML unit for callers outside the reader.
bool isBoolean(const std::string& text);  // exactly "true" or "false"
bool parseBool(const std::string& text);  // true for exactly "true"
bool isInteger(const std::string& text);  // digits only, no sign
// One double read from a stream over the text (leading white space
// skipped) that reaches the end of the text.
bool isDouble(const std::string& text);
