/*
 * Helpers that turn doubles into text and back, and that test, split and clean strings. Number
 * conversion goes through to_chars and from_chars, so the program's locale has no influence on it.
 * The reading side adds what from_chars refuses, namely leading white space, a plus sign and a
 * "0x" prefix, and reports how much text was used.
 */
#include "Common/StringUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>

bool ends_with(const std::string& s, const std::string& suffix) {
    // The length test must come first, because the unsigned subtraction would wrap for a suffix
    // longer than the string.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string to_lowercase(const std::string& s) {
    std::string lower(s);
    for (char& c : lower) {
        // tolower is undefined for negative values other than EOF, hence the cast for bytes above
        // 0x7f.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::string doubleToString(double value, int precision) {
    return format_real(value, std::chars_format::fixed, precision < 0 ? 6 : precision);
}

std::string format_real(double value, std::chars_format format, int precision) {
    // The longest fixed text of a double: 309 integer digits, the point, the
    // digits asked for and a sign.
    std::string text(static_cast<std::size_t>(330 + std::max(precision, 0)), '\0');
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    if (ec != std::errc()) {
        throw std::length_error("format_real: no room for the text of a double");
    }
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

std::string shortest_real(double value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // On failure both ends of the range coincide and the result is an empty string.
    return std::string(buffer.data(), ec == std::errc() ? end : buffer.data());
}

namespace {

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool starts_hex(std::string_view text, std::size_t at) {
    return text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

}  // namespace

std::size_t from_chars_start(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_c_space(text[at])) {
        ++at;
    }
    // Skips a plus only if something other than a sign follows: "  +5" gives 3, while "+-5" stops
    // at the plus, so that from_chars rejects it.
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-' && text[at + 1] != '+') {
        ++at;
    }
    return at;
}

RealPrefix read_real_prefix(std::string_view text) {
    RealPrefix result;
    std::size_t at = 0;
    while (at < text.size() && is_c_space(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    // from_chars takes neither a sign of its own here (it was read above) nor
    // a "0x" prefix; a sign after the sign is no number.
    if (first == last || *first == '+' || *first == '-') {
        return result;
    }
    std::from_chars_result read{first, std::errc::invalid_argument};
    double value = 0.0;
    if (starts_hex(text, at)) {
        read = std::from_chars(first + 2, last, value, std::chars_format::hex);
        if (read.ec == std::errc::invalid_argument) {
            // "0x" without hexadecimal digits: strtod reads the "0" alone.
            read = std::from_chars(first, first + 1, value);
        }
    } else {
        read = std::from_chars(first, last, value);
    }
    // Out of range is not caught here: the length and the error are still reported, with a value
    // of zero.
    if (read.ec == std::errc::invalid_argument) {
        return result;
    }
    // Counted from the start of the text, so white space, sign and prefix are included: " -2.5x"
    // gives 5.
    result.length = static_cast<std::size_t>(read.ptr - text.data());
    result.error = read.ec;
    result.value = negative ? -value : value;
    return result;
}

std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type at = s.find(separator, start);
        if (at == std::string::npos) {
            // The rest is always added, even when empty: "a,,b" gives three fields, "a," gives two
            // and "" gives one.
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
        // Written out visibly, since a raw NUL would cut the message short for readers of what().
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    throw std::invalid_argument(what + " path holds a NUL character: '" + shown + "'");
}

std::string escape_control_bytes(const std::string& s) {
    static const char* const digits = "0123456789abcdef";
    std::string shown;
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, so UTF-8 bytes from 0x80 up pass unchanged.
        if (byte < 0x20 || byte == 0x7f) {
            // A newline, byte 10, has the half-bytes 0 and 10 and becomes \x0a. Backslashes are
            // not escaped, so the text cannot be reliably turned back.
            shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}
