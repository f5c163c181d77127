/*
 * Hands the building and patching of Wilson coefficients to a builder, and their reading to the
 * provider that builder gives out. A build fills both pointers and sets the built flag that the
 * reads test; patches given earlier wait in a queue which the build replays. Reads by enumerator
 * translate to identifiers and join the identifier reads, which go through one private read,
 * except the summed run read, which asks the provider by name. Both paths finish with the same
 * check of the order built. The reads by order and by group member are loops over the single
 * reads. Scale changes bypass the builder and go to the database.
 */
#include "PhysicalModel/adapters/WilsonInterface.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/OrderMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/adapters/TolvarinMaster.h"
#include "PhysicalModel/adapters/ScaleSetter.h"
#include "PhysicalModel/adapters/WilsonProvider.h"
#include "PhysicalModel/domain/WilsonRequest.h"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace wilson_interface_detail {

// Goes through at(), so an enumerator absent from the mapping fails here instead of yielding an
// empty identifier.
SymbolId<WGroupTag> group_id(WGroup group) { return SymbolId<WGroupTag>(group_mapping().at(group)); }
SymbolId<WCoefTag> coefficient_id(WCoef coefficient) { return SymbolId<WCoefTag>(wcoef_mapping().at(coefficient)); }

// The orders visited by the two order-by-order reads, lowest first.
constexpr QCDOrder kOrders[] = {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

}  // namespace wilson_interface_detail

// The new builder is completed in a local before any member changes, so a constructor that throws
// leaves the builder, the provider and the flag in place.
void WilsonInterface::build(WilsonBuildConfig config) {
    std::shared_ptr<WilsonBuilder> fresh;
    try {
        fresh = std::make_shared<WilsonBuilder>(std::move(config), marty_proxy_factory);
    } catch (...) {
        // The failed attempt may have taken blocks of the current build with
        // it: they are composed again.
        if (builder) {
            // Skipped on a first build, when there is nothing to compose again.
            builder->reinstate();
        }
        throw;
    }
    // The previous builder is let go only here, once its successor exists; a caller still holding
    // it from get_builder keeps it alive.
    builder = std::move(fresh);
    provider = builder->get_wilson_provider();
    built = true;
    // Replayed in the order they were given.
    for (const WilsonMatchingPatch& patch : pending_patches) {
        builder->add_matching_patch(patch);
    }
    // Emptied after the replay, so a later build does not receive the same patches again.
    pending_patches.clear();
}

// Unlike addCustomWilsonGroup, this never builds implicitly: without an earlier build it fails.
void WilsonInterface::addWilsonGroup(WilsonBuildConfig config) {
    if (!builder) {
        TOLVARIN_FAIL(std::logic_error, "AccessError", "Please build the interface first before adding groups");
    }
    builder->add(std::move(config));
}

WilsonInterface& WilsonInterface::addCustomWilsonGroup(const CustomWilsonGroupConfig& config) {
    // Checked before the implicit build, so that a refused group builds
    // nothing either.
    WilsonBuilder::check_custom_group(config);
    // Only the first custom group on an unbuilt facade triggers this build; later ones join the
    // builder already there. Patches waiting in the queue are replayed by it, before the custom
    // group is registered.
    if (!built) {
        // Takes over just the scales and the order; the other fields keep their defaults, and the
        // group itself is registered further down.
        WilsonBuildConfig empty;
        empty.matching_scale = config.matching_scale;
        empty.hadronic_scale = config.hadronic_scale;
        empty.order = config.order;
        build(empty);
    }
    if (!builder) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "WilsonInterface has no builder available for custom Wilson group registration.");
    }
    builder->add_custom_group(config);
    // Fetched again so that the reads that follow use what the builder provides after the
    // registration.
    provider = builder->get_wilson_provider();
    built = true;
    return *this;
}

WilsonInterface& WilsonInterface::addMatchingPatch(const WilsonMatchingPatch& patch) {
    // Once built, a patch goes straight to the builder and the provider is fetched again; before
    // that it is copied into the queue.
    if (built && builder) {
        builder->add_matching_patch(patch);
        provider = builder->get_wilson_provider();
    } else {
        pending_patches.push_back(patch);
    }
    return *this;
}

// Patches are handed on one by one in the vector's order. If one fails, those before it stay
// applied and those after it are not tried.
WilsonInterface& WilsonInterface::addMatchingPatches(const std::vector<WilsonMatchingPatch>& patches) {
    for (const WilsonMatchingPatch& patch : patches) {
        addMatchingPatch(patch);
    }
    return *this;
}

// The new scale must suit the other one as the database holds it.
void WilsonInterface::set_matching_scale(double value) {
    // With no hadronic scale stored, the nearest double below the new value stands in, so the
    // ordering test passes and only the value itself is judged. With 5 stored, a new value of 160
    // is checked as the pair (160, 5).
    const std::optional<double> hadronic = ScaleSetter::current(ScaleType::HADRONIC);
    WilsonBuilder::check_scales(value, hadronic.value_or(std::nextafter(value, 0.0)));
    ScaleSetter(ScaleType::MATCHING).set(value);
}

