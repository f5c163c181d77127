#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The bits of x: two numbers give the same bits only when they are the same
// number (+0 and -0 apart, a NaN equal to itself).
inline std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

// The key a kept value is found under: every number it was computed from,
// appended in one order, each number by its bits, each range by its length
// and then its elements, so that inputs differing in a single bit, or a list
// one entry longer, make another key. The one way a kept value's key is
// made.
class KeptKey {
public:
    using Bits = std::vector<std::uint64_t>;

    KeptKey() = default;
    explicit KeptKey(Bits bits) : key(std::move(bits)) {}

    void reserve(std::size_t n) { key.reserve(n); }
    // Numbers, complex numbers, enumerators and counts, strings, pairs,
    // optionals and ranges of any of them, nested as deep as they come.
    template <class T>
    KeptKey& add(const T& x) {
        using V = std::remove_cvref_t<T>;
        if constexpr (std::is_floating_point_v<V>) {
            key.push_back(bits_of(static_cast<double>(x)));
        } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
            key.push_back(static_cast<std::uint64_t>(x));
        } else if constexpr (std::is_base_of_v<std::complex<double>, V>) {
            key.push_back(bits_of(x.real()));
            key.push_back(bits_of(x.imag()));
        } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
            const std::string_view text(x);
            key.push_back(text.size());
            for (const char c : text) {
                key.push_back(static_cast<unsigned char>(c));
            }
        } else if constexpr (requires { x.first; x.second; }) {
            add(x.first);
            add(x.second);
        } else if constexpr (requires { x.has_value(); *x; }) {
            key.push_back(x.has_value() ? 1u : 0u);
            if (x.has_value()) {
                add(*x);
            }
        } else if constexpr (requires(KeptKey& k) { x.add_bits(k); }) {
            // A value of several parts lists them itself.
            x.add_bits(*this);
        } else {
            static_assert(requires { std::begin(x); std::end(x); }, "a kept value's key holds numbers and ranges of them");
            key.push_back(static_cast<std::uint64_t>(std::distance(std::begin(x), std::end(x))));
            for (const auto& element : x) {
                add(element);
            }
        }
        return *this;
    }
    // Each of `xs` in turn.
    template <class... T>
    KeptKey& add_each(const T&... xs) {
        (add(xs), ...);
        return *this;
    }

    // The words of `x`, a structure of plain 8-byte numbers (doubles,
    // complex numbers, arrays of them) without padding: each member is in
    // the key without being named, so that a member added is in it too.
    template <class T>
    KeptKey& add_words(const T& x) {
        static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 8 && sizeof(T) % 8 == 0,
                      "a structure keyed by its words holds 8-byte numbers only");
        const std::size_t at = key.size();
        key.resize(at + sizeof(T) / 8);
        std::memcpy(key.data() + at, &x, sizeof(T));
        return *this;
    }

    // The count of `xs`, then the words of each, as add_words takes them:
    // a run of numbers in one copy.
    template <class T>
    KeptKey& add_words_each(std::span<const T> xs) {
        static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 8 && sizeof(T) % 8 == 0,
                      "a structure keyed by its words holds 8-byte numbers only");
        key.push_back(xs.size());
        const std::size_t at = key.size();
        key.resize(at + xs.size_bytes() / 8);
        std::memcpy(key.data() + at, xs.data(), xs.size_bytes());
        return *this;
    }

    const Bits& bits() const { return key; }
    Bits take() && { return std::move(key); }
    bool operator==(const KeptKey& other) const = default;

private:
    Bits key;
};

// The shadow mode (TOLVARIN_SHADOW_KEPT=1 in the environment at start-up):
// every value found kept is computed afresh as well, and a value that
// differs from its fresh computation in any bit ends the run with a message
// naming it. A kept value is a function of the inputs of its key; a fresh
// value that differs while they stand is one whose key leaves out an input
// it reads.
namespace kept_shadow {

inline bool on() {
    static const bool shadowed = [] {
        const char* set = std::getenv("TOLVARIN_SHADOW_KEPT");
        return set != nullptr && set[0] != '\0' && std::string_view(set) != "0";
    }();
    return shadowed;
}

// The entries last set by name (set_param, a Monte Carlo draw, a scan's
// point), in the shadow mode only: a value found stale was kept before one
// of them moved, and the message names them, the latest first, where the
// value keeps no record of its own reads. Distinct names, the oldest
// forgotten first.
class RecentWrites {
public:
    static constexpr std::size_t kept_names = 12;

    static void note(std::string name) {
        const std::lock_guard<std::mutex> hold(lock());
        std::deque<std::string>& names = held();
        const auto again = std::find(names.begin(), names.end(), name);
        if (again != names.end()) names.erase(again);
        names.push_back(std::move(name));
        if (names.size() > kept_names) names.pop_front();
    }

