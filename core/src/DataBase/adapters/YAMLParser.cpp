#include "DataBase/adapters/YAMLParser.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/StringUtils.h"
#include "DataBase/adapters/ParsedFileScope.h"
#include "DataBase/domain/DBTextFormat.h"
#include "Common/AtomicFileWriter.h"

namespace {

// Where the reader is, for the messages about its input: the offsets at
// which the lines of the text start, the file the text came from (empty for
// a text given directly) and the line last read. One reading is installed
// per thread while a text is read; the static readers called on their own
// install one over their stream's text.
struct YamlReading {
    std::string file;
    std::vector<std::size_t> line_starts;
    int last_line = 0;
};

thread_local YamlReading* current_reading = nullptr;

class ReadingScope {
public:
    explicit ReadingScope(const std::istringstream& stream) {
        if (current_reading != nullptr) return;
        const std::string_view text = stream.view();
        own_.line_starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') own_.line_starts.push_back(i + 1);
        if (const std::string* file = ParsedFileScope::current()) own_.file = *file;
        current_reading = &own_;
        installed_ = true;
    }
    ~ReadingScope() {
        if (installed_) current_reading = nullptr;
    }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    YamlReading own_;
    bool installed_ = false;
};

int line_at(std::streampos pos) {
    if (current_reading == nullptr || pos < 0) return 0;
    const auto& starts = current_reading->line_starts;
    const auto after = std::upper_bound(starts.begin(), starts.end(), static_cast<std::size_t>(pos));
    return static_cast<int>(after - starts.begin());
}

int last_line() { return current_reading != nullptr ? current_reading->last_line : 0; }

// "line 4", or "params.yaml, line 4" for a file.
std::string where(int line) {
    std::string text = current_reading != nullptr && !current_reading->file.empty()
                           ? current_reading->file + ", line "
                           : std::string("line ");
    return text + std::to_string(line);
}

[[noreturn]] void fail_at(int line, const std::string& what) {
    throw std::runtime_error("YAML: " + what + " (" + where(line) + ")");
}

// Whether a quote at line[i] opens a quoted text: only where a scalar or a
// key starts (the line's first text, after ": ", "- " or a flow mapping's
// "{" and ","), so that the apostrophe of "don't" opens nothing.
bool opens_quote(const std::string& line, std::size_t i) {
    const std::size_t before = i == 0 ? std::string::npos : line.find_last_not_of(" \t", i - 1);
    if (before == std::string::npos) return true;
    const char c = line[before];
    return c == ':' || c == '-' || c == '{' || c == '[' || c == ',';
}

// Takes a comment off the end of a line: as in YAML, a '#' at the start of
// a line or after a blank, outside a quoted text, starts one ("6:  # m_t
// pole, GeV", "stat_error: 0.29  # syst"); a '#' inside a word ("a#b") or a
// quoted text stays.
void strip_comment(std::string& line) {
    char quote = '\0';
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '"') {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quote = '\0';
        } else if (quote == '\'') {
            if (c == '\'') quote = '\0';
        } else if ((c == '"' || c == '\'') && opens_quote(line, i)) {
            quote = c;
        } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            line.erase(i);
            return;
        }
    }
}

