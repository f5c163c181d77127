#include "Common/BlockName.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::vector<const std::string*> sorted_aliases(const std::unordered_set<std::string>& aliases) {
    std::vector<const std::string*> sorted;
    sorted.reserve(aliases.size());
    for (const std::string& alias : aliases) {
        sorted.push_back(&alias);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    return sorted;
}

// Alias families of the predefined names with several aliases: a name holding
// any member of a family hashes as if it held the whole family, so that
// BlockName("UCOUPL"), BlockName("YU") and YU, which compare equal, hash alike.
const std::unordered_map<std::string, const BlockName*>& alias_families() {
    static const std::unordered_map<std::string, const BlockName*> families = [] {
        std::unordered_map<std::string, const BlockName*> byAlias;
        for (const BlockName* family : {&YU, &YD, &YE}) {
            for (const std::string& alias : family->aliases()) {
                byAlias.emplace(alias, family);
            }
        }
        return byAlias;
    }();
    return families;
}

[[maybe_unused]] const auto& families_filled_at_load = alias_families();

}  // namespace

BlockName::BlockName(const char* name) {
    if (name != nullptr) {
        canonical_ = name;
        aliases_.insert(canonical_);
    }
}

BlockName::BlockName(const std::string& name) : aliases_{name}, canonical_(name) {}

BlockName::BlockName(std::initializer_list<std::string> names) {
    for (const std::string& name : names) {
        aliases_.insert(name);
    }
    if (names.size() != 0) {
        canonical_ = *names.begin();
    }
}

BlockName::BlockName(std::unordered_set<std::string> aliases) : aliases_(std::move(aliases)) {
    if (!aliases_.empty()) {
        canonical_ = *std::min_element(aliases_.begin(), aliases_.end());
    }
}

BlockName::BlockName(BlockName&& other) noexcept
    : aliases_(std::move(other.aliases_)), canonical_(std::move(other.canonical_)) {
    other.aliases_.clear();
    other.canonical_.clear();
}

BlockName& BlockName::operator=(BlockName&& other) noexcept {
    if (this != &other) {
        aliases_ = std::move(other.aliases_);
        canonical_ = std::move(other.canonical_);
        other.aliases_.clear();
        other.canonical_.clear();
    }
    return *this;
}

const std::string& BlockName::canonical() const {
    static const std::string empty;
    if (!canonical_.empty()) {
        return canonical_;
    }
    if (aliases_.empty()) {
        return empty;
    }
    return *std::min_element(aliases_.begin(), aliases_.end());
}

BlockName& BlockName::addAlias(const std::string& s) {
    if (canonical_.empty()) {
        canonical_ = s;
    }
    aliases_.insert(s);
    return *this;
}

void BlockName::to_upper() {
    auto upper = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    };
    std::unordered_set<std::string> converted;
    converted.reserve(aliases_.size());
    for (const std::string& alias : aliases_) {
        converted.insert(upper(alias));
    }
    aliases_ = std::move(converted);
    canonical_ = upper(std::move(canonical_));
}

bool BlockName::operator==(const BlockName& other) const {
    return std::any_of(aliases_.begin(), aliases_.end(),
                       [&other](const std::string& alias) { return other.hasAlias(alias); });
}

bool BlockName::operator==(const char* s) const {
    if (s == nullptr) {
        throw std::invalid_argument("basic_string: construction from null is not valid");
    }
    return hasAlias(s);
}

bool BlockName::operator<(const BlockName& other) const {
    if (aliases_.size() == 1 && other.aliases_.size() == 1) {
        return *aliases_.begin() < *other.aliases_.begin();
    }
    const auto mine = sorted_aliases(aliases_);
    const auto theirs = sorted_aliases(other.aliases_);
    return std::lexicographical_compare(
        mine.begin(), mine.end(), theirs.begin(), theirs.end(),
        [](const std::string* a, const std::string* b) { return *a < *b; });
}

std::size_t BlockName::hash() const {
    const auto fold = [](std::uint64_t h, std::string_view alias) {
        const std::uint64_t s = std::hash<std::string_view>{}(alias);
        return h ^ (s + 0x9e3779b9ULL + (h << 6) + (h >> 2));
    };
    const auto& families = alias_families();
    // Most names have one alias outside every family: no list to build.
    if (aliases_.size() == 1 && families.find(*aliases_.begin()) == families.end()) {
        return static_cast<std::size_t>(fold(0, *aliases_.begin()));
    }
    std::vector<std::string_view> expanded;
    expanded.reserve(aliases_.size());
    for (const std::string& alias : aliases_) {
        const auto family = families.find(alias);
        if (family == families.end()) {
            expanded.emplace_back(alias);
        } else {
            for (const std::string& member : family->second->aliases_) {
                expanded.emplace_back(member);
            }
        }
    }
    std::sort(expanded.begin(), expanded.end());
    expanded.erase(std::unique(expanded.begin(), expanded.end()), expanded.end());
    std::uint64_t h = 0;
    for (std::string_view alias : expanded) {
        h = fold(h, alias);
    }
    return static_cast<std::size_t>(h);
}

std::ostream& operator<<(std::ostream& out, const BlockName& name) {
    bool first = true;
    for (const std::string& alias : name.aliases()) {
        if (!first) {
            out << '/';
        }
        out << alias;
        first = false;
    }
    return out;
}

BlockName operator+(const std::string& prefix, const BlockName& name) {
    std::unordered_set<std::string> prefixed;
    for (const std::string& alias : name.aliases()) {
        prefixed.insert(prefix + alias);
    }
    return BlockName(std::move(prefixed));
}
