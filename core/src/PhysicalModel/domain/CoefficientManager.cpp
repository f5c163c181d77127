/*
 * Keeps the coefficient groups of one Wilson build by name and answers reads of their matched and
 * run values. Builder registers the groups, sets both scales and then initializes each group's
 * matching before its running. A single read gives the term of one order, a full read adds the
 * orders weighted by powers of alpha_s / (4 pi). Run reads try the keys prepared at registration
 * first and fall back to the group's own lookup. Since an absent value reads as zero, suspicious
 * zeros lead to a look for the block, which turns a removed block into a failure. The destructor
 * removes the composed blocks, so the values last no longer than the manager.
 */
#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/ClosestNames.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "PhysicalModel/domain/QCDOrderName.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WilsonPorts.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

std::shared_ptr<CoefficientManager> CoefficientManager::Builder(Groups groups, double matching_scale,
                                                                double hadronic_scale, std::string order,
                                                                WilsonPortsConfig ports_config, Helpers helpers,
                                                                const std::map<std::string, std::string>& group_orders) {
    // Each helper is initialized for each group before anything is registered or matched. The
    // pointers are used unchecked, so with groups given none may be null.
    for (const auto& [model, helper] : helpers) {
        for (const auto& [name, group] : groups) {
            helper->init(2, GroupMapper::id_of(name));
        }
    }
    auto manager = std::make_shared<CoefficientManager>(std::move(ports_config));
    // Without groups the manager is returned at once, with neither scale set.
    if (groups.empty()) {
        return manager;
    }
    for (const auto& [name, group] : groups) {
        TOLVARIN_LOG(DEBUG, "", "(CoefficientManager) Registering coefficient group", name);
        manager->registerCoefficientGroup(name, group);
    }
    TOLVARIN_LOG(DEBUG, "", "(CoefficientManager) Setting matching scale");
    // Both scales are set before the first group is matched, so all groups of the build start from
    // the same pair.
    manager->set_matching_scale(matching_scale);
    TOLVARIN_LOG(DEBUG, "", "(CoefficientManager) Setting hadronic scale");
    manager->set_hadronic_scale(hadronic_scale);
    // The names given, not the map: twins registered while matching are
    // matched by their groups, not here.
    for (const auto& [name, group] : groups) {
        // A group listed in `group_orders` is matched at its own order, the others at `order`.
        // With order "NNLO" and an entry of "LO" for BPrime, BPrime is initialized at LO and every
        // other group at NNLO. The entry also selects the "at most" form of the running below, in
        // place of the one for all bases.
        auto own = group_orders.find(name);
        const std::string& group_order = own == group_orders.end() ? order : own->second;
        TOLVARIN_LOG(DEBUG, "", "(CoefficientManager) Initializing group matching", name, "at", group_order);
        manager->init_group_matching(name, group_order);
        TOLVARIN_LOG(DEBUG, "", "(CoefficientManager) Initializing group hadronic", name, "at", group_order);
        if (own == group_orders.end()) {
            manager->init_group_hadronic_all_bases(name, group_order);
        } else {
            manager->init_group_hadronic_bases_at_most(name, group_order);
        }
    }
    TOLVARIN_LOG(DEBUG, "", "(CoefficientManager) Manager successfully initialized");
    return manager;
}

CoefficientManager::CoefficientManager(WilsonPortsConfig ports_config) : ports_config(std::move(ports_config)) {}

