#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// Kinds of identifiers. They are empty: they only keep the kinds apart, so an
// observable name can never be compared with a decay name by mistake.
struct ObservableTag {};
struct DecayTag {};
struct WCoefTag {};
struct WGroupTag {};
struct ScaleTypeTag {};
struct QCDOrderTag {};
struct ParamTypeTag {};
struct ModelTag {};
struct WilsonBasisTag {};
struct ContrTag {};
struct MassTypeTag {};

namespace symbol_case {

// Only A-Z change, whatever the process's locale, as the C library's tolower
// does under the POSIX and UTF-8 locales; the bytes of multi-byte characters
// stay as they are. Done here rather than by tolower, whose locale lookup
// was most of the time of every identifier comparison.
inline unsigned char fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The case-folded key under which names are compared, hashed and stored.
inline std::string folded(std::string_view text) {
    std::string key(text.size(), '\0');
    std::transform(text.begin(), text.end(), key.begin(),
                   [](char c) { return static_cast<char>(fold(c)); });
    return key;
}

inline bool equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return fold(x) == fold(y); });
}

// Lexicographic over the folded bytes as unsigned values; a proper prefix
// orders first.
inline bool less(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return fold(x) < fold(y); });
}

}  // namespace symbol_case

// The name of an observable, decay, coefficient, group or scale. The name is
// kept exactly as given; equality, ordering and hashing ignore letter case, so
// "BR_B__Xs_gamma" and "br_b__xs_gamma" are one key in every map and set.
template <class Tag>
struct SymbolId {
    std::string name;

    SymbolId() = default;
    explicit SymbolId(std::string text) : name(std::move(text)) {}

    // The key under which registries and the decay graph file this name.
    std::string key() const { return symbol_case::folded(name); }

    friend bool operator==(const SymbolId& a, const SymbolId& b) {
        return symbol_case::equal(a.name, b.name);
    }
    friend bool operator<(const SymbolId& a, const SymbolId& b) {
        return symbol_case::less(a.name, b.name);
    }
};

template <class Tag>
struct std::hash<SymbolId<Tag>> {
    // The hash of the folded key, folded on the stack when the name is short
    // (every name of the library is): the same value as hashing key(), which
    // allocates for names past the small-string size, so maps keep their
    // order.
    std::size_t operator()(const SymbolId<Tag>& id) const {
        constexpr std::size_t kOnStack = 96;
        if (id.name.size() > kOnStack) return std::hash<std::string>{}(id.key());
        char folded[kOnStack];
        std::transform(id.name.begin(), id.name.end(), folded,
                       [](char c) { return static_cast<char>(symbol_case::fold(c)); });
        return std::hash<std::string_view>{}(std::string_view(folded, id.name.size()));
    }
};
