#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/GenericMapperWithExt.h"
#include "Common/Mapper/ObservableFlha.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// Translates an observable between its enumerator, its identifier, its FLHA
// identifier and, for an observable in a q² bin, its binned FLHA identifier;
// registers the observables that scripts define and links each to its decay.
//
// Binned FLHA identifier: the observable's FLHA identifier with six parts
// inserted after its second part, the lower then the upper bound, each as
// (integer part, fractional digits as an integer, number of fractional
// digits). 1.1 to 6 GeV² becomes 1, 1, 1, 6, 0, 0; 0.045 becomes 0, 45, 3.
class ObservableMapper
    : public GenericMapperWithExt<ObservableTag, Observables, LhaID, std::hash<LhaID>, observable_mapping,
                                  observable_flha_mapping> {
public:
    using Id = SymbolId<ObservableTag>;
    // Integer part, fractional part, number of fractional digits (0 to 12).
    using BinBound = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

    // The built-in FLHA identifier; std::out_of_range "map::at" when the
    // observable has none.
    static LhaID flha(const Observables& obs);
    // The built-in observable named `name` in any letter case;
    // std::out_of_range "Unknown builtin observable: " + name otherwise.
    static Observables enum_elt_legacy(std::string_view name);

    // The FLHA identifier registered for `id` (built-in or custom), none when
    // it is not registered or has none.
    static std::optional<LhaID> flha_of(const Id& id);
    // As flha_of; std::runtime_error "Observable has no FLHA: " + name.
    static LhaID flha(const Id& id);
    // The observable registered under an FLHA identifier. Identifiers written
    // with the older type codes 92015 (tau polarisation) and 921423 (D*
    // polarisation) are found under today's 9212 and 9221.
    static std::optional<Id> from_flha(const LhaID& flha);
    // The built-in enumerator of an FLHA identifier; std::out_of_range when
    // nothing is registered under it or it names a custom observable.
    static Observables enum_elt(const LhaID& flha);

    static LhaID binned_flha_or_throw(const BinnedObservableId& binned);
    // None on any failure (no FLHA identifier, a bound that is not finite).
    static std::optional<LhaID> binned_flha_of(const BinnedObservableId& binned);
    // std::runtime_error "BinnedObservableId has no FLHA: " + its text form.
    static LhaID flha(const BinnedObservableId& binned);
    static std::optional<BinnedObservableId> from_binned_flha(const LhaID& flha);
    // std::runtime_error "Unknown binned observable (FLHA): " + its text form.
    static BinnedObservableId binned_from_flha(const LhaID& flha);

    // A bound in GeV², kept to 12 decimals; std::runtime_error "Bin value
    // must be finite" for an infinite or undefined bound.
    static BinBound encode_bin_gev(double bound);
    static double decode_bin_gev(std::int64_t int_part, std::int64_t frac_part, std::int64_t frac_digits);

    // Registers an observable defined by a script under `name` with its
    // aliases and optional FLHA identifier, as an observable of `parent`.
    // False, changing nothing, when `name` is a built-in observable's. The
    // parent must be a built-in decay or one registered before
    // (std::runtime_error "unknown"), and a custom observable keeps the
    // decay it was first linked to (std::runtime_error); in both cases the
    // registry is left as it was.
    static bool register_custom(std::string_view name, std::vector<std::string> aliases,
                                std::optional<LhaID> flha, const SymbolId<DecayTag>& parent);
    static bool register_custom(std::string_view name, std::vector<std::string> aliases,
                                std::optional<LhaID> flha, Decays parent);
    static bool register_custom(std::string_view name, std::vector<std::string> aliases,
                                std::optional<LhaID> flha, std::string_view parent);
};
