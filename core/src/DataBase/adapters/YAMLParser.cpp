#include "DataBase/adapters/YAMLParser.h"

#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Common/StringUtils.h"
#include "DataBase/domain/DBTextFormat.h"
#include "DataBase/infrastructure/AtomicFileWriter.h"

namespace {

// Reads the next line, without the carriage return of a CRLF file (which
// would otherwise turn "key: 5" into a text and "key:" into a value).
bool next_line(std::istringstream& stream, std::string& line) {
    if (!std::getline(stream, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void rewind_to(std::istringstream& stream, std::streampos pos) {
    stream.clear();
    stream.seekg(pos);
}

bool is_comment(const std::string& trimmed) { return !trimmed.empty() && trimmed.front() == '#'; }

// A document start marker carries no data.
bool is_document_marker(const std::string& line) { return line == "---"; }

void check_yaml_depth(int depth) {
    if (depth > YAMLParser::kMaxDepth)
        throw std::runtime_error("YAML nesting deeper than " + std::to_string(YAMLParser::kMaxDepth) + " levels");
}

// The end of a double-quoted text that starts at text[0], or npos.
std::size_t closing_quote(const std::string& text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return std::string::npos;
}

// Splits a trimmed "key: value" line at the colon after the key; a key may
// be double-quoted. No result for a line without such a colon.
std::optional<std::pair<std::string, std::string>> split_key_value(const std::string& line) {
    if (!line.empty() && line.front() == '"') {
        const std::size_t end = closing_quote(line);
        if (end != std::string::npos) {
            const std::string rest = YAMLParser::trim(line.substr(end + 1));
            auto key = DBTextFormat::unescape(std::string_view(line).substr(1, end - 1));
            if (!rest.empty() && rest.front() == ':' && key)
                return std::make_pair(*key, YAMLParser::trim(rest.substr(1)));
            // A quoted scalar, or a quoted key followed by something else:
            // read as plain text below only when a colon follows the quote.
            if (rest.empty()) return std::nullopt;
        }
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(YAMLParser::trim(line.substr(0, colon)), YAMLParser::trim(line.substr(colon + 1)));
}

}  // namespace

std::shared_ptr<DBNode> YAMLParser::parse(const std::string& text) const {
    std::istringstream stream(text);
    return parseYAMLDBNode(stream, 0);
}

std::shared_ptr<DBNode> YAMLParser::readFromFile(const std::string& path) const {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) throw std::runtime_error("Unable to open file for reading");
    std::ostringstream buffer;
    buffer << file.rdbuf();
    return parse(buffer.str());
}

void YAMLParser::writeToFile(const std::string& path, const std::shared_ptr<DBNode>& root) const {
    if (!root) throw std::runtime_error("writeToFile: root is null");
    AtomicFileWriter file(path);
    if (!file.is_open()) throw std::runtime_error("Unable to open file for writing: " + path);
    root->printYAMLToStream(file.stream(), 0);
    file.stream() << '\n';
    if (!file.commit()) throw std::runtime_error("Error while writing YAML file: " + path);
}

std::shared_ptr<DBNode> YAMLParser::parseYAMLDBNode(std::istringstream& stream, int indent, int depth) {
    check_yaml_depth(depth);
    auto node = std::make_shared<DBNode>();
    std::string line;
    for (;;) {
        const std::streampos start = stream.tellg();
        if (!next_line(stream, line)) return node;
        const std::string trimmed = trim(line);
        // Comments are skipped before the indentation test: a comment in
        // the first column must not end the block it sits in.
        if (trimmed.empty() || is_comment(trimmed) || is_document_marker(line)) continue;
        const int leading = countLeadingSpaces(line);
        if (leading < indent) {
            rewind_to(stream, start);
            return node;
        }
        if (trimmed.front() == '-')
            processList(node, stream, leading, trimmed, depth);
        else if (trimmed.find(':') != std::string::npos)
            processKeyValue(trimmed, node, stream, leading + 2, depth);
    }
}

void YAMLParser::processKeyValue(const std::string& line, std::shared_ptr<DBNode>& node,
                                 std::istringstream& stream, int indent, int depth) {
    const auto entry = split_key_value(line);
    if (!entry) return;
    const auto& [key, value] = *entry;
    if (!value.empty()) {
        node->set_by_order(parseScalar(value), key);
        return;
    }
    // A list written at its key's own indentation belongs to that key.
    const int key_indent = indent - 2;
    const std::streampos start = stream.tellg();
    std::string next;
    while (next_line(stream, next)) {
        const std::string trimmed = trim(next);
        if (trimmed.empty() || is_comment(trimmed)) continue;
        if (countLeadingSpaces(next) == key_indent && trimmed.front() == '-' && !is_document_marker(next)) {
            auto list = std::make_shared<DBNode>();
            processList(list, stream, key_indent, trimmed, depth + 1);
            node->set_by_order(list, key);
            return;
        }
        break;
    }
    rewind_to(stream, start);
    node->set_by_order(parseYAMLDBNode(stream, indent, depth + 1), key);
}

void YAMLParser::processList(std::shared_ptr<DBNode>& node, std::istringstream& stream, int indent,
                             std::string line, int depth) {
    check_yaml_depth(depth);
    std::map<BlockName, DBValue> items;
    DBValue scalar = BlockName(std::string());
    auto mapping = std::make_shared<DBNode>();
    int index = 0;

    auto add_content = [&](const std::string& content) {
        // A fully quoted text is a scalar even when it holds a colon.
        const bool quoted = !content.empty() && content.front() == '"' && closing_quote(content) + 1 == content.size();
        const auto entry = quoted ? std::nullopt : split_key_value(content);
        if (!entry) {
            scalar = parseScalar(content);
            return;
        }
        const auto& [key, value] = *entry;
        if (!value.empty())
            mapping->set_by_order(parseScalar(value), key);
        else
            mapping->set_by_order(parseYAMLDBNode(stream, indent + 2, depth + 1), key);
    };
    auto close_item = [&]() {
        DBValue value = mapping->countChildren() > 0 ? DBValue(mapping) : scalar;
        items.insert_or_assign(BlockName(std::to_string(index++)), std::move(value));
        scalar = BlockName(std::string());
        mapping = std::make_shared<DBNode>();
    };

    add_content(trim(line.substr(1)));
    std::string next;
    for (;;) {
        const std::streampos start = stream.tellg();
        if (!next_line(stream, next)) break;
        const std::string trimmed = trim(next);
        if (trimmed.empty() || is_comment(trimmed)) continue;
        const int leading = countLeadingSpaces(next);
        // A line back at the list's column that is no item ends the list:
        // it is the next key of the enclosing mapping.
        if (leading < indent || (leading == indent && trimmed.front() != '-')) {
            rewind_to(stream, start);
            break;
        }
        if (trimmed.front() == '-') {
            close_item();
            add_content(trim(trimmed.substr(1)));
        } else {
            add_content(trimmed);
        }
    }
    close_item();
    // The items join the entries the node already has; nothing is dropped.
    for (auto& [key, value] : items) node->set_by_order(std::move(value), key.canonical());
}

DBValue YAMLParser::parseScalar(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && closing_quote(text) + 1 == text.size()) {
        if (auto unquoted = DBTextFormat::unescape(std::string_view(text).substr(1, text.size() - 2)))
            return BlockName(*unquoted);
    }
    if (isInteger(text)) return std::stoi(text);
    if (isDouble(text)) {
        double value = 0.0;
        if (DBTextFormat::read_real(text, value) == DBTextFormat::RealStatus::OutOfRange)
            throw std::out_of_range("stod");
        return value;
    }
    if (text == "true") return true;
    if (text == "false") return false;
    return BlockName(text);
}

int YAMLParser::countLeadingSpaces(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return -1;
    return static_cast<int>(first);
}

std::string YAMLParser::trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool YAMLParser::isInteger(const std::string& text) { return DBTextFormat::is_yaml_integer(text); }

bool YAMLParser::isDouble(const std::string& text) { return DBTextFormat::is_yaml_double(text); }

bool YAMLParser::isListDBNode(const std::shared_ptr<DBNode>& node) const {
    for (const auto& [name, value] : node->children) {
        const std::string text = name.canonical();
        if (text.find_first_not_of("0123456789") != std::string::npos) return false;
    }
    return true;
}

double YAMLParser::parseNumber(const std::string& text) const {
    const RealPrefix read = read_real_prefix(text);
    if (read.length == 0) throw std::runtime_error("Invalid numeric format: " + text);
    if (read.error == std::errc::result_out_of_range) throw std::runtime_error("Invalid numeric format: " + text);
    return read.value;
}

DBValue YAMLParser::parseValue(const std::string& text) const {
    if (text.empty()) return BlockName(std::string());
    if (text.find_first_not_of("0123456789") == std::string::npos) return std::stoi(text);
    if (text.find_first_of("eE.") != std::string::npos) {
        try {
            return parseNumber(text);
        } catch (const std::runtime_error&) {
        }
    }
    if (text == "true") return true;
    if (text == "false") return false;
    return BlockName(text);
}

bool isBoolean(const std::string& text) { return text == "true" || text == "false"; }

bool parseBool(const std::string& text) { return text == "true"; }

bool isInteger(const std::string& text) { return DBTextFormat::is_yaml_integer(text); }

bool isDouble(const std::string& text) { return DBTextFormat::is_yaml_double(text); }
