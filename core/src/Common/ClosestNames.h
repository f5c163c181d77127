#pragma once

// The known names nearest to one that was not found, for the message of a
// failed lookup: by edit distance, letters compared without case (as the
// mappers compare names).

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace closest_names {

inline std::size_t edit_distance(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// At most `most` names of `known`, nearest first (ties in name order), each
// within a third of the longer name's length (at least 3 edits) of `name`.
inline std::vector<std::string> nearest(std::string_view name, const std::vector<std::string>& known,
                                        std::size_t most = 3) {
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const std::string& candidate : known) {
        const std::size_t distance = edit_distance(name, candidate);
        const std::size_t limit = std::max<std::size_t>(3, std::max(name.size(), candidate.size()) / 3);
        if (distance <= limit) scored.emplace_back(distance, candidate);
    }
    std::sort(scored.begin(), scored.end());
    std::vector<std::string> result;
    for (std::size_t i = 0; i < scored.size() && i < most; ++i) result.push_back(scored[i].second);
    return result;
}

// The text after the lookup's own "unknown": what was looked for, and the
// nearest known names or where to find them all.
inline std::string unknown_name_detail(std::string_view kind, std::string_view name,
                                       const std::vector<std::string>& known, std::string_view listing) {
    std::string text = ": no " + std::string(kind) + " is named \"" + std::string(name) + "\"";
    const std::vector<std::string> near = nearest(name, known);
    if (near.empty()) {
        return text + ", and no known name is close to it (" + std::string(listing) + " lists them)";
    }
    text += near.size() == 1 ? "; the closest known name is " : "; the closest known names are ";
    for (std::size_t i = 0; i < near.size(); ++i) {
        text += (i == 0 ? "\"" : ", \"") + near[i] + "\"";
    }
    return text;
}

}  // namespace closest_names
