#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// The integers that identify an entry inside a block (a PDG code, matrix
// indices, an FLHA code), also the FLHA identifier of observables and Wilson
// coefficients. Text form: the parts joined by "_".
class LhaID {
public:
    LhaID() = default;
    LhaID(std::initializer_list<std::int64_t> parts) : parts_(parts) {}
    explicit LhaID(std::vector<std::int64_t> parts) : parts_(std::move(parts)) {}
    LhaID(std::int64_t part) : parts_{part} {}  // NOLINT(google-explicit-constructor)
    LhaID(int part) : parts_{part} {}          // NOLINT(google-explicit-constructor)
    // Reads the text form; each part as std::stol reads it. Throws
    // std::invalid_argument "stol" for a part that is not a number (an empty
    // part included) and std::out_of_range "stol" for one out of range.
    explicit LhaID(const std::string& text);

    const std::vector<std::int64_t>& parts() const { return parts_; }
    std::size_t size() const { return parts_.size(); }

    std::string to_string() const;
    // The first part; with several parts, warns that the others are dropped.
    // Throws std::out_of_range without parts.
    operator long() const;  // NOLINT(google-explicit-constructor)

    bool operator==(const LhaID& other) const { return parts_ == other.parts_; }
    bool operator!=(const LhaID& other) const { return parts_ != other.parts_; }
    // Lexicographic over the parts; a beginning orders before the whole.
    // Written out: the vectors' own ordering goes through an out-of-line
    // three-way comparison, and every map keyed by ids asks this.
    bool operator<(const LhaID& other) const {
        const std::size_t n = parts_.size() < other.parts_.size() ? parts_.size() : other.parts_.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (parts_[i] != other.parts_[i]) {
                return parts_[i] < other.parts_[i];
            }
        }
        return parts_.size() < other.parts_.size();
    }

    // Mixes the parts and their count, so that equal ids hash alike and ids
    // that differ by order ({1, 2}, {2, 1}) or by a trailing part ({1},
    // {1, 0}) spread. No text is built: entries are looked up by id in the
    // innermost loops.
    std::size_t hash() const {
        std::uint64_t h = parts_.size();
        for (std::int64_t part : parts_) {
            h = mix(h + 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(part));
        }
        return static_cast<std::size_t>(h);
    }

private:
    // The 64-bit finaliser of splitmix64 (Steele, Lea, Flood 2014).
    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::vector<std::int64_t> parts_;
};

std::ostream& operator<<(std::ostream& out, const LhaID& id);

template <>
struct std::hash<LhaID> {
    std::size_t operator()(const LhaID& id) const { return id.hash(); }
};
