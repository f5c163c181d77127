#include "Common/BlockName.h"
#include "Common/RecentBlockName.h"

#include "Common/WriterPriorityMutex.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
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

// Alias families. Equality needs one shared alias, so for equal names to
// hash alike every alias of a name with several must hash as one family:
// each family has a representative alias, and a name hashes as the
// representative of its aliases' family (an alias in no family represents
// itself). The predefined families (YU, YD, YE) are fixed; every other name
// with several aliases registers its aliases when it is built. A registered
// alias keeps its representative for the life of the process, so no hash
// computed earlier, and no hash container keyed by one, goes stale: a new
// alias joins the family of the name's registered aliases (a predefined one
// first, else the first in alias order when they belong to several), else
// the name founds a family represented by its canonical name.
constexpr std::string_view yu_family[] = {"YU", "UCOUPL"};
constexpr std::string_view yd_family[] = {"YD", "DCOUPL"};
constexpr std::string_view ye_family[] = {"YE", "LCOUPL", "YL"};
constexpr std::span<const std::string_view> alias_families[] = {yu_family, yd_family, ye_family};

std::string_view predefined_representative(std::string_view alias) {
    for (const auto family : alias_families) {
        if (std::find(family.begin(), family.end(), alias) != family.end()) {
            return family.front();
        }
    }
    return {};
}

// Families registered at run time: alias -> representative. Guarded by the
// mutex (names are built on worker threads too); the flag lets the common
// case, no such family at all, skip the lock.
struct RegisteredFamilies {
    WriterPriorityMutex mutex;
    std::atomic<bool> any{false};
    // Moved by every registration: names built before it may hash otherwise.
    std::atomic<std::uint64_t> generation{0};
    std::unordered_map<std::string, std::string> representative;
};

RegisteredFamilies& registered_families() {
    static auto* families = new RegisteredFamilies();  // never destroyed: names outlive static destruction
    return *families;
}

// The representative of an alias, or an empty view when it has none but itself.
std::string_view find_representative(const RegisteredFamilies& families, std::string_view alias) {
    if (const auto fixed = predefined_representative(alias); !fixed.empty()) {
        return fixed;
    }
    const auto it = families.representative.find(std::string(alias));
    return it == families.representative.end() ? std::string_view() : std::string_view(it->second);
}

// The representative of the name's family, registering its aliases first
// when it has several. Returns the text to hash.
std::string representative_of(const std::unordered_set<std::string>& aliases, const std::string& canonical) {
    RegisteredFamilies& families = registered_families();
    if (aliases.size() == 1) {
        const std::string& alias = *aliases.begin();
        if (const auto fixed = predefined_representative(alias); !fixed.empty()) {
            return std::string(fixed);
        }
        if (!families.any.load(std::memory_order_acquire)) {
            return alias;
        }
        std::shared_lock lock(families.mutex);
        const auto found = find_representative(families, alias);
        return found.empty() ? alias : std::string(found);
    }
    const auto sorted = sorted_aliases(aliases);
    {
        // Already one family: nothing to register.
        std::shared_lock lock(families.mutex);
        std::string_view common;
        bool one_family = true;
        for (const std::string* alias : sorted) {
            const auto found = find_representative(families, *alias);
            if (found.empty() || (!common.empty() && found != common)) {
                one_family = false;
                break;
            }
            common = found;
        }
        if (one_family) {
            return std::string(common);
        }
    }
    std::unique_lock lock(families.mutex);
    // A predefined family first, else the first registered one.
    std::string chosen;
    for (const std::string* alias : sorted) {
        if (const auto fixed = predefined_representative(*alias); !fixed.empty()) {
            chosen = std::string(fixed);
            break;
        }
    }
    for (const std::string* alias : sorted) {
        if (!chosen.empty()) {
            break;
        }
        if (const auto found = find_representative(families, *alias); !found.empty()) {
            chosen = std::string(found);
        }
    }
    if (chosen.empty()) {
        chosen = aliases.count(canonical) != 0 ? canonical : *sorted.front();
    }
    for (const std::string* alias : sorted) {
        if (find_representative(families, *alias).empty()) {
            families.representative.emplace(*alias, chosen);
        }
    }
    families.generation.fetch_add(1, std::memory_order_acq_rel);
    families.any.store(true, std::memory_order_release);
    return chosen;
}

std::uint64_t fold(std::uint64_t h, std::string_view alias) {
    const std::uint64_t s = std::hash<std::string_view>{}(alias);
    return h ^ (s + 0x9e3779b9ULL + (h << 6) + (h >> 2));
}

}  // namespace

BlockName::BlockName(const char* name) {
    if (name != nullptr) {
        canonical_ = name;
        // Made as before (an empty set, then the name), so that aliases added
        // later take the places they took.
        std::unordered_set<std::string> made;
        made.insert(canonical_);
        aliases_ = std::make_shared<const std::unordered_set<std::string>>(std::move(made));
    }
    rehash();
}