// Mirror of the matching setter: a missing matching scale is replaced by the next double above the
// value. As each setter checks against the stored partner, the order of two moves matters: from
// (160, 5) to (4, 2), the hadronic scale must move first, because a matching scale of 4 is refused
// while 5 is stored.
void WilsonInterface::set_hadronic_scale(double value) {
    const std::optional<double> matching = ScaleSetter::current(ScaleType::MATCHING);
    WilsonBuilder::check_scales(matching.value_or(std::nextafter(value, INFINITY)), value);
    ScaleSetter(ScaleType::HADRONIC).set(value);
}

// Only returns the order to use. The reads do not apply it themselves, so a caller wanting the
// reduction passes the result on.
QCDOrder WilsonInterface::ensure_mty_compat(QCDOrder order) {
    const Model model = TolvarinMaster().get_model();
    if (order != QCDOrder::LO && model == Model::MARTY) {
        TOLVARIN_LOG(WARN, "", "Using MARTY defaults all calculations to LO in QCD.");
        return QCDOrder::LO;
    }
    return order;
}

scalar_t WilsonInterface::read(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient, QCDOrder order,
                               ContributionType contribution, ScaleType scale, bool summed,
                               std::optional<WilsonBasis> basis) {
    // The provider is null until a build has set it, so this test must precede the call through
    // it.
    if (!built) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Interface has not been built");
    }
    WilsonRequest request(std::move(group), std::move(coefficient), order, contribution, scale, summed);
    request.basis = basis;
    // The provider answers within the call and keeps nothing of the request:
    // it is handed over without an owner, so a read allocates nothing for it.
    const scalar_t value = provider->get(std::shared_ptr<AbstractConfig>(std::shared_ptr<AbstractConfig>(), &request));
    // Takes the names from the request because the parameters were moved into it. If the check
    // fails, the value already read is dropped.
    require_built_order(request.group, request.coefficient, order);
    return value;
}

// Checked after the provider's read, whose own refusals (a basis or an
// order the group's running lacks) say more and come first. A term above
// the order built was never matched: it reads as zero, and a summed read
// stops at the order built, both without a word.
void WilsonInterface::require_built_order(const SymbolId<WGroupTag>& group, const SymbolId<WCoefTag>& coefficient,
                                          QCDOrder order) const {
    // LO is the lowest order, so no group can be built below it.
    if (order == QCDOrder::LO || !builder) {
        return;
    }
    const std::optional<QCDOrder> built_at = builder->built_order(group.name);
    // Compares the enumerators as integers, which relies on them rising with the order. A group
    // built at NLO passes for NLO and fails for NNLO; a group for which the builder reports no
    // order is not checked.
    if (!built_at || static_cast<int>(order) <= static_cast<int>(*built_at)) {
        return;
    }
    const std::string& asked = order_mapping().at(order);
    const std::string& held = order_mapping().at(*built_at);
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", "The coefficient", coefficient.name, "of group", group.name,
                  "is read at", asked + ", but the group is built at", held + ": its terms above", held,
                  "are not computed. Build it at", asked, "(WilsonBuildConfig.order) to read them.");
}

// The term of this one order, not summed; matching reads carry no basis.
scalar_t WilsonInterface::getMatchingCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient,
                                                 QCDOrder order, ContributionType contribution) {
    return read(std::move(group), std::move(coefficient), order, contribution, ScaleType::MATCHING, false,
                std::nullopt);
}

scalar_t WilsonInterface::getFullMatchingCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient,
                                                     QCDOrder order, ContributionType contribution) {
    return read(std::move(group), std::move(coefficient), order, contribution, ScaleType::MATCHING, true,
                std::nullopt);
}

scalar_t WilsonInterface::getRunCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient,
                                            QCDOrder order, ContributionType contribution, WilsonBasis basis) {
    return read(std::move(group), std::move(coefficient), order, contribution, ScaleType::HADRONIC, false, basis);
}

scalar_t WilsonInterface::getFullRunCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient,
                                                QCDOrder order, ContributionType contribution, WilsonBasis basis) {
    // This path does not go through read(), so it repeats the built test and the order check
    // itself.
    if (!built) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Interface has not been built");
    }
    // The read a script repeats most: by the names, without a request.
    const scalar_t value = provider->get_full_run_value(group.name, coefficient.name, order, contribution, basis);
    require_built_order(group, coefficient, order);
    return value;
}

// The enumerator forms look the coefficient up first, then the group.
scalar_t WilsonInterface::getMatchingCoefficient(WGroup group, WCoef coefficient, QCDOrder order,
                                                 ContributionType contribution) {
    using namespace wilson_interface_detail;
    // Held in a local because the evaluation order of call arguments is unspecified; this fixes
    // which lookup fails first when neither enumerator is mapped.
    SymbolId<WCoefTag> coef = coefficient_id(coefficient);
    return getMatchingCoefficient(group_id(group), std::move(coef), order, contribution);
}

