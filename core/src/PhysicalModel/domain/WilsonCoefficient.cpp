/*
 * Holds a Wilson coefficient's identity, its matching functions per order and the access to its
 * stored matching values. The name, stripped of a model suffix, gives two FLHA codes, and these
 * with order and contribution form the key of a stored value. Codes and keys are worked out at
 * construction and reused while the name and the mapper's registry generation stay the same;
 * otherwise they are derived again. Reads go through a parameter proxy, by prepared block name and
 * kept keys where possible, else by a plain lookup.
 */
#include "PhysicalModel/domain/WilsonCoefficient.h"

#include "Common/Logger.h"
#include "PhysicalModel/domain/QCDOrderName.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/StringUtils.h"
#include "PhysicalModel/domain/WilsonPorts.h"

#include <array>
#include <stdexcept>

namespace wilson_coefficient_detail {

constexpr std::array<QCDOrder, 3> kMatchedOrders{QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

bool has_model_suffix(const std::string& name) { return ends_with(name, "_THDM") || ends_with(name, "_SUSY"); }

WCoefMapper::FlhaKey flha_key_of(const std::string& base) {
    return WCoefMapper::flha_base(WCoefMapper::id_of(base));
}

// The two last key parts of the name-derived keys: orders above NLO and
// contributions above BSM collapse onto the highest index.
std::int64_t order_index(QCDOrder order) {
    switch (order) {
        case QCDOrder::LO: return 0;
        case QCDOrder::NLO: return 1;
        default: return 2;
    }
}

std::int64_t contribution_index(ContributionType type) {
    switch (type) {
        case ContributionType::SM: return 0;
        case ContributionType::BSM: return 1;
        default: return 2;
    }
}

}  // namespace wilson_coefficient_detail

WilsonCoefficient::WilsonCoefficient(const std::string& name, const std::string& storage_block)
    : name(name), storage_block(storage_block), prepared_storage(storage_block) {
    if (wilson_coefficient_detail::has_model_suffix(name)) {
        contribution_type = ContributionType::BSM;
    }
    // The generation is taken before resolving: a registration in between
    // leaves the pair unused.
    const std::uint64_t generation = WCoefMapper::registry().generation();
    // The name and generation are kept beside the codes so that a later rename or registration can
    // be detected and the codes not reused.
    resolved_codes = ResolvedCodes{name, generation, wilson_coefficient_detail::flha_key_of(get_base_name())};
    const auto [first, second] = resolved_codes->codes;
    // The eight slots hold every request as one contiguous run: slot 0 is LO, slots 1 and 2 are LO
    // and NLO, slots 3 to 5 are all three orders, and slots 6 and 7 are NLO and NNLO alone.
    constexpr std::array<std::int64_t, kKeyRuns> run_orders{0, 0, 1, 0, 1, 2, 1, 2};
    for (std::size_t contribution = 0; contribution < matched_keys.size(); ++contribution) {
        for (std::size_t i = 0; i < kKeyRuns; ++i) {
            matched_keys[contribution][i] =
                LhaID{first, second, run_orders[i], static_cast<std::int64_t>(contribution)};
        }
    }
    for (QCDOrder order : wilson_coefficient_detail::kMatchedOrders) {
        matching[order] = MatchingInfo(id(order, contribution_type));
    }
}

WilsonCoefficient::WilsonCoefficient(const LhaID& id, const std::string& storage_block, ContributionType type)
    : name(id.to_string()), contribution_type(type), storage_block(storage_block), prepared_storage(storage_block) {
    // The body below indexes the first two parts, so shorter identifiers are rejected here.
    // Further parts are ignored: {5, 6, 0, 1} contributes 5 and 6, while order and contribution
    // come from the loop and the argument.
    if (id.size() < 2) {
        throw std::invalid_argument("A Wilson coefficient needs an identifier of at least two indices (its FLHA "
                                    "codes), got '" + id.to_string() + "'");
    }
    using namespace wilson_coefficient_detail;
    for (QCDOrder order : kMatchedOrders) {
        matching[order] = MatchingInfo(
            LhaID{id.parts()[0], id.parts()[1], order_index(order), contribution_index(type)});
    }
}

bool WilsonCoefficient::operator==(const WilsonCoefficient& other) const {
    // Matching functions, their sources and the storage block do not take part in the comparison.
    return name == other.name && contribution_type == other.contribution_type && owned == other.owned;
}

std::string WilsonCoefficient::get_base_name() const {
    if (ends_with(name, "_THDM") || ends_with(name, "_SUSY")) {
        // Both suffixes are five characters long, so "CQ1_THDM" becomes "CQ1".
        return name.substr(0, name.size() - 5);
    }
    return name;
}

std::pair<int, int> WilsonCoefficient::flha_codes() const {
    // Either condition failing means the kept codes may belong to another name or an older
    // registry, so they are looked up again.
    if (resolved_codes && resolved_codes->name == name &&
        resolved_codes->generation == WCoefMapper::registry().generation()) {
        return resolved_codes->codes;
    }
    return wilson_coefficient_detail::flha_key_of(get_base_name());
}

LhaID WilsonCoefficient::id(QCDOrder order, ContributionType contribution) const {
    const auto key = flha_codes();
    // LO has the enumerator value 1 and must give key index 0. Unlike the name-derived keys,
    // nothing is collapsed here: the order and contribution go in as they are.
    return LhaID{key.first, key.second, static_cast<std::int64_t>(order) - 1,
                 static_cast<std::int64_t>(contribution)};
}

LhaID WilsonCoefficient::get_lhaid_from_name(QCDOrder order) const {
    using namespace wilson_coefficient_detail;
    // Resolves the codes afresh on each call, without using the kept ones.
    const auto key = flha_key_of(get_base_name());
    return LhaID{key.first, key.second, order_index(order), contribution_index(contribution_type)};
}

WilsonCoefficient::Compute WilsonCoefficient::get_func(QCDOrder order) { return matching[order].compute; }

LhaID WilsonCoefficient::get_lhaid(QCDOrder order) { return matching[order].lhaid; }

std::unordered_set<ParamId> WilsonCoefficient::get_sources(QCDOrder order) { return matching[order].sources; }

void WilsonCoefficient::add_matching_patch(QCDOrder order, std::unordered_set<ParamId> sources, Compute fn) {
    // Checked before the entry is touched, so a rejected patch leaves the matching unchanged.
    if (!fn) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Cannot add an empty Wilson matching patch to", name);
    }
    MatchingInfo& info = matching[order];
    // The current function is copied out first because the new one wraps it. Patches therefore
    // nest: a base of 0.5 with patches of 0.1 and then 0.2 evaluates to 0.8.
    Compute base = info.compute;
    // The patch's parameters join those of the base, since the combined function reads both.
    info.sources.insert(sources.begin(), sources.end());
    info.compute = [base = std::move(base), fn = std::move(fn)](const ParamSrc& src) {
        // An order without a function of its own starts from zero, so the patch alone gives the
        // value.
        const scalar_t before = base ? base(src) : scalar_t(0.0, 0.0);
        return before + fn(src);
    };
}

