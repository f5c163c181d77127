/*
 * Turns the decays' many forms of coefficient read into calls on one provider. A read by enum is
 * translated into names, then either asks directly for the summed hadronic-scale value or packs a
 * WilsonRequest; the getters only fix the scale and the summed flag. Reads of separate orders and
 * of whole groups loop over those getters, except the summed hadronic read of a group, which asks
 * for its members in one call. The basis last set travels with the value reads.
 */
#include "BusinessLogic/adapters/ObsWilsonProxy.h"

#include "BusinessLogic/adapters/ObsWilsonBuilder.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/domain/WilsonRequest.h"

#include <utility>

ObsWilsonProxy::ObsWilsonProxy(std::shared_ptr<IWilsonProvider<WilsonBuilder>> provider)
    : provider(std::move(provider)) {}

// Two ways lead to the provider: the summed hadronic-scale value takes the direct call, and the
// other three pairs of scale and flag go through a WilsonRequest.
WilsonValue ObsWilsonProxy::read(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                                 ContributionType contribution, ScaleType scale, bool summed) {
    if (scale == ScaleType::HADRONIC && summed) {
        return summed_run_value(group.name, coef.name, order, contribution);
    }
    // Read through a request: not a read a record can follow.
    CoefficientReadRecord::note_unfollowed();
    WilsonRequest request(std::move(group), std::move(coef), order, contribution, scale, summed);
    // Set in every read; the provider ignores it at the matching scale.
    request.basis = basis;
    const scalar_t value = provider->get(std::make_shared<WilsonRequest>(std::move(request)));
    return {value.real(), value.imag()};
}

// The summed value at the hadronic scale, the read of every load: asked by
// the names as they stand, without a request or copies of the names.
WilsonValue ObsWilsonProxy::summed_run_value(const std::string& group, const std::string& coef, QCDOrder order,
                                             ContributionType contribution) {
    // Noted before the provider is asked. A CoefficientReadRecord can follow this read, whereas
    // the request path marks its own as unfollowed.
    CoefficientReadRecord::note_read_begun();
    const scalar_t value =
        provider->get_full_run_value(group, coef, order, contribution, basis);
    return {value.real(), value.imag()};
}

WilsonValue ObsWilsonProxy::read(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution,
                                 ScaleType scale, bool summed) {
    // The same test as in the overload by id, made here first so that the common read needs no
    // SymbolId built from the two names.
    if (scale == ScaleType::HADRONIC && summed) {
        // The coefficient's name is looked up before the group's.
        const std::string& coef_name = wcoef_mapping().at(coef);
        return summed_run_value(group_mapping().at(group), coef_name, order, contribution);
    }
    // The coefficient's name is looked up before the group's.
    SymbolId<WCoefTag> coef_id(wcoef_mapping().at(coef));
    // A statement of its own: C++ leaves the order in which a call's arguments are evaluated open,
    // so two lookups inside one call could fail in either order for a pair of unknown enums.
    SymbolId<WGroupTag> group_id(group_mapping().at(group));
    return read(std::move(group_id), std::move(coef_id), order, contribution, scale, summed);
}

// In the getter names M reads at the matching scale, R at the hadronic one, and an F before them
// asks for the summed value: getFR is HADRONIC with summed true, getM is MATCHING with summed
// false.
WilsonValue ObsWilsonProxy::getM(WGroup g, WCoef c, QCDOrder o, ContributionType t) {
    return read(g, c, o, t, ScaleType::MATCHING, false);
}
WilsonValue ObsWilsonProxy::getFM(WGroup g, WCoef c, QCDOrder o, ContributionType t) {
    return read(g, c, o, t, ScaleType::MATCHING, true);
}
WilsonValue ObsWilsonProxy::getR(WGroup g, WCoef c, QCDOrder o, ContributionType t) {
    return read(g, c, o, t, ScaleType::HADRONIC, false);
}
WilsonValue ObsWilsonProxy::getFR(WGroup g, WCoef c, QCDOrder o, ContributionType t) {
    return read(g, c, o, t, ScaleType::HADRONIC, true);
}
WilsonValue ObsWilsonProxy::getM(SymbolId<WGroupTag> g, SymbolId<WCoefTag> c, QCDOrder o, ContributionType t) {
    return read(std::move(g), std::move(c), o, t, ScaleType::MATCHING, false);
}
WilsonValue ObsWilsonProxy::getFM(SymbolId<WGroupTag> g, SymbolId<WCoefTag> c, QCDOrder o, ContributionType t) {
    return read(std::move(g), std::move(c), o, t, ScaleType::MATCHING, true);
}
WilsonValue ObsWilsonProxy::getR(SymbolId<WGroupTag> g, SymbolId<WCoefTag> c, QCDOrder o, ContributionType t) {
    return read(std::move(g), std::move(c), o, t, ScaleType::HADRONIC, false);
}
WilsonValue ObsWilsonProxy::getFR(SymbolId<WGroupTag> g, SymbolId<WCoefTag> c, QCDOrder o, ContributionType t) {
    return read(std::move(g), std::move(c), o, t, ScaleType::HADRONIC, true);
}

