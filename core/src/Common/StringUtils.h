#pragma once

#include <string>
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

// The fields of s between separators: n separators give n + 1 fields, empty
// ones included; the empty text gives one empty field.
std::vector<std::string> split(const std::string& s, char separator);

// Fails with std::invalid_argument when path holds a NUL byte: the file
// system would only see the text before it and act on another file. The
// message starts with `what` and shows the NUL as \0.
void require_path_without_nul(const std::string& path, const std::string& what);