CoefficientManager::~CoefficientManager() {
    TOLVARIN_LOG(TRACE, "", "Call to CoefficientManager destructor");
    // Without a composer there is nothing to ask for a removal, and the pointer must not be used.
    const std::shared_ptr<IBlockComposer>& composer = ports_config.composer;
    if (!composer) {
        return;
    }
    // A destructor may run while an exception unwinds (a failed build):
    // nothing may leave it. After a failed removal each remaining block is
    // removed on its own, so one bad block does not keep the others.
    try {
        composer->remove_all_composed_blocks();
        return;
    } catch (const std::exception& e) {
        Logger::getInstance()->log(Logger::ERROR, __FILE__, __LINE__, __func__, "CoefficientManager",
                                   "Removing the blocks of a Wilson build failed:", std::string(e.what()));
    } catch (...) {
        Logger::getInstance()->log(Logger::ERROR, __FILE__, __LINE__, __func__, "CoefficientManager",
                                   "Removing the blocks of a Wilson build failed.");
    }
    // The names are copied first, so the loop does not depend on what remove_block does to the
    // composer's own collection. Sorting makes the order of removals and log lines depend on the
    // names alone.
    std::vector<std::string> remaining(composer->composed_blocks.begin(), composer->composed_blocks.end());
    std::sort(remaining.begin(), remaining.end());
    for (const std::string& name : remaining) {
        try {
            composer->remove_block(name);
        } catch (const std::exception& e) {
            Logger::getInstance()->log(Logger::ERROR, __FILE__, __LINE__, __func__, "CoefficientManager",
                                       "Cannot remove Wilson block", name + ":", std::string(e.what()));
        } catch (...) {
            Logger::getInstance()->log(Logger::ERROR, __FILE__, __LINE__, __func__, "CoefficientManager",
                                       "Cannot remove Wilson block", name);
        }
    }
}

// Stores the group under the name, replacing an earlier one, and keeps the patch keys and the
// prepared read keys in step with it. Registering the same object again keeps its patch keys but
// prepares its read keys anew. A null group is stored too, without read keys.
void CoefficientManager::registerCoefficientGroup(const std::string& name, std::shared_ptr<CoefficientGroup> group) {
    auto it = groups.find(name);
    if (it != groups.end() && it->second != group) {
        // The patches were applied to the object that is replaced; the new
        // one has coefficients of its own that have not seen them.
        const std::string prefix = name + "|";
        // The keys are sorted and start with the group's name and a bar, so those of one group lie
        // side by side. For "B" the walk starts at the first key not below "B|" and stops at the
        // first without that prefix; the keys of "BPrime" are not touched. erase returns the next
        // key, which keeps the iterator valid.
        for (auto key = applied_patch_keys.lower_bound(prefix);
             key != applied_patch_keys.end() && key->compare(0, prefix.size(), prefix) == 0;) {
            key = applied_patch_keys.erase(key);
        }
    }
    // This must come before the move into `groups` below, which leaves `group` null.
    if (group) {
        run_read_keys.insert_or_assign(name, WilsonRunReadKeys(*group));
    } else {
        run_read_keys.erase(name);
    }
    groups[name] = std::move(group);
}

// Drops the group together with its read keys and patch keys; an unknown name changes nothing
// unless patch keys are left under it. The patch keys must go here, because
// registerCoefficientGroup clears them only when it replaces a registered group: left behind, they
// would pass to the next group of this name.
void CoefficientManager::forget_coefficient_group(const std::string& name) {
    groups.erase(name);
    run_read_keys.erase(name);
    const std::string prefix = name + "|";
    for (auto key = applied_patch_keys.lower_bound(prefix);
         key != applied_patch_keys.end() && key->compare(0, prefix.size(), prefix) == 0;) {
        key = applied_patch_keys.erase(key);
    }
}

// Fails for an unknown name, but returns null when the name was registered with a null group, so
// callers must check the result. group_at, used by the reads, fails in both cases.
std::shared_ptr<CoefficientGroup> CoefficientManager::getCoefficientGroup(const std::string& name) const {
    auto it = groups.find(name);
    if (it == groups.end()) {
        throw_no_group_error(name);
    }
    return it->second;
}

void CoefficientManager::throw_no_group_error(const std::string& name) const {
    std::string message = "Coefficient group " + name + " not found in manager. Existing groups are:\n";
    for (const auto& [registered, group] : groups) {
        message += "\t- " + registered + "\n";
    }
    TOLVARIN_FAIL(std::out_of_range, "KeyError", message);
}

