#include "Common/BlockName.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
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

// Alias families of the predefined names with several aliases (YU, YD, YE):
// a name holding any member of a family hashes as if it held the whole
// family, so that BlockName("UCOUPL"), BlockName("YU") and YU, which compare
// equal, hash alike. Plain texts rather than the names themselves, because
// those names hash their own aliases while they are being built.
constexpr std::string_view yu_family[] = {"YU", "UCOUPL"};
constexpr std::string_view yd_family[] = {"YD", "DCOUPL"};
constexpr std::string_view ye_family[] = {"YE", "LCOUPL", "YL"};
constexpr std::span<const std::string_view> alias_families[] = {yu_family, yd_family, ye_family};

std::span<const std::string_view> family_of(std::string_view alias) {
    for (const auto family : alias_families) {
        if (std::find(family.begin(), family.end(), alias) != family.end()) {
            return family;
        }
    }
    return {};
}

std::uint64_t fold(std::uint64_t h, std::string_view alias) {
    const std::uint64_t s = std::hash<std::string_view>{}(alias);
    return h ^ (s + 0x9e3779b9ULL + (h << 6) + (h >> 2));
}

}  // namespace

BlockName::BlockName(const char* name) {
    if (name != nullptr) {
        canonical_ = name;
        aliases_.insert(canonical_);
    }
    rehash();
}

BlockName::BlockName(const std::string& name) : aliases_{name}, canonical_(name) { rehash(); }

BlockName::BlockName(std::initializer_list<std::string> names) {
    for (const std::string& name : names) {
        aliases_.insert(name);
    }
    if (names.size() != 0) {
        canonical_ = *names.begin();
    }
    rehash();
}

BlockName::BlockName(std::unordered_set<std::string> aliases) : aliases_(std::move(aliases)) {
    if (!aliases_.empty()) {
        canonical_ = *std::min_element(aliases_.begin(), aliases_.end());
    }
    rehash();
}

BlockName::BlockName(BlockName&& other) noexcept
    : aliases_(std::move(other.aliases_)), canonical_(std::move(other.canonical_)), hash_(other.hash_) {
    other.aliases_.clear();
    other.canonical_.clear();
    other.hash_ = 0;
}

BlockName& BlockName::operator=(BlockName&& other) noexcept {
    if (this != &other) {
        aliases_ = std::move(other.aliases_);
        canonical_ = std::move(other.canonical_);
        hash_ = other.hash_;
        other.aliases_.clear();
        other.canonical_.clear();
        other.hash_ = 0;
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
    if (aliases_.insert(s).second) {
        rehash();
    }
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
    rehash();
}

bool BlockName::operator==(const BlockName& other) const {
    if (aliases_.size() == 1 && other.aliases_.size() == 1) {
        return *aliases_.begin() == *other.aliases_.begin();
    }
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

void BlockName::rehash() {
    // Most names have one alias outside every family: no list to build.
    if (aliases_.size() == 1 && family_of(*aliases_.begin()).empty()) {
        hash_ = static_cast<std::size_t>(fold(0, *aliases_.begin()));
        return;
    }
    std::vector<std::string_view> expanded;
    expanded.reserve(aliases_.size());
    for (const std::string& alias : aliases_) {
        const auto family = family_of(alias);
        if (family.empty()) {
            expanded.emplace_back(alias);
        } else {
            expanded.insert(expanded.end(), family.begin(), family.end());
        }
    }
    std::sort(expanded.begin(), expanded.end());
    expanded.erase(std::unique(expanded.begin(), expanded.end()), expanded.end());
    std::uint64_t h = 0;
    for (std::string_view alias : expanded) {
        h = fold(h, alias);
    }
    hash_ = static_cast<std::size_t>(h);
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