    // "SMINPUTS 6, MASS 5", the latest first; empty when none was set.
    static std::string listed() {
        const std::lock_guard<std::mutex> hold(lock());
        std::string text;
        const std::deque<std::string>& names = held();
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            text += (text.empty() ? "" : ", ") + *it;
        }
        return text;
    }

private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::deque<std::string>& held() {
        static std::deque<std::string> names;
        return names;
    }
};

// An entry set by name; nothing outside the shadow mode.
inline void note_write(std::string_view block, std::string_view code) {
    if (on()) RecentWrites::note(std::string(block) + " " + std::string(code));
}

// Ends the run: `what` was found kept under a key whose inputs all stand
// (`key` says what they are), yet computed afresh it differs at `where` (its
// element in the order KeptKey::add lists it).
[[noreturn]] inline void moved(std::string_view what, std::size_t where, std::string_view key) {
    const std::string set = RecentWrites::listed();
    std::fprintf(stderr,
                 "TOLVARIN_SHADOW_KEPT: the kept value \"%.*s\" differs from its fresh computation at element %zu, "
                 "while %.*s bit for bit what it was kept under: an input it reads is missing from its key "
                 "(the entries set last, the latest first: %s)\n",
                 static_cast<int>(what.size()), what.data(), where, static_cast<int>(key.size()), key.data(),
                 set.empty() ? "none" : set.c_str());
    std::fflush(stderr);
    std::abort();
}

// Compares the kept and fresh bits of `what` (KeptKey of each value), ending
// the run at the first difference.
inline void compare(std::string_view what, const KeptKey& kept, const KeptKey& fresh, std::string_view key) {
    const KeptKey::Bits& a = kept.bits();
    const KeptKey::Bits& b = fresh.bits();
    const auto differs = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (differs.first != a.end() || differs.second != b.end()) {
        moved(what, static_cast<std::size_t>(differs.first - a.begin()), key);
    }
}

// The numbers a kept value may read, in named parts, whatever its key holds:
// in the shadow mode a value keeps them beside it, so that a value found
// stale names the input that moved since it was kept.
using Witness = std::vector<std::pair<const char*, KeptKey>>;

// The first input of `now` that differs from `then` ("word 3 of the bins"),
// or an empty text when none did.
inline std::string moved_input(const Witness& then, const Witness& now) {
    for (std::size_t p = 0; p < then.size() && p < now.size(); ++p) {
        const KeptKey::Bits& a = then[p].second.bits();
        const KeptKey::Bits& b = now[p].second.bits();
        const auto differs = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (differs.first != a.end() || differs.second != b.end()) {
            return "word " + std::to_string(differs.first - a.begin()) + " of " + then[p].first;
        }
    }
    return {};
}

// What the message says of the key: its length, and the input of `then`
// that moved since.
inline std::string key_note(std::size_t key_length, const Witness& then, const Witness& now) {
    std::string note = "the " + std::to_string(key_length) + " numbers of its key are";
    const std::string moved = moved_input(then, now);
    if (!moved.empty()) {
        note = "since it was kept " + moved + " moved, and " + note;
    }
    return note;
}

// In the shadow mode, `fresh()` beside the value found kept under `key`.
template <class Value, class Fresh>
void check(std::string_view what, const std::vector<std::uint64_t>& key, const Value& kept, Fresh fresh) {
    if (!on()) {
        return;
    }
    KeptKey a, b;
    a.add(kept);
    b.add(fresh());
    compare(what, a, b, "the " + std::to_string(key.size()) + " numbers of its key are");
}

}  // namespace kept_shadow

// Values a decay keeps from one load to the next to save time (its q² grids,
// its bin integrals), each under the bits of every number it was computed
// from: inputs that differ in a single bit find nothing. At most `capacity`
// values are kept; the one found or kept last stands last. When the store is
// full the value used longest ago goes, or, with MET_ONCE_FIRST, the one used
// longest ago among those never found again: a series of probes from one
// point, each moving one input once, then leaves the point they all return
// to in place.
enum class KeptEviction { OLDEST, MET_ONCE_FIRST };

template <class Value>
class KeptValues {
public:
    using Key = std::vector<std::uint64_t>;
    using Eviction = KeptEviction;

    KeptValues(std::size_t capacity, Eviction eviction)
        : capacity(capacity == 0 ? 1 : capacity), eviction(eviction) {}

    // The value kept under `key`, from now on the most recently used; none.
    // The pointer holds until the next value is kept. Values stay where they
    // are: a use moves a count, not the value.
    Value* find(const Key& key) {
        for (Entry& e : entries) {
            if (e.key == key) {
                e.found_again = true;
                e.used = ++uses;
                return &e.value;
            }
        }
        return nullptr;
    }

