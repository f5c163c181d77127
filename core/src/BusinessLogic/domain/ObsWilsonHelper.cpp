/*
 * Decides which Wilson groups a request must build, reuse, release or freeze, and drives the
 * builder and the freezer accordingly. A request passes through apply_request, which walks the
 * list from visits_for and changes the frozen flags; build then calls the builder and records the
 * new signatures. The cached lists hold pointers into `states`, so code that adds or removes a key
 * there must call keys_may_move. `builder_scales` is set only after a successful build and emptied
 * whenever the builder's position is no longer known.
 */
#include "BusinessLogic/domain/ObsWilsonHelper.h"

#include "BusinessLogic/domain/IObsWilsonBuilder.h"
#include "Common/Logger.h"

#include <algorithm>

void ObsWilsonHelper::build(WilsonBuildConfig config, std::shared_ptr<IObsWilsonBuilder>& builder,
                            std::shared_ptr<Freezer> freezer) {
    // Passing false leaves new groups and signatures unrecorded until the builder has returned;
    // freezing and releasing take effect at once.
    const std::unordered_set<GroupId> to_build = apply_request(config, freezer, false);
    const std::pair<double, double> scales{config.matching_scale, config.hadronic_scale};
    const bool at_scales = builder_scales && builder_scales->first == scales.first &&
                           builder_scales->second == scales.second;
    // With nothing to build, the builder is still called if groups are reused at other scales.
    // Example: group A is recorded at (81, 4.8), then B is built at (160, 4.8). A new request for
    // A finds its signature unchanged, so the builder receives no groups and the scales (81, 4.8).
    if (to_build.empty() && (config.groups.empty() || at_scales)) {
        return;
    }
    config.groups = to_build;
    for (const GroupId& group : to_build) {
        TOLVARIN_LOG(DEBUG, "", "Building Wilson group", group.name);
    }
    // A failed request may have moved the scales already.
    builder_scales.reset();
    builder->build(std::make_shared<WilsonBuildConfig>(config));
    builder_scales = scales;
    // A key keeps the letters under which the group was first recorded.
    const Signature signature = make_signature(config);
    const std::size_t keys_before = states.size();
    for (const GroupId& group : to_build) {
        states[group] = GroupState{false, signature};
    }
    // The loop can only add keys, so an equal size proves that no key was added and the cached
    // lists remain valid.
    if (states.size() != keys_before) {
        keys_may_move();
    }
}

bool ObsWilsonHelper::needs_build(const WilsonBuildConfig& config) const {
    if (config.groups.empty()) {
        return false;
    }
    // Unknown scales count as different, so a build follows after mark_built, clear or a failed
    // build.
    if (!builder_scales || builder_scales->first != config.matching_scale ||
        builder_scales->second != config.hadronic_scale) {
        return true;
    }
    const Signature signature = make_signature(config);
    for (const GroupId& group : config.groups) {
        const auto state = states.find(group);
        if (state == states.end() || state->second.frozen || state->second.signature != signature) {
            return true;
        }
    }
    return false;
}

// Records the signatures before any build has taken place and leaves `builder_scales` alone.
std::unordered_set<ObsWilsonHelper::GroupId> ObsWilsonHelper::update_state(const WilsonBuildConfig& config,
                                                                           std::shared_ptr<Freezer> freezer) {
    return apply_request(config, freezer, true);
}

std::unordered_set<ObsWilsonHelper::GroupId> ObsWilsonHelper::apply_request(const WilsonBuildConfig& config,
                                                                            const std::shared_ptr<Freezer>& freezer,
                                                                            bool record) {
    const Signature signature = make_signature(config);
    std::unordered_set<GroupId> to_build;
    bool recorded_new = false;
    for (const Visit& visit : visits_for(config.groups)) {
        const GroupId& group = visit.group;
        GroupState* const state = visit.state;
        // Without a freezer, or while freezing is held, the flag stays false too, so the record
        // never claims a freeze that was not made.
        if (!visit.requested) {
            // Another decay's group: it stops following its inputs.
            if (state != nullptr && !state->frozen && freezer && !freezing_held) {
                freezer->freeze(group);
                state->frozen = true;
            }
        } else if (state == nullptr) {
            to_build.insert(group);
            if (record) {
                // Adding a key may rehash the map, but its elements stay in place, so the pointers
                // in the remaining visits hold. The lists are marked stale after the loop.
                states.emplace(group, GroupState{false, signature});
                recorded_new = true;
            }
        } else if (state->signature != signature) {
            // A rebuild keeps the group's blocks, and frozen blocks would keep
            // the values of the old order: they are released first.
            to_build.insert(group);
            if (state->frozen && freezer) {
                freezer->unfreeze(group);
            }
            // When not recording, the old signature stays, so if the build fails, the same request
            // finds a mismatch again and repeats it.
            state->frozen = false;
            if (record) {
                state->signature = signature;
            }
        } else if (state->frozen) {
            if (freezer) {
                freezer->unfreeze(group);
            }
            state->frozen = false;
        }
    }
    if (recorded_new) {
        keys_may_move();
    }
    return to_build;
}