scalar_t WilsonCoefficient::get_matching_value(const std::string& order, ContributionType contribution,
                                               const std::shared_ptr<WilsonParameterProxy>& proxy) const {
    return matching_value(qcd_order_named(order), contribution, *proxy);
}

scalar_t WilsonCoefficient::matching_value(QCDOrder order, ContributionType contribution,
                                           const WilsonParameterProxy& proxy) const {
    const LhaID key = id(order, contribution);
    // The prepared name is usable only while it still equals the current storage block; after a
    // change of block the lookup goes by the plain name. Either way a missing value reads as zero.
    if (prepared_storage.name == storage_block) {
        return proxy.value_or_zero(prepared_storage, key);
    }
    return proxy.find(storage_block, key).value_or(scalar_t(0.0, 0.0));
}

bool WilsonCoefficient::codes_hold() const {
    return resolved_codes && resolved_codes->name == name &&
           resolved_codes->generation == WCoefMapper::registry().generation();
}

std::span<const LhaID> WilsonCoefficient::keys_up_to(int count, ContributionType contribution) const {
    const auto c = static_cast<std::int64_t>(contribution);
    // An empty span tells the caller to build its own keys. It is returned for counts outside 1 to
    // 3, contributions outside 0 to 2, and codes that no longer hold.
    if (count < 1 || count > 3 || c < 0 || c > 2 || !codes_hold()) {
        return {};
    }
    constexpr std::array<std::size_t, 3> start{0, 1, 3};
    // A count of 2 starts at slot 1 and covers slots 1 and 2, the LO and NLO keys.
    return std::span<const LhaID>(matched_keys[static_cast<std::size_t>(c)].data() +
                                      start[static_cast<std::size_t>(count) - 1],
                                  static_cast<std::size_t>(count));
}

