#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

// Messages quote what files and callers gave (a cell of a card, a path), and
// Python turns every message into a str: a byte that is not part of valid
// UTF-8 would leave the message unreadable there (an exception without any
// text). Such bytes are shown escaped instead.

namespace utf8_text {

// Length of the well-formed UTF-8 sequence starting at text[i], 0 when the
// byte there does not start one (a stray continuation byte, a truncated
// sequence, an overlong form, a surrogate, a code point beyond U+10FFFF).
inline std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // overlong
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // overlong
        if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    }
    return length;
}

inline bool is_valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace utf8_text

// text with every byte that is not part of a well-formed UTF-8 sequence
// written as "\xNN" (lower-case hex); valid text comes back unchanged.
inline std::string escape_invalid_utf8(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = utf8_text::sequence_length(text, i); length > 0) {
            escaped.append(text.substr(i, length));
            i += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i++]);
        escaped += "\\x";
        escaped += hex[byte >> 4];
        escaped += hex[byte & 0xf];
    }
    return escaped;
}

// Rethrows the exception being handled. When its message is not valid
// UTF-8 it is thrown anew with the bytes escaped, as the standard kind it
// is or derives from (std::invalid_argument, std::out_of_range, ...,
// std::runtime_error for any other). Call only inside a catch block.
[[noreturn]] inline void rethrow_with_valid_utf8() {
    try {
        throw;
    } catch (const std::exception& e) {
        if (utf8_text::is_valid(e.what())) throw;
        const std::string message = escape_invalid_utf8(e.what());
        try {
            throw;
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument(message);
        } catch (const std::domain_error&) {
            throw std::domain_error(message);
        } catch (const std::length_error&) {
            throw std::length_error(message);
        } catch (const std::out_of_range&) {
            throw std::out_of_range(message);
        } catch (const std::logic_error&) {
            throw std::logic_error(message);
        } catch (const std::range_error&) {
            throw std::range_error(message);
        } catch (const std::overflow_error&) {
            throw std::overflow_error(message);
        } catch (const std::underflow_error&) {
            throw std::underflow_error(message);
        } catch (...) {
            throw std::runtime_error(message);
        }
    }
}
