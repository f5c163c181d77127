#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Helpers on byte strings; they know nothing about character encodings.

// True when the last bytes of s equal suffix; an empty suffix ends every text.
bool ends_with(const std::string& s, const std::string& suffix);

// s with every byte passed through the C library's tolower (as unsigned char,
// so that bytes from 0x80 on are well defined); only letters change.
std::string to_lowercase(const std::string& s);

// value in fixed notation with precision digits after the point (a negative
// precision counts as 6, as for a standard stream).
std::string doubleToString(double value, int precision);

// Numbers in text, always with the full stop as decimal point and without
// digit grouping, whatever locale the host program has set: data files
// written here must read back anywhere, and a script may set a
// decimal-comma locale (locale.setlocale in Python changes the C library's).

// Where std::from_chars should start reading a number written as strtod or
// strtol take it: after leading blanks (the C locale's white space) and a
// "+" sign, which from_chars does not accept ("+-1" keeps its "+" and reads
// as no number).
std::size_t from_chars_start(std::string_view text);

// value as printf's %.*e (scientific), %.*f (fixed) or %.*g (general)
// would write it in the C locale.
std::string format_real(double value, std::chars_format format, int precision);

// The shortest text that reads back to the same double ("0.1", "1e-05",
// "inf", "nan").
std::string shortest_real(double value);

// The longest real at the start of text, read as strtod reads it in the C
// locale: leading blanks (space, tab, line feed, vertical tab, form feed,
// carriage return) skipped, one sign, decimal or "0x" hexadecimal digits
// with an optional exponent, "inf", "infinity" and "nan" in any letter case.
// length is the number of bytes read, 0 when text does not start with a
// number; error is std::errc::result_out_of_range when the value overflows
// or underflows to zero (subnormal values are read).
struct RealPrefix {
    double value = 0.0;
    std::size_t length = 0;
    std::errc error{};
};
RealPrefix read_real_prefix(std::string_view text);

// The fields of s between separators: n separators give n + 1 fields, empty
// ones included; the empty text gives one empty field.
std::vector<std::string> split(const std::string& s, char separator);

// Fails with std::invalid_argument when path holds a NUL byte: the file
// system would only see the text before it and act on another file. The
// message starts with `what` and shows the NUL as \0.
void require_path_without_nul(const std::string& path, const std::string& what);

// s with every control byte (below 0x20, and 0x7f) written as "\xNN" in
// lower-case hexadecimal, for messages that show a name or a path: a NUL
// would end the message and a line feed would forge a line of it.
std::string escape_control_bytes(const std::string& s);