// Reads the next line, without the carriage return of a CRLF file (which
// would otherwise turn "key: 5" into a text and "key:" into a value) and
// without its comment, and notes its number for the messages.
bool next_line(std::istringstream& stream, std::string& line) {
    const std::streampos start = stream.tellg();
    if (!std::getline(stream, line)) return false;
    if (current_reading != nullptr) current_reading->last_line = line_at(start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    strip_comment(line);
    return true;
}

void rewind_to(std::istringstream& stream, std::streampos pos) {
    stream.clear();
    stream.seekg(pos);
}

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

// parseScalar, a number beyond its type's range named with its line.
DBValue scalar_at(const std::string& text, int line) {
    if (!text.empty() && (text.front() == '&' || text.front() == '*')) {
        fail_at(line, "anchors and aliases ('&name', '*name') are not read: write the value '" + text +
                          "' out in full");
    }
    try {
        return YAMLParser::parseScalar(text);
    } catch (const std::out_of_range& e) {
        const std::string kind = std::string(e.what()) == "stoi" ? "a 32-bit integer" : "a double";
        throw std::out_of_range(std::string(e.what()) + ": the number '" + text + "' does not fit " + kind + " (" +
                                where(line) + ")");
    }
}

// Stores a value under a key that the mapping must not hold yet: a key
// written twice would otherwise keep its last value without a word.
void store(DBNode& node, const std::string& key, DBValue value, int line) {
    if (node.children.count(BlockName(key)) != 0) {
        const int first = node.line_of(BlockName(key));
        fail_at(line, "duplicate key '" + key + "'" + (first > 0 ? ", first written on line " + std::to_string(first) : ""));
    }
    node.set_by_order(std::move(value), key);
    node.note_line(key, line);
}

bool is_flow_mapping(const std::string& value) { return !value.empty() && value.front() == '{'; }

// A flow mapping written on one line, "{block: MASS, code: 25}": keys plain
// or double-quoted, values scalars (plain, double-quoted or a bracketed text
// kept as a name, as in block style) or flow mappings again.
class FlowMappingReader {
public:
    FlowMappingReader(const std::string& text, int line, int depth) : text_(text), line_(line), depth_(depth) {}

    std::shared_ptr<DBNode> read() {
        auto node = mapping(depth_);
        skip_blanks();
        if (pos_ != text_.size()) fail_at(line_, "text after the closing '}' of a flow mapping");
        return node;
    }

private:
    std::shared_ptr<DBNode> mapping(int depth) {
        check_yaml_depth(depth);
        ++pos_;  // the opening brace
        auto node = std::make_shared<DBNode>();
        node->line = line_;
        skip_blanks();
        if (peek() == '}') {
            ++pos_;
            return node;
        }
        for (;;) {
            skip_blanks();
            const std::string key = peek() == '"' ? quoted() : plain(":,{}");
            skip_blanks();
            if (peek() != ':') fail_at(line_, "the flow mapping entry '" + key + "' has no ':'");
            ++pos_;
            skip_blanks();
            DBValue value;
            if (peek() == '{') {
                value = mapping(depth + 1);
            } else if (peek() == '"') {
                value = BlockName(quoted());
            } else {
                const std::string scalar = plain(",}");
                if (scalar.empty()) fail_at(line_, "the flow mapping entry '" + key + "' has no value");
                value = scalar_at(scalar, line_);
            }
            store(*node, key, std::move(value), line_);
            skip_blanks();
            if (peek() == ',') {
                ++pos_;
                skip_blanks();
                if (peek() == '}') {
                    ++pos_;
                    return node;
                }
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return node;
            }
            fail_at(line_, pos_ < text_.size() ? "unexpected '" + std::string(1, text_[pos_]) + "' in a flow mapping"
                                               : "a flow mapping not closed on its line");
        }
    }

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }

    // A double-quoted text with its escapes read.
    std::string quoted() {
        const std::string rest = text_.substr(pos_);
        const std::size_t end = closing_quote(rest);
        if (end == std::string::npos) fail_at(line_, "a quoted text not closed in a flow mapping");
        auto body = DBTextFormat::unescape(std::string_view(rest).substr(1, end - 1));
        if (!body) fail_at(line_, "an invalid escape in a quoted text of a flow mapping");
        pos_ += end + 1;
        return *body;
    }

    // Text up to one of `stops` outside brackets and apostrophes, trimmed.
    std::string plain(const char* stops) {
        const std::size_t begin = pos_;
        int brackets = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\'') {
                const std::size_t close = text_.find('\'', pos_ + 1);
                pos_ = close == std::string::npos ? text_.size() : close + 1;
                continue;
            }
            if (c == '[') ++brackets;
            if (c == ']' && brackets > 0) --brackets;
            if (brackets == 0 && std::strchr(stops, c) != nullptr) break;
            ++pos_;
        }
        return YAMLParser::trim(text_.substr(begin, pos_ - begin));
    }

    const std::string& text_;
    int line_;
    int depth_;
    std::size_t pos_ = 0;
};

// The value written after "key:" or as a list item: a flow mapping, or a scalar.
DBValue value_at(const std::string& text, int line, int depth) {
    if (is_flow_mapping(text)) return FlowMappingReader(text, line, depth).read();
    return scalar_at(text, line);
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
    const ParsedFileScope named(path);  // the messages of the reading name the file
    std::string text = buffer.str();
    // A byte-order mark, which some editors write at the start of a UTF-8 file.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return parse(text);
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
    const ReadingScope reading(stream);
    check_yaml_depth(depth);
    auto node = std::make_shared<DBNode>();
    std::string line;
    for (;;) {
        const std::streampos start = stream.tellg();
        if (!next_line(stream, line)) return node;
        const std::string trimmed = trim(line);
        // Comments are skipped before the indentation test: a comment in
        // the first column must not end the block it sits in.
        if (trimmed.empty() || is_document_marker(line)) continue;
        const int leading = countLeadingSpaces(line);
        if (leading < indent) {
            rewind_to(stream, start);
            return node;
        }
        if (node->line == 0) node->line = last_line();
        if (trimmed.front() == '-')
            processList(node, stream, leading, trimmed, depth);
        else if (trimmed.find(':') != std::string::npos)
            processKeyValue(trimmed, node, stream, leading + 2, depth);
    }
}