namespace coefficient_manager_queries {

// The group registered under `name`; std::out_of_range "map::at" when none is,
// followed by the group and the groups held (no log line: a script may probe
// for a group), and a message naming the group when the name holds no group.
CoefficientGroup& group_at(const CoefficientManager::Groups& groups, const std::string& name) {
    const auto found = groups.find(name);
    if (found == groups.end()) {
        std::vector<std::string> held;
        for (const auto& [registered, group] : groups) held.push_back(registered);
        std::string text = "map::at: no Wilson coefficient group " + name + " is built on this interface";
        const std::vector<std::string> near = closest_names::nearest(name, held);
        // The message ends in one of three ways: no group is held, the near names alone, or, when
        // none is near, every name held.
        if (held.empty()) {
            text += ", which holds no group";
        } else if (!near.empty()) {
            text += near.size() == 1 ? "; the closest group built is" : "; the closest groups built are";
            for (std::size_t i = 0; i < near.size(); ++i) text += (i == 0 ? " " : ", ") + near[i];
        } else {
            text += "; the groups built are";
            for (std::size_t i = 0; i < held.size(); ++i) text += (i == 0 ? " " : ", ") + held[i];
        }
        throw std::out_of_range(text + ". Build the group (WilsonBuildConfig.groups) or add it with add_custom_group "
                                       "before reading it.");
    }
    const std::shared_ptr<CoefficientGroup>& group = found->second;
    // registerCoefficientGroup accepts a null group, so a name that is found can still hold none.
    // Failing here lets the function return a reference that its callers need not check.
    if (!group) {
        throw std::out_of_range("Coefficient group " + name + " is registered without a group");
    }
    return *group;
}

}  // namespace coefficient_manager_queries

std::unordered_set<WilsonBasis> CoefficientManager::getGroupBases(const SymbolId<WGroupTag>& group) {
    std::unordered_set<WilsonBasis> bases;
    // A basis counts as soon as it has an entry, even if no order in it has a running function.
    // getGroupRunOrders can therefore be empty for a basis listed here.
    for (const auto& [basis, orders] : coefficient_manager_queries::group_at(groups, group.name).running_sources) {
        bases.insert(basis);
    }
    return bases;
}

namespace coefficient_manager_queries {

// The orders with a running function in `basis`: an entry without one (a
// query of the sources of an order leaves an empty one behind) runs nothing.
std::set<QCDOrder> run_orders(const CoefficientGroup& g, WilsonBasis basis) {
    // The set is sorted by order, so the message of require_order lists the lower orders first.
    std::set<QCDOrder> orders;
    if (const auto in_basis = g.running_sources.find(basis); in_basis != g.running_sources.end()) {
        for (const auto& [order, source] : in_basis->second) {
            if (source.running) {
                orders.insert(order);
            }
        }
    }
    return orders;
}

}  // namespace coefficient_manager_queries

std::set<QCDOrder> CoefficientManager::getGroupRunOrders(const SymbolId<WGroupTag>& group, WilsonBasis basis) {
    using namespace coefficient_manager_queries;
    // A basis the group has no entry for gives an empty set; an unknown group throws.
    return run_orders(group_at(groups, group.name), basis);
}

void CoefficientManager::require_block(const std::string& block, const std::string& group) const {
    // Asks the database for the block itself, not for a value in it, since a value of zero cannot
    // tell a real zero from a removed block.
    if (!ports_config.wilson_params->has_block(block)) {
        TOLVARIN_FAIL(std::runtime_error, "RuntimeError", "The Wilson block", block, "of group", group,
                      "is gone from the database: build the Wilson coefficients again.");
    }
}

// A missing block is asked again by its text, which fails as above.
void CoefficientManager::require_block(const PreparedBlockName& block, const std::string& group) const {
    if (!ports_config.wilson_params->has_prepared_block(block)) {
        require_block(block.name, group);
    }
}

// Zero is a common matched value (a coefficient without a contribution at an
// order): its member's block is checked by the name prepared with it.
void CoefficientManager::require_matching_block(const std::string& group, const CoefficientGroup& g,
                                                const std::string& coefficient) const {
    // A member names its own storage block, which need not be the group's. The group's block is
    // asked for only when there is no member to ask; the member's name as text serves when none
    // was prepared.
    const auto member = g.find(coefficient);
    if (member == g.end() || !member->second) {
        require_block(g.matching_storage_block, group);
    } else if (const PreparedBlockName* prepared = member->second->prepared_storage_block()) {
        require_block(*prepared, group);
    } else {
        require_block(member->second->get_storage_block(), group);
    }
}

