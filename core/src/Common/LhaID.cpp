#include "Common/LhaID.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"

#include <iostream>

LhaID::LhaID(const std::string& text) {
    if (text.empty()) {
        return;
    }
    for (const std::string& piece : split(text, '_')) {
        parts_.push_back(std::stol(piece));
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
    return parts_.at(0);
}

std::ostream& operator<<(std::ostream& out, const LhaID& id) { return out << id.to_string(); }