// The returned reference points into the cache and is good only until the next call, which may
// refill, move or clear the entries.
const std::vector<ObsWilsonHelper::Visit>& ObsWilsonHelper::visits_for(const std::unordered_set<GroupId>& requested) {
    const auto same_request = [&](const VisitOrder& order) {
        // Comparing sizes first also keeps the index below within `order.requested`.
        if (order.requested.size() != requested.size()) {
            return false;
        }
        std::size_t i = 0;
        for (const GroupId& group : requested) {
            if (order.requested[i++] != group.name) {
                return false;
            }
        }
        return true;
    };
    std::vector<VisitOrder>& held = visit_orders.held;
    auto found = std::find_if(held.begin(), held.end(), same_request);
    // A matching request with an older key count is not reused: its entry is refilled in place
    // below, with fresh pointers.
    if (found != held.end() && found->states_keys == states_keys) {
        return found->visits;
    }
    if (found == held.end()) {
        // Far more requests than decays: start over rather than grow.
        constexpr std::size_t kMostRequests = 64;
        // The 65th distinct request empties the cache; this costs only the relisting of later
        // requests.
        if (held.size() >= kMostRequests) {
            held.clear();
        }
        found = held.emplace(held.end());
        for (const GroupId& group : requested) {
            found->requested.push_back(group.name);
        }
    }
    VisitOrder& kept = *found;
    kept.visits.clear();
    for (const GroupId& group : get_all_groups(requested)) {
        // Elements of an unordered map stay where they are while no key is
        // added or taken out.
        const auto state = states.find(group);
        kept.visits.push_back(Visit{group, state == states.end() ? nullptr : &state->second, requested.contains(group)});
    }
    kept.states_keys = states_keys;
    return kept.visits;
}

std::unordered_set<ObsWilsonHelper::GroupId> ObsWilsonHelper::get_all_groups(
    const std::unordered_set<GroupId>& requested) const {
    std::unordered_set<GroupId> all;
    all.reserve(states.size() + requested.size());
    for (const auto& [group, state] : states) {
        all.insert(group);
    }
    // insert keeps an element already present, so a recorded key wins over an equal requested one.
    for (const GroupId& group : requested) {
        all.insert(group);
    }
    return all;
}

void ObsWilsonHelper::mark_built(GroupId group, const WilsonBuildConfig& config, bool frozen) {
    const std::size_t keys_before = states.size();
    states[std::move(group)] = GroupState{frozen, make_signature(config)};
    if (states.size() != keys_before) {
        keys_may_move();
    }
    // With the scales unknown, the next request that names groups reaches the builder even if all
    // of them can be reused.
    builder_scales.reset();
}

void ObsWilsonHelper::mark_built(GroupId group, double matching_scale, double hadronic_scale, QCDOrder order,
                                 bool frozen) {
    WilsonBuildConfig config;
    config.groups.insert(group);
    config.matching_scale = matching_scale;
    config.hadronic_scale = hadronic_scale;
    config.order = order;
    mark_built(std::move(group), config, frozen);
}

// The group names take no part, so decays asking for a group at equal scales and order share one
// build of it.
ObsWilsonHelper::Signature ObsWilsonHelper::make_signature(const WilsonBuildConfig& config) {
    return Signature{config.matching_scale, config.hadronic_scale, config.order};
}

void ObsWilsonHelper::clear() {
    states.clear();
    // The cached lists now point at destroyed elements; the new count keeps visits_for from
    // returning them.
    keys_may_move();
    builder_scales.reset();
}