// A group runs to the hadronic scale only in the bases it has running for:
// a read in another basis has no value to give, and a zero would pass for one.
void CoefficientManager::require_basis(const std::string& group, const CoefficientGroup& g, WilsonBasis basis) {
    // Only the entry of the basis is looked for here; whether it has a running function for the
    // order is left to require_order.
    if (g.running_sources.count(basis) != 0) {
        return;
    }
    std::string held;
    for (const auto& [own, orders] : g.running_sources) {
        held += (held.empty() ? "" : ", ") + wilsonbasis_mapping().at(own);
    }
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Group", group, "is not run to the hadronic scale in the",
                  wilsonbasis_mapping().at(basis), "basis: it runs in",
                  held.empty() ? std::string("no basis") : held + ".");
}

// Nor does it run there at every order: a read of an order without running
// (group B has none at NNLO in the traditional basis, BPrime none beyond LO)
// would answer zero for that order's term.
void CoefficientManager::require_order(const std::string& group, const CoefficientGroup& g, WilsonBasis basis,
                                       QCDOrder order, bool summed) {
    const auto in_basis = g.running_sources.find(basis);
    // A missing basis is the failure of require_basis, which the reads call first, so returning
    // here lets no such read through.
    if (in_basis == g.running_sources.end()) {
        return;
    }
    // Asked at every read: nothing is made unless the read fails.
    const auto runs_at = [&](QCDOrder at) {
        const auto source = in_basis->second.find(at);
        return source != in_basis->second.end() && static_cast<bool>(source->second.running);
    };
    bool missing = false;
    // A summed read needs a running function at each order up to the one asked, a single read only
    // at that order. In a basis that runs at LO and NLO, a summed read at NNLO fails, while a
    // single read at NLO tests NLO alone and passes. The comparison relies on LO, NLO and NNLO
    // being in ascending order in the enum.
    for (const QCDOrder at : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        if (at <= order && (summed || at == order) && !runs_at(at)) {
            missing = true;
        }
    }
    if (!missing) {
        return;
    }
    std::string held;
    for (const QCDOrder own : coefficient_manager_queries::run_orders(g, basis)) {
        held += (held.empty() ? "" : ", ") + order_mapping().at(own);
    }
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Group", group, "is not run to the hadronic scale at",
                  order_mapping().at(order), "in the", wilsonbasis_mapping().at(basis), "basis: it runs there at",
                  held.empty() ? std::string("no order.") : held + ".");
}

void CoefficientManager::require_run_block(const std::string& group, const CoefficientGroup& g,
                                           WilsonBasis basis) const {
    // The block's name is made from the group's registered name, the hadronic scale and the basis.
    // Making that text costs more than the read itself, so callers come here only after a zero.
    if (g.running_sources.count(basis) != 0) {
        require_block(GroupMapper::str_impl(GroupMapper::id_of(group).name, ScaleType::HADRONIC, basis), group);
    }
}

// A value read as zero may come from a block that is gone: only then is the
// block looked for, so that the reads of values stay one lookup each.
// A read that saw its block stand needs no second look.
scalar_t CoefficientManager::getMatchingCoefficient(const std::string& group, const std::string& coefficient,
                                                    const std::string& order, ContributionType contribution) {
    const CoefficientGroup& g = coefficient_manager_queries::group_at(groups, group);
    const auto member = g.find(coefficient);
    if (member == g.end() || !member->second) {
        // The member lookup fails as it did.
        const scalar_t value = g.get_matching_coefficient(coefficient, order, contribution);
        if (value == scalar_t(0.0, 0.0)) {
            require_matching_block(group, g, coefficient);
        }
        return value;
    }
    scalar_t value;
    // The value is read through the proxy in the group's configuration, while the block checks ask
    // the one in the manager's ports. Both must look at the same database, or a zero would be
    // judged by the wrong block.
    const bool stood = member->second->matching_value_at(qcd_order_named(order), contribution,
                                                         *g.config.wilson_params, value);
    if (!stood && value == scalar_t(0.0, 0.0)) {
        require_matching_block(group, g, coefficient);
    }
    return value;
}

