/*
 * Converts an identifier between its text form, integers joined by '_', and a list of 64-bit
 * parts. Construction splits the text and parses each piece, and printing joins the parts again,
 * so "03_2x" is stored as 3 and 2 and prints as "3_2".
 */
#include "Common/LhaID.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"

#include <charconv>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace {

// A part as strtol reads it in base 10: blanks skipped, one sign, the
// leading digits; whatever follows them is ignored.
std::int64_t lha_id_part(const std::string& text, const std::string& piece) {
    std::int64_t part = 0;
    const char* last = piece.data() + piece.size();
    const auto [end, ec] = std::from_chars(piece.data() + from_chars_start(piece), last, part, 10);
    if (ec == std::errc::invalid_argument) {
        throw std::invalid_argument("Invalid LhaID '" + text + "': the part '" + piece +
                                    "' does not begin with an integer (parts are integers joined by '_')");
    }
    // Digits were found but the value does not fit: 9223372036854775808, one above the largest,
    // ends here.
    if (ec == std::errc::result_out_of_range) {
        throw std::out_of_range("Invalid LhaID '" + text + "': the part '" + piece +
                                "' lies outside the range of a 64-bit integer");
    }
    return part;
}

}  // namespace

LhaID::LhaID(const std::string& text) {
    // Empty text gives an identifier without parts, which prints as an empty string.
    if (text.empty()) {
        return;
    }
    for (const std::string& piece : split(text, '_')) {
        // A piece that fails to parse throws out of the constructor, so no partly filled
        // identifier survives.
        parts_.push_back(lha_id_part(text, piece));
    }
}

std::string LhaID::to_string() const {
    std::string text;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (i != 0) {
            text += '_';
        }
        text += std::to_string(parts_[i]);
    }
    return text;
}

LhaID::operator long() const {
    if (parts_.size() > 1) {
        TOLVARIN_LOG(WARN, "", "Casting nontrivial LhaID to int discards information.");
        for (std::int64_t part : parts_) {
            std::cout << part << std::endl;
        }
    }
    // Only the first part is kept; at() makes an identifier without parts throw std::out_of_range.
    return parts_.at(0);
}

std::ostream& operator<<(std::ostream& out, const LhaID& id) { return out << id.to_string(); }
