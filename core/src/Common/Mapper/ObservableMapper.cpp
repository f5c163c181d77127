#include "Common/Mapper/ObservableMapper.h"

#include "Common/Mapper/DecayGraph.h"
#include "Common/Mapper/DecayMapper.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

static_assert(sizeof(long) == sizeof(std::int64_t), "bin bounds are read with std::stol");

namespace {

// Bounds carry 12 decimals at most.
constexpr int kMaxFracDigits = 12;
constexpr long double kScale = 1e12L;

// Type codes of polarisation observables as older FLHA files write them, and
// the codes the catalogue uses for them today.
std::optional<std::int64_t> current_type_code(std::int64_t code) {
    if (code == 92015) return 9212;
    if (code == 921423) return 9221;
    return std::nullopt;
}

long double power_of_ten(std::int64_t digits) {
    long double p = 1.0L;
    for (std::int64_t i = 0; i < digits; ++i) p *= 10.0L;
    return p;
}

// |v| without overflow for the most negative value.
std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The registry is filled when the library loads, so that worker threads that
// look observables up never race with the one-time fill.
[[maybe_unused]] const bool builtins_filled_at_load = (ObservableMapper::ensure_builtin_registered(), true);

}  // namespace

LhaID ObservableMapper::flha(const Observables& obs) { return observable_flha_mapping().at(obs); }

Observables ObservableMapper::enum_elt_legacy(std::string_view name) {
    if (auto value = find_enum(name)) return *value;
    throw std::out_of_range("Unknown builtin observable: " + std::string(name));
}

std::optional<LhaID> ObservableMapper::flha_of(const Id& id) { return external_of(id); }

LhaID ObservableMapper::flha(const Id& id) {
    if (auto found = flha_of(id)) return *found;
    throw std::runtime_error("Observable has no FLHA: " + id.name);
}

std::optional<ObservableMapper::Id> ObservableMapper::from_flha(const LhaID& flha) {
    if (auto found = from_external(flha)) return found;
    if (flha.size() < 2) return std::nullopt;
    auto code = current_type_code(flha.parts()[1]);
    if (!code) return std::nullopt;
    std::vector<std::int64_t> parts = flha.parts();
    parts[1] = *code;
    return from_external(LhaID(std::move(parts)));
}

Observables ObservableMapper::enum_elt(const LhaID& flha) {
    auto id = from_flha(flha);
    if (!id) throw std::out_of_range("Unknown observable (FLHA): " + flha.to_string());
    auto value = enum_of(*id);
    if (!value) throw std::out_of_range("ObservableId has no builtin enum: " + id->name);
    return *value;
}

LhaID ObservableMapper::binned_flha_or_throw(const BinnedObservableId& binned) {
    auto base = flha_of(binned.id);
    if (!base) throw std::runtime_error("ObservableId to flha mapping unknown");
    // The bounds go after the second part; a custom identifier shorter than
    // that has no place for them and could not be read back.
    if (base->size() < 2) {
        throw std::runtime_error("ObservableId FLHA too short to carry a bin: " + base->to_string());
    }
    const auto [min_int, min_frac, min_digits] = encode_bin_gev(binned.q2_min);
    const auto [max_int, max_frac, max_digits] = encode_bin_gev(binned.q2_max);
    std::vector<std::int64_t> parts = base->parts();
    parts.insert(parts.begin() + 2, {min_int, min_frac, min_digits, max_int, max_frac, max_digits});
    return LhaID(std::move(parts));
}

