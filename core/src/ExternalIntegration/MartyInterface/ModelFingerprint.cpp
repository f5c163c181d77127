/*
 * Hashes a file in chunks of 8192 bytes, so memory use does not grow with its size.
 */
#include "ExternalIntegration/MartyInterface/ModelFingerprint.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

std::string fnv1a64_of_file(const std::string& path, const std::string& failure) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(failure + path);
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    std::array<char, 8192> chunk{};
    // The last, short read fails yet still delivers bytes, hence the gcount test: 10000 bytes
    // arrive as 8192, then 1808, then none.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]);
            hash *= 0x100000001b3ULL;
        }
    }
    // Reaching the end also stops the loop; bad() singles out a real read error.
    if (in.bad()) {
        throw std::runtime_error(failure + path);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
