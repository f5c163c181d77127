#pragma once

#include <string>

// The FNV-1a 64-bit hash of every byte of the file as 16 lower-case
// hexadecimal digits; an empty file gives "cbf29ce484222325". A file that
// cannot be read fails with std::runtime_error `failure` + path.
std::string fnv1a64_of_file(const std::string& path, const std::string& failure);