scalar_t WilsonInterface::getFullMatchingCoefficient(WGroup group, WCoef coefficient, QCDOrder order,
                                                     ContributionType contribution) {
    using namespace wilson_interface_detail;
    SymbolId<WCoefTag> coef = coefficient_id(coefficient);
    return getFullMatchingCoefficient(group_id(group), std::move(coef), order, contribution);
}

scalar_t WilsonInterface::getRunCoefficient(WGroup group, WCoef coefficient, QCDOrder order,
                                            ContributionType contribution, WilsonBasis basis) {
    using namespace wilson_interface_detail;
    SymbolId<WCoefTag> coef = coefficient_id(coefficient);
    return getRunCoefficient(group_id(group), std::move(coef), order, contribution, basis);
}

scalar_t WilsonInterface::getFullRunCoefficient(WGroup group, WCoef coefficient, QCDOrder order,
                                                ContributionType contribution, WilsonBasis basis) {
    using namespace wilson_interface_detail;
    SymbolId<WCoefTag> coef = coefficient_id(coefficient);
    return getFullRunCoefficient(group_id(group), std::move(coef), order, contribution, basis);
}

// All three orders are read, so the group must be built at NNLO when the builder reports its
// order. For one built at NLO, the NNLO read throws and the LO and NLO values are lost with the
// map.
WilsonInterface::PerOrder WilsonInterface::getSepOrderMatchingCoefficient(SymbolId<WGroupTag> group,
                                                                          SymbolId<WCoefTag> coefficient,
                                                                          ContributionType contribution) {
    PerOrder values;
    for (QCDOrder order : wilson_interface_detail::kOrders) {
        values[order] = getMatchingCoefficient(group, coefficient, order, contribution);
    }
    return values;
}

WilsonInterface::PerOrder WilsonInterface::getSepOrderMatchingCoefficient(WGroup group, WCoef coefficient,
                                                                          ContributionType contribution) {
    using namespace wilson_interface_detail;
    SymbolId<WCoefTag> coef = coefficient_id(coefficient);
    return getSepOrderMatchingCoefficient(group_id(group), std::move(coef), contribution);
}

WilsonInterface::PerOrder WilsonInterface::getSepOrderRunCoefficient(SymbolId<WGroupTag> group,
                                                                     SymbolId<WCoefTag> coefficient,
                                                                     ContributionType contribution,
                                                                     WilsonBasis basis) {
    PerOrder values;
    for (QCDOrder order : wilson_interface_detail::kOrders) {
        // The identifiers are copied, not moved, since the next turn needs them again.
        values[order] = getRunCoefficient(group, coefficient, order, contribution, basis);
    }
    return values;
}

WilsonInterface::PerOrder WilsonInterface::getSepOrderRunCoefficient(WGroup group, WCoef coefficient,
                                                                     ContributionType contribution,
                                                                     WilsonBasis basis) {
    using namespace wilson_interface_detail;
    SymbolId<WCoefTag> coef = coefficient_id(coefficient);
    return getSepOrderRunCoefficient(group_id(group), std::move(coef), contribution, basis);
}

// Defined here and not in the header, which suffices because its callers are all in this file. One
// member whose read throws ends the whole call, with no partial map.
template <class Read>
WilsonInterface::PerCoefficient WilsonInterface::every_member(WGroup group, Read read) {
    PerCoefficient values;
    for (WCoef member : WCoefMapper::get_group(group)) {
        // The map sorts by enumerator, whatever order the group lists its members in.
        values[member] = read(member);
    }
    return values;
}

WilsonInterface::PerCoefficient WilsonInterface::getAllMatchingCoefficients(WGroup group, QCDOrder order,
                                                                            ContributionType contribution) {
    // Capturing by reference is sound because the lambda is called only before every_member
    // returns.
    return every_member(group, [&](WCoef member) { return getMatchingCoefficient(group, member, order, contribution); });
}

WilsonInterface::PerCoefficient WilsonInterface::getAllFullMatchingCoefficients(WGroup group, QCDOrder order,
                                                                                ContributionType contribution) {
    return every_member(group,
                        [&](WCoef member) { return getFullMatchingCoefficient(group, member, order, contribution); });
}

WilsonInterface::PerCoefficient WilsonInterface::getAllRunCoefficients(WGroup group, QCDOrder order,
                                                                       ContributionType contribution,
                                                                       WilsonBasis basis) {
    return every_member(group,
                        [&](WCoef member) { return getRunCoefficient(group, member, order, contribution, basis); });
}

// Each member repeats both name lookups and the order check, through the enumerator form of the
// summed run read.
WilsonInterface::PerCoefficient WilsonInterface::getAllFullRunCoefficients(WGroup group, QCDOrder order,
                                                                           ContributionType contribution,
                                                                           WilsonBasis basis) {
    return every_member(group,
                        [&](WCoef member) { return getFullRunCoefficient(group, member, order, contribution, basis); });
}