    // The same; in the shadow mode (kept_shadow), a value found is computed
    // afresh as well (`fresh()`), and the run ends, naming it `what`, when
    // the two differ in any bit.
    template <class Fresh>
    Value* find(const Key& key, std::string_view what, Fresh fresh) {
        Value* found = find(key);
        if (found != nullptr) {
            kept_shadow::check(what, key, *found, fresh);
        }
        return found;
    }

    // The most recently used value whose key and value `accept` takes; none.
    // Reading it does not count as using it.
    template <class Accept>
    const Value* latest(Accept accept) const {
        const Entry* best = nullptr;
        for (const Entry& e : entries) {
            if ((best == nullptr || e.used > best->used) && accept(e.key, e.value)) {
                best = &e;
            }
        }
        return best == nullptr ? nullptr : &best->value;
    }

    // Keeps `value` under `key`; the reference holds until the next value is
    // kept.
    Value& keep(Key key, Value value) {
        const auto least_used = [](const Entry& a, const Entry& b) { return a.used < b.used; };
        if (entries.size() == capacity) {
            auto gone = std::min_element(entries.begin(), entries.end(), least_used);
            if (eviction == Eviction::MET_ONCE_FIRST) {
                auto met_once = entries.end();
                for (auto it = entries.begin(); it != entries.end(); ++it) {
                    if (!it->found_again && (met_once == entries.end() || it->used < met_once->used)) {
                        met_once = it;
                    }
                }
                if (met_once != entries.end()) {
                    gone = met_once;
                }
            }
            *gone = Entry{std::move(key), std::move(value), false, ++uses};
            return gone->value;
        }
        entries.push_back(Entry{std::move(key), std::move(value), false, ++uses});
        return entries.back().value;
    }

    void clear() { entries.clear(); }
    std::size_t size() const { return entries.size(); }

    // The most recently used value whose key and value `accept` takes, kept
    // from now on under `key` and counted as used; none. For a value whose
    // cheap key (a count of changes) moved while a dearer test found that
    // what it was computed from stands: it is found under the new key next.
    template <class Accept>
    Value* keep_latest_under(Key key, Accept accept) {
        Entry* best = nullptr;
        for (Entry& e : entries) {
            if ((best == nullptr || e.used > best->used) && accept(e.key, e.value)) {
                best = &e;
            }
        }
        if (best == nullptr) {
            return nullptr;
        }
        best->key = std::move(key);
        best->used = ++uses;
        return &best->value;
    }

private:
    struct Entry {
        Key key;
        Value value;
        bool found_again = false;
        std::uint64_t used = 0;  // the count of uses when last found or kept
    };
    std::size_t capacity;
    Eviction eviction;
    std::vector<Entry> entries;
    std::uint64_t uses = 0;
};

// A KeptValues that counts what it did: the values it kept, and the finds
// that found one or none. A test of a kept value reads them to tell a value
// computed from one found, the decay keeping no count of its own.
template <class Value>
class CountedKeptValues : public KeptValues<Value> {
    using Base = KeptValues<Value>;

public:
    using typename Base::Key;
    using Base::Base;

    Value* find(const Key& key) { return counted(Base::find(key)); }
    template <class Fresh>
    Value* find(const Key& key, std::string_view what, Fresh fresh) {
        return counted(Base::find(key, what, fresh));
    }
    Value& keep(Key key, Value value) {
        ++kept_count;
        return Base::keep(std::move(key), std::move(value));
    }

    std::size_t kept() const { return kept_count; }
    std::size_t found() const { return found_count; }
    std::size_t missed() const { return missed_count; }
    // The values of `other` in place of these; the counts stay those of
    // what this store did.
    void take_values_of(const CountedKeptValues& other) { static_cast<Base&>(*this) = other; }

private:
    Value* counted(Value* found) {
        ++(found != nullptr ? found_count : missed_count);
        return found;
    }
    std::size_t kept_count = 0;
    std::size_t found_count = 0;
    std::size_t missed_count = 0;
};

// What a test of kept values counts where no store's counts show it: a value
// computed anew rather than found kept (a grid filled, a value of a node, a
// spectator integral), a part taken kept, a table written, each noted under
// its name and its owner (the decay, grid or node it belongs to), on the
// thread that did it. Nothing watches outside the tests, and a note is then
// one load of the watcher; none is made by a fresh computation of the shadow
// mode, so that a test counts the same in both.
namespace kept_watch {

using Watcher = void (*)(const void* owner, std::string_view what);

inline std::atomic<Watcher> watcher{nullptr};

inline void note(const void* owner, std::string_view what) {
    if (const Watcher watching = watcher.load(std::memory_order_acquire)) {
        watching(owner, what);
    }
}

}  // namespace kept_watch
