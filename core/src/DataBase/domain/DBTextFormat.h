#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// Text forms shared by the JSON and YAML printers and readers, chosen so that
// what the library writes reads back to the same tree.
class DBTextFormat {
public:
    // Writes a real so that it reads back to the same double: general
    // notation with the stream's precision (six by default), widened digit by
    // digit up to 17 until the text converts back exactly. A caller that put
    // the stream in fixed or scientific notation gets that notation unchanged.
    static void write_real(std::ostream& os, double value);

    // The body of a double-quoted string: quote, backslash and control
    // characters escaped as JSON and YAML both read them; other bytes
    // (UTF-8 included) unchanged.
    static std::string escape(std::string_view text);

    // Undoes `escape` and reads the other JSON escapes (\/ and \uXXXX with
    // surrogate pairs, written as UTF-8). A backslash before any other
    // character is kept with it; a malformed \u escape gives no result.
    static std::optional<std::string> unescape(std::string_view body);

    enum class RealStatus { Ok, Invalid, OutOfRange };
    // Converts the whole text as strtod does in the C locale, whatever locale
    // is set (read_real_prefix of the string utilities). OutOfRange for
    // an overflow or an underflow to zero; subnormal results are kept, since
    // write_real produces them and they must read back.
    static RealStatus read_real(const std::string& text, double& value);

    // Scalar typing of the YAML subset, shared by the reader and by the
    // writer's decision to quote.
    static bool is_yaml_integer(const std::string& text);
    static bool is_yaml_double(const std::string& text);

    // write_real, except that the non-finite reals, which JSON has no
    // number for, are written NaN, Infinity and -Infinity, as the JSON
    // reader reads them back.
    static void write_json_real(std::ostream& os, double value);

    // A real as write_real writes it on `os`, but with ".0" after an integral
    // value too large for the YAML reader's integers, which would otherwise
    // refuse it.
    static std::string yaml_real(const std::ostream& os, double value);

    // A YAML key or text value as written: bare when the reader would give
    // back the same text, else double-quoted and escaped.
    static std::string yaml_text(const std::string& text, bool is_key);
};