BlockName::BlockName(const std::string& name)
    : aliases_(std::make_shared<const std::unordered_set<std::string>>(std::unordered_set<std::string>{name})),
      canonical_(name) {
    rehash();
}

BlockName::BlockName(std::initializer_list<std::string> names) {
    std::unordered_set<std::string> made;
    for (const std::string& name : names) {
        made.insert(name);
    }
    aliases_ = std::make_shared<const std::unordered_set<std::string>>(std::move(made));
    if (names.size() != 0) {
        canonical_ = *names.begin();
    }
    rehash();
}

BlockName::BlockName(std::unordered_set<std::string> aliases)
    : aliases_(std::make_shared<const std::unordered_set<std::string>>(std::move(aliases))) {
    if (!aliases_->empty()) {
        canonical_ = *std::min_element(aliases_->begin(), aliases_->end());
    }
    rehash();
}

BlockName::BlockName(BlockName&& other) noexcept
    : aliases_(std::move(other.aliases_)),
      canonical_(std::move(other.canonical_)),
      representative_(std::move(other.representative_)),
      hash_(other.hash_) {
    other.aliases_.reset();
    other.canonical_.clear();
    other.representative_.clear();
    other.hash_ = 0;
}

BlockName& BlockName::operator=(BlockName&& other) noexcept {
    if (this != &other) {
        aliases_ = std::move(other.aliases_);
        canonical_ = std::move(other.canonical_);
        representative_ = std::move(other.representative_);
        hash_ = other.hash_;
        other.aliases_.reset();
        other.canonical_.clear();
        other.representative_.clear();
        other.hash_ = 0;
    }
    return *this;
}

const std::unordered_set<std::string>& BlockName::no_aliases() {
    static const std::unordered_set<std::string> none;
    return none;
}

const std::string& BlockName::unstored_canonical() const {
    static const std::string empty;
    const std::unordered_set<std::string>& all = aliases();
    if (all.empty()) {
        return empty;
    }
    return *std::min_element(all.begin(), all.end());
}

BlockName& BlockName::addAlias(const std::string& s) {
    if (canonical_.empty()) {
        canonical_ = s;
    }
    if (aliases().count(s) == 0) {
        // A copy keeps the order of the set it copies, so the alias lands
        // where an insertion into the set itself would put it.
        auto grown = std::make_shared<std::unordered_set<std::string>>(aliases());
        grown->insert(s);
        aliases_ = std::move(grown);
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
    converted.reserve(aliases().size());
    for (const std::string& alias : aliases()) {
        converted.insert(upper(alias));
    }
    aliases_ = std::make_shared<const std::unordered_set<std::string>>(std::move(converted));
    canonical_ = upper(std::move(canonical_));
    rehash();
}

bool BlockName::operator==(const BlockName& other) const {
    const std::unordered_set<std::string>& mine = aliases();
    const std::unordered_set<std::string>& theirs = other.aliases();
    if (mine.size() == 1 && theirs.size() == 1) {
        return *mine.begin() == *theirs.begin();
    }
    return std::any_of(mine.begin(), mine.end(), [&other](const std::string& alias) { return other.hasAlias(alias); });
}

bool BlockName::operator==(const char* s) const {
    if (s == nullptr) {
        throw std::invalid_argument("basic_string: construction from null is not valid");
    }
    return hasAlias(s);
}

bool BlockName::operator<(const BlockName& other) const {
    if (aliases().size() == 1 && other.aliases().size() == 1) {
        return *aliases().begin() < *other.aliases().begin();
    }
    const auto mine = sorted_aliases(aliases());
    const auto theirs = sorted_aliases(other.aliases());
    return std::lexicographical_compare(
        mine.begin(), mine.end(), theirs.begin(), theirs.end(),
        [](const std::string* a, const std::string* b) { return *a < *b; });
}

void BlockName::rehash() {
    representative_.clear();
    if (aliases().empty()) {
        hash_ = 0;
        return;
    }
    std::string representative = representative_of(aliases(), canonical_);
    hash_ = static_cast<std::size_t>(fold(0, representative));
    if (representative != canonical()) {
        representative_ = std::move(representative);
    }
}

const std::string& BlockName::hash_representative() const {
    return representative_.empty() ? canonical() : representative_;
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

std::shared_ptr<const BlockName> recent_block_name(const std::string& text) {
    struct Recent {
        std::string text;
        std::uint64_t generation = 0;
        std::shared_ptr<const BlockName> name;
    };
    thread_local Recent recent;
    // Read before building: a family registered meanwhile moves it again, and
    // the next call builds anew.
    const std::uint64_t now = registered_families().generation.load(std::memory_order_acquire);
    if (!recent.name || recent.generation != now || recent.text != text) {
        recent.name = std::make_shared<const BlockName>(text);
        recent.text = text;
        recent.generation = now;
    }
    return recent.name;
}
