#include "DataBase/adapters/JsonParser.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Common/Logger.h"
#include "DataBase/adapters/ParsedFileScope.h"
#include "DataBase/domain/DBTextFormat.h"
#include "Common/AtomicFileWriter.h"

namespace {

// The offsets at which the lines of the text being read start, and the file
// it came from, for the messages about it; installed by parse for the length
// of one reading on this thread.
struct JsonReading {
    const std::string* text = nullptr;
    std::string file;
    std::vector<std::size_t> line_starts;
};

thread_local const JsonReading* current_json_reading = nullptr;

// The line (from 1) of text[pos]: looked up when `text` is the text being
// parsed, else counted.
int json_line_at(const std::string& text, std::size_t pos) {
    pos = std::min(pos, text.size());
    if (current_json_reading != nullptr && current_json_reading->text == &text) {
        const auto& starts = current_json_reading->line_starts;
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
    }
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

[[noreturn]] void fail(const std::string& text, std::size_t pos, const char* message) {
    std::string where = current_json_reading != nullptr && current_json_reading->text == &text && !current_json_reading->file.empty()
                            ? current_json_reading->file + ", line "
                            : std::string("line ");
    throw std::runtime_error(std::string(message) + " (" + where + std::to_string(json_line_at(text, pos)) + ")");
}

bool at(const std::string& text, std::size_t pos, char c) { return pos < text.size() && text[pos] == c; }

void check_json_depth(int depth) {
    if (depth >= JSONParser::kMaxDepth)
        throw std::runtime_error("JSON nesting deeper than " + std::to_string(JSONParser::kMaxDepth) + " levels");
}

}  // namespace

std::shared_ptr<DBNode> JSONParser::parse(const std::string& text) const {
    JsonReading reading;
    reading.text = &text;
    if (const std::string* file = ParsedFileScope::current()) reading.file = *file;
    reading.line_starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') reading.line_starts.push_back(i + 1);
    const JsonReading* outer = current_json_reading;
    current_json_reading = &reading;
    struct Restore {
        const JsonReading* outer;
        ~Restore() { current_json_reading = outer; }
    } restore{outer};
    std::size_t pos = 0;
    auto root = parseObject(text, pos);
    // A second document or stray text after the top-level object means the
    // file is not what its writer meant; refuse it rather than drop it.
    skipWhitespace(text, pos);
    if (pos != text.size()) fail(text, pos, "Invalid JSON");
    return root;
}

std::shared_ptr<DBNode> JSONParser::readFromFile(const std::string& path) const {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    TOLVARIN_LOG(DEBUG, "", "File path:", path);
    if (!file.is_open()) throw std::runtime_error("Unable to open file for reading");
    std::ostringstream buffer;
    buffer << file.rdbuf();
    const ParsedFileScope named(path);  // the messages of the reading name the file
    std::string text = buffer.str();
    // A byte-order mark, which some editors write at the start of a UTF-8 file.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return parse(text);
}

void JSONParser::writeToFile(const std::string& path, const std::shared_ptr<DBNode>& root) const {
    if (!root) throw std::runtime_error("writeToFile: root is null");
    AtomicFileWriter file(path);
    if (!file.is_open()) throw std::runtime_error("Unable to open file for writing");
    root->printJSONToStream(file.stream(), 0);
    if (!file.commit()) throw std::runtime_error("Error while writing JSON file: " + path);
}

void JSONParser::skipWhitespace(const std::string& text, std::size_t& pos) const {
    // The C locale's white space, whatever locale is set.
    while (pos < text.size() && std::string_view(" \t\n\v\f\r").find(text[pos]) != std::string_view::npos) ++pos;
}

std::shared_ptr<DBNode> JSONParser::parseObject(const std::string& text, std::size_t& pos, int depth) const {
    check_json_depth(depth);
    if (!at(text, pos, '{')) fail(text, pos, "Invalid JSON");
    auto node = std::make_shared<DBNode>();
    node->line = json_line_at(text, pos);
    ++pos;
    while (pos < text.size()) {
        skipWhitespace(text, pos);
        if (at(text, pos, '}')) {
            ++pos;
            return node;
        }
        const int key_line = json_line_at(text, pos);
        std::string name = parseString(text, pos);
        skipWhitespace(text, pos);
        if (!at(text, pos, ':')) fail(text, pos, "Expected ':' in JSON");
        ++pos;
        skipWhitespace(text, pos);
        // A member written twice would keep its last value without a word.
        if (node->children.count(BlockName(name)) != 0) {
            const int first = node->line_of(BlockName(name));
            throw std::runtime_error("JSON: duplicate key '" + name + "'" +
                                     (first > 0 ? ", first written on line " + std::to_string(first) : std::string()) +
                                     " (" + (current_json_reading != nullptr && !current_json_reading->file.empty()
                                                 ? current_json_reading->file + ", line "
                                                 : std::string("line ")) +
                                     std::to_string(key_line) + ")");
        }
        node->set_by_order(parseValue(text, pos, depth), name);
        node->note_line(name, key_line);
        skipWhitespace(text, pos);
        if (at(text, pos, ',')) ++pos;
    }
    // The text ended before the closing brace: a cut-off file.
    fail(text, pos, "Invalid JSON");
}

std::shared_ptr<DBNode> JSONParser::parseArray(const std::string& text, std::size_t& pos, int depth) const {
    check_json_depth(depth);
    auto node = std::make_shared<DBNode>();
    node->line = json_line_at(text, pos);
    ++pos;
    for (int index = 0; pos < text.size(); ++index) {
        skipWhitespace(text, pos);
        if (at(text, pos, ']')) {
            ++pos;
            return node;
        }
        const int element_line = json_line_at(text, pos);
        node->set_by_order(parseValue(text, pos, depth), std::to_string(index));
        node->note_line(std::to_string(index), element_line);
        skipWhitespace(text, pos);
        if (at(text, pos, ',')) ++pos;
    }
    fail(text, pos, "Invalid JSON");
}

DBValue JSONParser::parseValue(const std::string& text, std::size_t& pos, int depth) const {
    skipWhitespace(text, pos);
    const char c = pos < text.size() ? text[pos] : '\0';
    if (c == '{') return parseObject(text, pos, depth + 1);
    if (c == '[') return parseArray(text, pos, depth + 1);
    if (c == '"') return BlockName(parseString(text, pos));
    // The writer's words for the reals JSON has no number for.
    for (const auto& [word, value] : {std::pair<std::string_view, double>{"NaN", std::numeric_limits<double>::quiet_NaN()},
                                      {"Infinity", std::numeric_limits<double>::infinity()},
                                      {"-Infinity", -std::numeric_limits<double>::infinity()}}) {
        if (text.compare(pos, word.size(), word) == 0) {
            pos += word.size();
            return value;
        }
    }
    if ((c >= '0' && c <= '9') || c == '-') return parseNumber(text, pos);
    if (text.compare(pos, 4, "true") == 0) {
        pos += 4;
        return true;
    }
    if (text.compare(pos, 5, "false") == 0) {
        pos += 5;
        return false;
    }
    fail(text, pos, "Invalid value in JSON");
}

std::string JSONParser::parseString(const std::string& text, std::size_t& pos) const {
    if (!at(text, pos, '"')) fail(text, pos, "Expected '\"' in JSON");
    const std::size_t begin = ++pos;
    bool escaped = false;
    while (pos < text.size() && text[pos] != '"') {
        if (text[pos] == '\\') {
            escaped = true;
            ++pos;
        }
        ++pos;
    }
    if (pos >= text.size()) fail(text, pos, "Expected closing '\"'");
    const std::string_view body(text.data() + begin, pos - begin);
    ++pos;
    if (!escaped) return std::string(body);
    auto unescaped = DBTextFormat::unescape(body);
    if (!unescaped) fail(text, pos, "Invalid escape sequence in JSON");
    return *unescaped;
}

double JSONParser::parseNumber(const std::string& text, std::size_t& pos) const {
    std::string token;
    bool has_point = false;
    bool has_exponent = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '.') {
            if (has_point || has_exponent) break;
            has_point = true;
        } else if (c == 'e' || c == 'E') {
            if (has_exponent) break;
            has_exponent = true;
            token += text[pos++];
            // The exponent letter takes its sign with it.
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) token += text[pos++];
            continue;
        } else if ((c < '0' || c > '9') && c != '+' && c != '-') {
            break;
        }
        token += text[pos++];
    }
    // The whole token must be the number: "1-2", "12e" or "1e+" are the
    // marks of a cut-off or garbled file, not numbers with a tail to drop.
    double value = 0.0;
    if (DBTextFormat::read_real(token, value) != DBTextFormat::RealStatus::Ok)
        fail(text, pos, "Invalid number format in JSON");
    return value;
}