scalar_t CoefficientManager::getRunCoefficient(const std::string& group, const std::string& coefficient,
                                               const std::string& order, ContributionType contribution,
                                               WilsonBasis basis) {
    const CoefficientGroup& g = coefficient_manager_queries::group_at(groups, group);
    require_basis(group, g, basis);
    // With `false` only the order asked must have a running function; the lower ones may lack it,
    // as no sum is formed.
    require_order(group, g, basis, qcd_order_named(order), false);
    // A name the group does not have is left to the group's own lookup, and no block is looked for
    // afterwards.
    if (g.find(coefficient) == g.end()) {
        return g.get_running_coefficient(coefficient, order, contribution, basis);
    }
    const scalar_t value = run_value(group, g, coefficient, qcd_order_named(order), contribution, basis);
    if (value == scalar_t(0.0, 0.0)) {
        require_run_block(group, g, basis);
    }
    return value;
}

// Finds the block and the entry keys prepared for this member at registration. No result is not a
// failure: the member may be unknown or null, or the group may have no prepared keys, and the
// callers then take the slower lookup through the group.
std::optional<WilsonRunReadKeys::Read> CoefficientManager::run_read(const std::string& group,
                                                                    const CoefficientGroup& g,
                                                                    const std::string& coefficient,
                                                                    WilsonBasis basis) const {
    const auto member = g.find(coefficient);
    const auto keys = run_read_keys.find(group);
    if (member == g.end() || !member->second || keys == run_read_keys.end()) {
        return std::nullopt;
    }
    return keys->second.find(g, *member->second, basis);
}

scalar_t CoefficientManager::run_value(const std::string& group, const CoefficientGroup& g,
                                       const std::string& coefficient, QCDOrder order,
                                       ContributionType contribution, WilsonBasis basis) const {
    if (const auto read = run_read(group, g, coefficient, basis)) {
        // The keys go from LO up to the order asked, so the last belongs to that order: at NLO
        // there are two keys and the second is read. An empty span falls through to the group's
        // lookup.
        const std::span<const LhaID> keys = read->up_to(order, contribution);
        if (!keys.empty()) {
            return g.config.wilson_params->value_or_zero(*read->block, keys.back());
        }
    }
    return g.get_running_coefficient(coefficient, order_mapping().at(order), contribution, basis);
}

namespace coefficient_manager_queries {

// alpha_s / (4 pi) from entry 1 of the given block of strong couplings.
double expansion_parameter(const WilsonParameterProxy& proxy, const PreparedBlockName& block) {
    // The key is made once and reused by every read. An absent entry gives an alpha_s of zero, and
    // so a result of zero, which callers test before they trust a sum beyond LO. For alpha_s =
    // 0.118 the result is 0.118 / 12.566, about 0.0094.
    static const LhaID alpha_s_entry{1};
    const scalar_t alpha_s = proxy.value_or_zero(block, alpha_s_entry);
    return static_cast<double>(alpha_s / scalar_t(4.0 * std::numbers::pi, 0.0));
}

// A function-local static is initialized once even when several threads make the first read
// together, and the returned reference stays valid for later reads.
const PreparedBlockName& matching_couplings() {
    static const PreparedBlockName block("WPARAM_MATCH_SM");
    return block;
}

const PreparedBlockName& run_couplings() {
    static const PreparedBlockName block("WPARAM_RUN_SM");
    return block;
}

// Sum over the orders k = 1..n of a^(k - 1) term(k).
template <class Term>
scalar_t summed(double a, int n, Term term) {
    // The weight starts at one, so the LO term does not depend on `a`. With a = 0.01 and terms 1,
    // 4 and 50 the sum is 1 + 0.04 + 0.005 = 1.045. For n below 1 no term is asked for and the sum
    // is zero.
    scalar_t sum(0.0, 0.0);
    double weight = 1.0;
    for (int k = 1; k <= n; ++k) {
        sum = sum + weight * term(static_cast<QCDOrder>(k));
        weight *= a;
    }
    return sum;
}

}  // namespace coefficient_manager_queries

