/*
 * Turns reals and strings into text that the JSON and YAML readers take back unchanged, and
 * converts such text again. write_real tests its output with read_real, so writing and reading
 * must agree on the number syntax. The YAML writers ask is_yaml_integer and is_yaml_double how a
 * bare text would be typed, then quote it or add a decimal part if the answer would change the
 * value. The functions share no state; the notation and precision come from the stream passed in.
 */
#include "DataBase/domain/DBTextFormat.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Common/StringUtils.h"

void DBTextFormat::write_real(std::ostream& os, double value) {
    // Formatted here rather than by the stream, whose locale may put a comma
    // for the point.
    const auto floatfield = os.flags() & std::ios_base::floatfield;
    // A stream's precision may be negative, which is raised to 0 here.
    const int precision = static_cast<int>(std::max<std::streamsize>(os.precision(), 0));
    if (floatfield == std::ios_base::fixed) {
        os << format_real(value, std::chars_format::fixed, precision);
        return;
    }
    if (floatfield == std::ios_base::scientific) {
        os << format_real(value, std::chars_format::scientific, precision);
        return;
    }
    if (floatfield != std::ios_base::fmtflags{}) {  // hexfloat, which no writer here asks for
        os << shortest_real(value);
        return;
    }
    std::string text;
    // Starts at the stream's precision, held within 1 to 17. With six digits 1.5 reads back at
    // once, while 1.0/3 grows to 16 digits. A rounded text may even overflow, as the largest
    // double does at two digits (1.8e+308); its status is then not Ok and one more digit is tried.
    for (int digits = std::clamp(precision, 1, 17);; ++digits) {
        text = format_real(value, std::chars_format::general, digits);
        // Seventeen digits identify any double, and a NaN never equals itself, so neither needs
        // the read-back.
        if (digits >= 17 || value != value) break;
        double back = 0.0;
        if (read_real(text, back) == RealStatus::Ok && back == value) break;
    }
    os << text;
}

std::string DBTextFormat::escape(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            // Where char is signed, UTF-8 bytes are negative and would pass for control characters
            // without this cast.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += c;
            }
        }
        }
    }
    return out;
}

namespace {

std::optional<unsigned> read_hex4(std::string_view body, std::size_t at) {
    // Fewer than four characters left means a cut-off escape, and the loop below may not run past
    // the end.
    if (at + 4 > body.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = body[i];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') value |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= unsigned(c - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

// Picks the length from the size of the code and spreads its bits, six to each continuation byte.
// For 0xe9 the two-byte branch gives 0xc3 and 0xa9. Surrogate pairs reach at most 0x10ffff, which
// four bytes hold.
void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

}  // namespace

std::optional<std::string> DBTextFormat::unescape(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A backslash that ends the body has nothing to escape and is kept as it is.
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            auto code = read_hex4(body, i + 1);
            if (!code) return std::nullopt;
            // Moves from the 'u' to the last hex digit; the loop's own step then leaves the
            // escape.
            i += 4;
            // A high surrogate followed by an escaped low one is one code point.
            if (*code >= 0xd800 && *code < 0xdc00 && i + 2 < body.size() && body[i + 1] == '\\' &&
                body[i + 2] == 'u') {
                auto low = read_hex4(body, i + 3);
                // If the second escape is no low surrogate it is not consumed here, and the loop
                // reads it next on its own.
                if (low && *low >= 0xdc00 && *low < 0xe000) {
                    code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
                    i += 6;
                }
            }
            append_utf8(out, *code);
            break;
        }
        default:
            out += '\\';
            out += c;
        }
    }
    return out;
}

DBTextFormat::RealStatus DBTextFormat::read_real(const std::string& text, double& value) {
    const RealPrefix read = read_real_prefix(text);
    // Trailing characters are checked before the range, so "1e999x" is Invalid while "1e999" is
    // OutOfRange. `value` is set only when the result is Ok.
    if (read.length == 0 || read.length != text.size()) return RealStatus::Invalid;
    if (read.error == std::errc::result_out_of_range) return RealStatus::OutOfRange;
    value = read.value;
    return RealStatus::Ok;
}

bool DBTextFormat::is_yaml_integer(const std::string& text) {
    // A sign is not accepted, so "-5" is no integer by this test and is left to is_yaml_double.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool DBTextFormat::is_yaml_double(const std::string& text) {
    const RealPrefix read = read_real_prefix(text);
    // The range error is ignored on purpose of form alone: "1e999" still looks like a number and
    // so gets quoted when it is a text. Plain digits pass as well, so callers that care test for
    // an integer first.
    return read.length != 0 && read.length == text.size();
}

void DBTextFormat::write_json_real(std::ostream& os, double value) {
    if (std::isnan(value))
        os << "NaN";
    else if (std::isinf(value))
        os << (value > 0 ? "Infinity" : "-Infinity");
    else
        write_real(os, value);
}

std::string DBTextFormat::yaml_real(const std::ostream& os, double value) {
    std::ostringstream text;
    // The copy takes over notation and precision, so the text can be inspected before anything
    // reaches `os`.
    text.flags(os.flags());
    text.precision(os.precision());
    write_real(text, value);
    std::string written = text.str();
    // Strings of equal length compare like the numbers they spell, so ten digits can be checked
    // without converting: 2147483647 stays bare and 2147483648 becomes 2147483648.0. Negative
    // values and those with an exponent are not all digits and pass unchanged.
    if (is_yaml_integer(written) && (written.size() > 10 || (written.size() == 10 && written > "2147483647")))
        written += ".0";
    return written;
}

std::string DBTextFormat::yaml_text(const std::string& text, bool is_key) {
    // An empty key is how a plain value sits inside a list element; the
    // reader takes ": value" back as that key.
    if (text.empty()) return is_key ? text : "\"\"";
    // A text opening with a brace would read back as a flow mapping.
    bool quote = text.front() == '"' || text.front() == '#' || text.front() == '-' || text.front() == ' ' ||
                 (!is_key && text.front() == '{') ||
                 text.front() == '\t' || text.back() == ' ' || text.back() == '\t' ||
                 text.find(':') != std::string::npos;
    // A '#' after a blank would read back as the start of a comment.
    if (text.find(" #") != std::string::npos || text.find("\t#") != std::string::npos) quote = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab inside the text may stay bare; at either end it has already forced quotes above.
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) quote = true;
    }
    // Bare, the texts 12, 1e5 or true would come back as a number or boolean. Keys are exempt from
    // this test.
    if (!is_key && (is_yaml_integer(text) || is_yaml_double(text) || text == "true" || text == "false"))
        quote = true;
    if (!quote) return text;
    std::string quoted(1, '"');
    quoted += escape(text);
    quoted += '"';
    return quoted;
}
