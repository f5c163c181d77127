/*
 * Builds binned observables from FLHA identifiers, prints them, and orders and hashes them.
 * Ordering and hashing both pass the bounds through bound_bits, so bounds that tie in one also
 * agree in the other.
 */
#include "Common/Mapper/BinnedObservableId.h"

#include "Common/Mapper/ObservableMapper.h"

#include <bit>
#include <cstdint>
#include <locale>
#include <sstream>
#include <tuple>
#include <stdexcept>
#include <vector>

BinnedObservableId BinnedObservableId::from_flha(const LhaID& flha) {
    const auto& parts = flha.parts();
    if (parts.size() < 8) {
        throw std::runtime_error("from_flha: LhaID has not enough parts to contain robust binning");
    }
    // Parts 2 to 4 encode the lower bound and 5 to 7 the upper; the rest identify the observable,
    // so nine parts {a, b, ..., c} look up {a, b, c}.
    std::vector<std::int64_t> base{parts[0], parts[1]};
    base.insert(base.end(), parts.begin() + 8, parts.end());
    auto observable = ObservableMapper::from_flha(LhaID(std::move(base)));
    if (!observable) throw std::runtime_error("from_flha: flha to ObservableId mapping unknown");
    const double q2_min = ObservableMapper::decode_bin_gev(parts[2], parts[3], parts[4]);
    const double q2_max = ObservableMapper::decode_bin_gev(parts[5], parts[6], parts[7]);
    return BinnedObservableId{std::move(*observable), q2_min, q2_max};
}

std::string BinnedObservableId::to_string() const {
    std::ostringstream out;
    out << *this;
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const BinnedObservableId& binned) {
    std::ostringstream text;  // default float format whatever the caller's stream is set to
    text.imbue(std::locale::classic());
    text << binned.id.name << " [" << binned.q2_min << ", " << binned.q2_max << "]";
    return out << text.str();
}

namespace {

// Maps both zeros to 0, as -0.0 and 0.0 compare equal but differ in the sign bit. Comparing bits
// gives a strict order even with NaN; non-negative bounds sort by value, negative ones after them.
std::uint64_t bound_bits(double bound) { return bound == 0.0 ? 0 : std::bit_cast<std::uint64_t>(bound); }

}  // namespace

bool operator<(const BinnedObservableId& a, const BinnedObservableId& b) {
    if (a.id < b.id) return true;
    if (b.id < a.id) return false;
    return std::make_tuple(bound_bits(a.q2_min), bound_bits(a.q2_max)) <
           std::make_tuple(bound_bits(b.q2_min), bound_bits(b.q2_max));
}

std::size_t std::hash<BinnedObservableId>::operator()(const BinnedObservableId& binned) const {
    constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ULL;
    std::uint64_t seed = std::hash<std::string>{}(binned.id.key());
    for (const double bound : {binned.q2_min, binned.q2_max}) {
        // The running seed enters each step, so the lower and upper bounds are not
        // interchangeable.
        seed ^= bound_bits(bound) + golden + (seed << 6) + (seed >> 2);
    }
    return static_cast<std::size_t>(seed);
}