// The orders of one member share one block: they are read together, and a
// zero among them looks for the block only when the read could not tell.
scalar_t CoefficientManager::getFullMatchingCoefficient(const std::string& group, const std::string& coefficient,
                                                        const std::string& order, ContributionType contribution) {
    using namespace coefficient_manager_queries;
    const CoefficientGroup& g = group_at(groups, group);
    const double a = expansion_parameter(*ports_config.wilson_params, matching_couplings());
    const int highest = static_cast<int>(qcd_order_named(order));
    // A sum that stops at LO does not use `a`, so missing couplings do not matter there. Beyond LO
    // a zero would silently reduce the sum to its LO term, so the block must be shown to exist.
    if (a == 0.0 && highest > 1) {
        require_block(matching_couplings().name, group);
    }
    const auto member = g.find(coefficient);
    if (highest >= 1 && highest <= 3 && member != g.end() && member->second) {
        std::array<scalar_t, 3> values;
        // The condition above keeps `highest` within the three places of the array. The span
        // covers only the orders asked for: two for an NLO read.
        const std::span<scalar_t> read(values.data(), static_cast<std::size_t>(highest));
        const bool stood = member->second->matching_values_up_to(static_cast<QCDOrder>(highest), contribution,
                                                                 *g.config.wilson_params, read);
        if (!stood && std::any_of(read.begin(), read.end(),
                                  [](const scalar_t& v) { return v == scalar_t(0.0, 0.0); })) {
            require_matching_block(group, g, coefficient);
        }
        return summed(a, highest, [&](QCDOrder at) { return values[static_cast<std::size_t>(at) - 1]; });
    }
    // Reached for an unknown or null member and for an order outside LO to NNLO. Each term then
    // goes through the single read with its own checks.
    return summed(a, highest, [&](QCDOrder at) {
        return getMatchingCoefficient(group, coefficient, order_mapping().at(at), contribution);
    });
}

scalar_t CoefficientManager::getFullRunCoefficient(const std::string& group, const std::string& coefficient,
                                                   const std::string& order, ContributionType contribution,
                                                   WilsonBasis basis) {
    // One member needs no list of results: the single read is the commonest.
    const auto [a, highest] = full_run_start(group, order);
    bool run_block_found = false;
    return full_run_value(group, coefficient_manager_queries::group_at(groups, group), coefficient, a, highest,
                          contribution, basis, run_block_found);
}

scalar_t CoefficientManager::getFullRunCoefficient(const std::string& group, const std::string& coefficient,
                                                   QCDOrder order, ContributionType contribution,
                                                   WilsonBasis basis) {
    // The group is looked up before the couplings are read, as full_run_start does for the
    // overload taking a name, so both report an unknown group first.
    const CoefficientGroup& g = coefficient_manager_queries::group_at(groups, group);
    const int highest = static_cast<int>(order);
    const double a = full_run_coupling(group, highest);
    bool run_block_found = false;
    return full_run_value(group, g, coefficient, a, highest, contribution, basis, run_block_found);
}

// Gives what all members of a read share: the expansion parameter and the highest order as a
// number. The group is looked up only for its failure, so that an unknown group is reported before
// a bad order name or missing couplings.
std::pair<double, int> CoefficientManager::full_run_start(const std::string& group, const std::string& order) {
    using namespace coefficient_manager_queries;
    (void)group_at(groups, group);
    const double a = expansion_parameter(*ports_config.wilson_params, run_couplings());
    const int highest = static_cast<int>(qcd_order_named(order));
    if (a == 0.0 && highest > 1) {
        require_block(run_couplings().name, group);
    }
    return {a, highest};
}

// Does the coupling part of full_run_start for a caller that already has the group and the order
// as a number.
double CoefficientManager::full_run_coupling(const std::string& group, int highest) const {
    using namespace coefficient_manager_queries;
    const double a = expansion_parameter(*ports_config.wilson_params, run_couplings());
    if (a == 0.0 && highest > 1) {
        require_block(run_couplings().name, group);
    }
    return a;
}

std::vector<scalar_t> CoefficientManager::getFullRunCoefficients(const std::string& group,
                                                                 std::span<const std::string* const> coefficients,
                                                                 const std::string& order,
                                                                 ContributionType contribution, WilsonBasis basis) {
    const auto [a, highest] = full_run_start(group, order);
    const CoefficientGroup& g = coefficient_manager_queries::group_at(groups, group);
    std::vector<scalar_t> sums;
    sums.reserve(coefficients.size());
    // The run block is the same for every member: once found it needs no
    // second look within this read.
    bool run_block_found = false;
    // The sums follow the order of the names, and a repeated name is simply read again. The first
    // member that fails ends the call without a list. The pointers are used unchecked, so none may
    // be null.
    for (const std::string* coefficient : coefficients) {
        sums.push_back(full_run_value(group, g, *coefficient, a, highest, contribution, basis, run_block_found));
    }
    return sums;
}