void YAMLParser::processKeyValue(const std::string& line, std::shared_ptr<DBNode>& node,
                                 std::istringstream& stream, int indent, int depth) {
    const ReadingScope reading(stream);
    const auto entry = split_key_value(line);
    if (!entry) return;
    const auto& [key, value] = *entry;
    const int key_line = last_line();
    if (!value.empty()) {
        store(*node, key, value_at(value, key_line, depth + 1), key_line);
        return;
    }
    // A list written at its key's own indentation belongs to that key.
    const int key_indent = indent - 2;
    const std::streampos start = stream.tellg();
    std::string next;
    while (next_line(stream, next)) {
        const std::string trimmed = trim(next);
        if (trimmed.empty()) continue;
        if (countLeadingSpaces(next) == key_indent && trimmed.front() == '-' && !is_document_marker(next)) {
            auto list = std::make_shared<DBNode>();
            list->line = key_line;
            processList(list, stream, key_indent, trimmed, depth + 1);
            store(*node, key, list, key_line);
            return;
        }
        break;
    }
    rewind_to(stream, start);
    std::shared_ptr<DBNode> nested = parseYAMLDBNode(stream, indent, depth + 1);
    nested->line = key_line;
    store(*node, key, nested, key_line);
}

void YAMLParser::processList(std::shared_ptr<DBNode>& node, std::istringstream& stream, int indent,
                             std::string line, int depth) {
    const ReadingScope reading(stream);
    check_yaml_depth(depth);
    struct Item {
        DBValue value;
        int line;
    };
    std::map<BlockName, Item> items;
    DBValue scalar = BlockName(std::string());
    auto mapping = std::make_shared<DBNode>();
    bool flow = false;  // the item is a flow mapping, which may be empty
    int index = 0;
    int item_line = last_line();

    auto add_content = [&](const std::string& content) {
        const int content_line = last_line();
        if (is_flow_mapping(content) && mapping->countChildren() == 0 && !flow) {
            mapping = FlowMappingReader(content, content_line, depth + 1).read();
            flow = true;
            return;
        }
        // A fully quoted text is a scalar even when it holds a colon.
        const bool quoted = !content.empty() && content.front() == '"' && closing_quote(content) + 1 == content.size();
        const auto entry = quoted ? std::nullopt : split_key_value(content);
        if (!entry) {
            scalar = scalar_at(content, content_line);
            return;
        }
        const auto& [key, value] = *entry;
        if (!value.empty()) {
            store(*mapping, key, value_at(value, content_line, depth + 1), content_line);
        } else {
            std::shared_ptr<DBNode> nested = parseYAMLDBNode(stream, indent + 2, depth + 1);
            nested->line = content_line;
            store(*mapping, key, nested, content_line);
        }
    };
    auto close_item = [&]() {
        DBValue value = mapping->countChildren() > 0 || flow ? DBValue(mapping) : scalar;
        if (mapping->line == 0) mapping->line = item_line;
        items.insert_or_assign(BlockName(std::to_string(index++)), Item{std::move(value), item_line});
        scalar = BlockName(std::string());
        mapping = std::make_shared<DBNode>();
        flow = false;
    };

    add_content(trim(line.substr(1)));
    std::string next;
    for (;;) {
        const std::streampos start = stream.tellg();
        if (!next_line(stream, next)) break;
        const std::string trimmed = trim(next);
        if (trimmed.empty()) continue;
        const int leading = countLeadingSpaces(next);
        // A line back at the list's column that is no item ends the list:
        // it is the next key of the enclosing mapping.
        if (leading < indent || (leading == indent && trimmed.front() != '-')) {
            rewind_to(stream, start);
            break;
        }
        if (trimmed.front() == '-') {
            close_item();
            item_line = last_line();
            add_content(trim(trimmed.substr(1)));
        } else {
            add_content(trimmed);
        }
    }
    close_item();
    // The items join the entries the node already has; nothing is dropped.
    for (auto& [key, item] : items) store(*node, key.canonical(), std::move(item.value), item.line);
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