std::span<const LhaID> WilsonCoefficient::key_of(QCDOrder order, ContributionType contribution) const {
    const int count = static_cast<int>(order);
    // Borrows the range and validity checks of keys_up_to; the run itself is not used.
    if (keys_up_to(count, contribution).empty()) {
        return {};
    }
    // NLO and NNLO have slots of their own although their keys also occur inside the longer runs,
    // so no slot is the start of two different requests.
    constexpr std::array<std::size_t, 3> alone{0, 6, 7};
    return std::span<const LhaID>(
        &matched_keys[static_cast<std::size_t>(contribution)][alone[static_cast<std::size_t>(count) - 1]], 1);
}

// Keys made afresh (codes registered since construction) are read the
// same way: only the place the proxy may remember them by differs.
bool WilsonCoefficient::matching_value_at(QCDOrder order, ContributionType contribution,
                                          const WilsonParameterProxy& proxy, scalar_t& out) const {
    const PreparedBlockName* prepared = prepared_storage_block();
    // Without a prepared name the value is still delivered through the ordinary lookup, but the
    // result is false because no standing-block read took place.
    if (prepared == nullptr) {
        out = matching_value(order, contribution, proxy);
        return false;
    }
    // Wraps the single output so that it can go through the same call as several values.
    const std::span<scalar_t> value(&out, 1);
    if (const std::span<const LhaID> kept = key_of(order, contribution); !kept.empty()) {
        return proxy.values_or_zero_in_standing_block(*prepared, kept, value);
    }
    const LhaID key = id(order, contribution);
    return proxy.values_or_zero_in_standing_block(*prepared, std::span<const LhaID>(&key, 1), value);
}

bool WilsonCoefficient::matching_values_up_to(QCDOrder highest, ContributionType contribution,
                                              const WilsonParameterProxy& proxy, std::span<scalar_t> out) const {
    const int count = static_cast<int>(highest);
    const PreparedBlockName* prepared = prepared_storage_block();
    // The kept keys and the local array below cover three orders at most, so a higher count is
    // read one order at a time.
    if (prepared == nullptr || count > 3) {
        for (int k = 1; k <= count; ++k) {
            // Order k goes to element k - 1, so the caller's span must have room for at least
            // count values.
            out[static_cast<std::size_t>(k) - 1] = matching_value(static_cast<QCDOrder>(k), contribution, proxy);
        }
        return false;
    }
    // A longer span is accepted; elements beyond count are left untouched.
    const std::span<scalar_t> values = out.first(static_cast<std::size_t>(count));
    if (const std::span<const LhaID> kept = keys_up_to(count, contribution); !kept.empty()) {
        return proxy.values_or_zero_in_standing_block(*prepared, kept, values);
    }
    std::array<LhaID, 3> keys;
    // Fills only the first count keys, in the same ascending order as the kept runs, so that each
    // value lands at its order's position.
    for (int k = 1; k <= count; ++k) {
        keys[static_cast<std::size_t>(k) - 1] = id(static_cast<QCDOrder>(k), contribution);
    }
    return proxy.values_or_zero_in_standing_block(
        *prepared, std::span<const LhaID>(keys.data(), static_cast<std::size_t>(count)), values);
}