scalar_t CoefficientManager::full_run_value(const std::string& group, const CoefficientGroup& g,
                                            const std::string& coefficient, double a, int highest,
                                            ContributionType contribution, WilsonBasis basis,
                                            bool& run_block_found) {
    using namespace coefficient_manager_queries;
    // The basis and the orders are checked before any value is read, because a missing running
    // would show up only as a zero term. `true` asks for a running function at each order of the
    // sum.
    require_basis(group, g, basis);
    require_order(group, g, basis, static_cast<QCDOrder>(highest), true);
    // The orders' entries share one block: it is found once for all of them.
    if (highest >= 1 && highest <= 3) {
        // The prepared keys serve only LO to NNLO, the orders the array has places for. Without
        // them the sum is formed by single reads at the end.
        if (const auto read = run_read(group, g, coefficient, basis)) {
            const std::span<const LhaID> keys = read->up_to(static_cast<QCDOrder>(highest), contribution);
            if (!keys.empty()) {
                std::array<scalar_t, 3> values;
                const bool stood = g.config.wilson_params->values_or_zero_in_standing_block(
                    *read->block, keys, std::span<scalar_t>(values.data(), keys.size()));
                // The entries share one block, so a single nonzero value proves that it exists: 0
                // and 0.3 at NLO need no look, 0 and 0 do. The test stops at keys.size() because
                // the places after it were not filled by the read.
                if (!run_block_found &&
                    std::all_of(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(keys.size()),
                                [](const scalar_t& v) { return v == scalar_t(0.0, 0.0); })) {
                    // The prepared block is the one named after the group's
                    // registered name while that name is the group's own:
                    // one the read saw stand needs no second look.
                    if (group == g.name && read->block_named_by_group) {
                        if (!stood && g.running_sources.count(basis) != 0) {
                            require_block(*read->block, group);
                        }
                    } else {
                        // The group is registered under a name other than its own, or its prepared
                        // block is not named after it. The block is then looked for under the name
                        // made from the registered name.
                        require_run_block(group, g, basis);
                    }
                    // A failed look throws, so this is reached only when the block was found or
                    // the read saw it stand. Later members of the same list skip the look.
                    run_block_found = true;
                }
                // Noted only after the checks above have passed, so a read that fails on a missing
                // block is not recorded as answered.
                CoefficientReadRecord::note_read_answered();
                return summed(a, highest, [&](QCDOrder at) { return values[static_cast<std::size_t>(at) - 1]; });
            }
        }
    }
    // Each term repeats the basis, order and block checks inside getRunCoefficient, and
    // `run_block_found` is neither used nor set.
    return summed(a, highest, [&](QCDOrder at) {
        return getRunCoefficient(group, coefficient, order_mapping().at(at), contribution, basis);
    });
}

std::string CoefficientManager::getModel() { return model_mapping().at(ports_config.model->get()); }

void CoefficientManager::set_matching_scale(double scale) {
    // One setter serves both scales: switch_param selects the one that the next set writes. The
    // two calls belong together, because the setter keeps the selection of whichever method used
    // it last.
    ports_config.scale_setter->switch_param(ScaleType::MATCHING);
    ports_config.scale_setter->set(scale);
}

void CoefficientManager::set_hadronic_scale(double scale) {
    ports_config.scale_setter->switch_param(ScaleType::HADRONIC);
    ports_config.scale_setter->set(scale);
}

void CoefficientManager::update(double matching_scale, double hadronic_scale) {
    // Sets the scales in the same order as Builder, and calls no matching or running of the groups
    // itself.
    set_matching_scale(matching_scale);
    set_hadronic_scale(hadronic_scale);
}

void CoefficientManager::printGroupCoefficients(const std::string& name) const {
    const std::shared_ptr<CoefficientGroup> group = getCoefficientGroup(name);
    // A name registered with a null group prints nothing, while an unknown name has already failed
    // in the lookup.
    if (!group) {
        return;
    }
    // The group is written to a string first, so that it goes out as a single log entry under its
    // name.
    std::ostringstream text;
    text << *group;
    TOLVARIN_LOG(INFO, "", "Coefficient group", name + ":\n" + text.str());
}