std::optional<LhaID> ObservableMapper::binned_flha_of(const BinnedObservableId& binned) {
    try {
        return binned_flha_or_throw(binned);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

LhaID ObservableMapper::flha(const BinnedObservableId& binned) {
    if (auto found = binned_flha_of(binned)) return *found;
    throw std::runtime_error("BinnedObservableId has no FLHA: " + binned.to_string());
}

std::optional<BinnedObservableId> ObservableMapper::from_binned_flha(const LhaID& flha) {
    try {
        return BinnedObservableId::from_flha(flha);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

BinnedObservableId ObservableMapper::binned_from_flha(const LhaID& flha) {
    if (auto found = from_binned_flha(flha)) return *found;
    throw std::runtime_error("Unknown binned observable (FLHA): " + flha.to_string());
}

ObservableMapper::BinBound ObservableMapper::encode_bin_gev(double bound) {
    if (!std::isfinite(bound)) throw std::runtime_error("Bin value must be finite");
    if (bound == 0.0) return {0, 0, 0};

    // Rounded to 12 decimals in extended precision, half-way cases away from
    // zero, then written out and cut into its integer and fractional digits.
    const long double rounded = std::roundl(static_cast<long double>(bound) * kScale) / kScale;
    const bool negative = static_cast<double>(rounded) < 0.0;

    std::ostringstream out;
    out.imbue(std::locale::classic());  // a host's locale would group digits or write a decimal comma
    out << std::fixed << std::setprecision(kMaxFracDigits) << std::fabs(rounded);
    std::string text = out.str();
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();

    // An empty text or integer text stands for 0.
    const auto point = text.find('.');
    const std::string int_text = text.substr(0, point);
    const std::string frac_text = point == std::string::npos ? std::string() : text.substr(point + 1);

    std::int64_t int_part = int_text.empty() ? 0 : std::stol(int_text);
    std::int64_t frac_part = frac_text.empty() ? 0 : std::stol(frac_text);
    const auto frac_digits = static_cast<std::int64_t>(frac_text.size());
    // The sign rides on the integer part, or on the fraction when the integer
    // part is 0 and cannot carry it.
    if (negative) {
        if (int_part == 0) frac_part = -frac_part;
        int_part = -int_part;
    }
    return {int_part, frac_part, frac_digits};
}

double ObservableMapper::decode_bin_gev(std::int64_t int_part, std::int64_t frac_part, std::int64_t frac_digits) {
    if (frac_digits < 0 || frac_digits > kMaxFracDigits) {
        throw std::runtime_error("decode_bin_gev: invalid frac_digits");
    }
    long double value = static_cast<long double>(magnitude(int_part));
    if (frac_digits > 0) {
        const long double denominator = power_of_ten(frac_digits);
        const long double fraction = static_cast<long double>(magnitude(frac_part));
        if (fraction >= denominator) throw std::runtime_error("decode_bin_gev: frac_part does not fit frac_digits");
        value += fraction / denominator;
    }
    if (int_part < 0 || frac_part < 0) value = -value;
    const double result = static_cast<double>(value);
    return result == 0.0 ? 0.0 : result;  // no negative zero
}

bool ObservableMapper::register_custom(std::string_view name, std::vector<std::string> aliases,
                                       std::optional<LhaID> flha, const SymbolId<DecayTag>& parent) {
    const auto decay = DecayMapper::id_of(parent.name);
    ensure_builtin_registered();

    // A custom observable stays with the decay it was first linked to. Refuse
    // before the registry is touched, so a refused call leaves the aliases
    // and the FLHA identifier of the earlier registration in place.
    const Id observable(std::string{name});
    if (auto linked = DecayGraph::instance().parent_of(observable); linked && !(*linked == decay)) {
        throw std::runtime_error("Observable '" + observable.name + "' is already linked to decay '" +
                                 linked->name + "'");
    }

    const bool registered = registry().register_id(observable, std::move(aliases), std::move(flha), false);
    if (registered) DecayGraph::instance().link(decay, id_of(name));
    return registered;
}

bool ObservableMapper::register_custom(std::string_view name, std::vector<std::string> aliases,
                                       std::optional<LhaID> flha, Decays parent) {
    return register_custom(name, std::move(aliases), std::move(flha), SymbolId<DecayTag>(decays_mapping().at(parent)));
}

bool ObservableMapper::register_custom(std::string_view name, std::vector<std::string> aliases,
                                       std::optional<LhaID> flha, std::string_view parent) {
    return register_custom(name, std::move(aliases), std::move(flha), DecayMapper::id_of(parent));
}