namespace obs_wilson_proxy {

// LO, NLO and NNLO, whatever order the group was built to.
template <class Read>
std::map<QCDOrder, WilsonValue> each_order(Read read) {
    // The map has exactly three entries when every read succeeds; a read that throws ends the
    // whole call, and no partial map is returned.
    std::map<QCDOrder, WilsonValue> values;
    for (QCDOrder o : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) values[o] = read(o);
    return values;
}

template <class Read>
std::map<WCoef, WilsonValue> each_coefficient(WGroup group, Read read) {
    std::map<WCoef, WilsonValue> values;
    // One read per member, so a group without members gives an empty map.
    for (WCoef c : WCoefMapper::get_group(group)) values[c] = read(c);
    return values;
}

}  // namespace obs_wilson_proxy


std::map<QCDOrder, WilsonValue> ObsWilsonProxy::getSM(WGroup g, WCoef c, ContributionType t) {
    return obs_wilson_proxy::each_order([&](QCDOrder o) { return getM(g, c, o, t); });
}
std::map<QCDOrder, WilsonValue> ObsWilsonProxy::getSR(WGroup g, WCoef c, ContributionType t) {
    return obs_wilson_proxy::each_order([&](QCDOrder o) { return getR(g, c, o, t); });
}
// The ids are copied into each of the three reads. Moving them would leave the second order with
// an emptied id.
std::map<QCDOrder, WilsonValue> ObsWilsonProxy::getSM(SymbolId<WGroupTag> g, SymbolId<WCoefTag> c,
                                                      ContributionType t) {
    return obs_wilson_proxy::each_order([&](QCDOrder o) { return getM(g, c, o, t); });
}
std::map<QCDOrder, WilsonValue> ObsWilsonProxy::getSR(SymbolId<WGroupTag> g, SymbolId<WCoefTag> c,
                                                      ContributionType t) {
    return obs_wilson_proxy::each_order([&](QCDOrder o) { return getR(g, c, o, t); });
}

std::map<WCoef, WilsonValue> ObsWilsonProxy::getAM(WGroup g, QCDOrder o, ContributionType t) {
    return obs_wilson_proxy::each_coefficient(g, [&](WCoef c) { return getM(g, c, o, t); });
}
std::map<WCoef, WilsonValue> ObsWilsonProxy::getAR(WGroup g, QCDOrder o, ContributionType t) {
    return obs_wilson_proxy::each_coefficient(g, [&](WCoef c) { return getR(g, c, o, t); });
}
std::map<WCoef, WilsonValue> ObsWilsonProxy::getAFM(WGroup g, QCDOrder o, ContributionType t) {
    return obs_wilson_proxy::each_coefficient(g, [&](WCoef c) { return getFM(g, c, o, t); });
}
std::map<WCoef, WilsonValue> ObsWilsonProxy::getAFR(WGroup g, QCDOrder o, ContributionType t) {
    // One request for the whole group: the b -> s decays read three groups
    // at every load, and a request per member cost a third of a load.
    const std::vector<WCoef> members = WCoefMapper::get_group(g);
    if (members.empty()) {
        // Leaves before the group's name is looked up and before the provider is asked.
        return {};
    }
    std::vector<SymbolId<WCoefTag>> names;
    names.reserve(members.size());
    for (WCoef c : members) {
        names.emplace_back(wcoef_mapping().at(c));
    }
    const SymbolId<WGroupTag> group_id(group_mapping().at(g));
    const std::vector<scalar_t> values = provider->get_full_run(group_id, names, o, t, basis);
    std::map<WCoef, WilsonValue> by_member;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Values are matched by position: names[i] was made from members[i], so values[i] has to
        // be the answer for that same member. Reordering or filtering either list alone would file
        // values under the wrong coefficient.
        by_member[members[i]] = WilsonValue(values[i].real(), values[i].imag());
    }
    return by_member;
}

std::shared_ptr<IObsWilsonBuilder> ObsWilsonProxy::get_builder() {
    // Builds nothing: the new port wraps the builder the provider already belongs to.
    return std::make_shared<ObsWilsonBuilder>(provider->get_builder());
}

std::unordered_set<WilsonBasis> ObsWilsonProxy::get_bases(SymbolId<WGroupTag> group) {
    return provider->get_bases(std::move(group));
}

std::set<QCDOrder> ObsWilsonProxy::get_run_orders(SymbolId<WGroupTag> group, WilsonBasis basis) {
    // Answers for the basis given, not for the one this reader holds.
    return provider->get_run_orders(std::move(group), basis);
}

// Changes later reads only; values already handed out stay in the basis they were read in.
void ObsWilsonProxy::set_basis(WilsonBasis new_basis) { basis = new_basis; }

bool ObsWilsonProxy::reads_stand(const CoefficientReadRecord& record) { return provider->reads_stand(record); }
