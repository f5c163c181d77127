// Matching patches: stored once, applied once per (group object, patch).

#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/Logger.h"
#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

#include <stdexcept>

// Keeps a list of matching patches and attaches each one to the coefficients it concerns. A new
// patch is appended, then tried on every non-null group; a group that takes it is initialised
// again. The per-group pass retries the whole list, and the keys in applied_patch_keys keep a
// patch from being attached twice.
void CoefficientManager::add_matching_patch(const WilsonMatchingPatch& patch) {
    ports_config.patches.push_back(patch);
    const unsigned long index = ports_config.patches.size() - 1;
    for (const auto& [name, group] : Groups(groups)) {
        if (!group) {
            continue;
        }
        // Fetched by index on each pass, so the reference stays good even if the vector has grown
        // meanwhile.
        const WilsonMatchingPatch& stored = ports_config.patches[index];
        // The higher of the two orders: an LO group given an NLO patch is tried, and initialised,
        // at NLO.
        const QCDOrder order = qcd_index(group->get_order()) >= qcd_index(stored.order) ? group->get_order()
                                                                                          : stored.order;
        if (apply_matching_patch_to_group(name, stored, index, order)) {
            group->init(order);
        }
    }
}

void CoefficientManager::add_matching_patches(const std::vector<WilsonMatchingPatch>& patches) {
    for (const WilsonMatchingPatch& patch : patches) {
        add_matching_patch(patch);
    }
}

void CoefficientManager::apply_matching_patches(const std::string& group, QCDOrder order) {
    for (unsigned long index = 0; index < ports_config.patches.size(); ++index) {
        apply_matching_patch_to_group(group, ports_config.patches[index], index, order);
    }
}

bool CoefficientManager::apply_matching_patch_to_group(const std::string& group, const WilsonMatchingPatch& patch,
                                                       unsigned long index, QCDOrder order) {
    if (!patch.enabled || patch.order == QCDOrder::NONE) {
        return false;
    }
    // Skipped without recording a key, so a later call at a higher order can still attach the
    // patch.
    if (qcd_index(patch.order) > qcd_index(order)) {
        return false;
    }
    auto it = groups.find(group);
    if (it == groups.end() || !it->second) {
        return false;
    }
    CoefficientGroup& target = *it->second;
    if (!symbol_case::equal(patch.group, target.name)) {
        return false;
    }
    // A TOTAL group also takes BSM patches, but not SM ones.
    const bool concerned = target.contribution_type == patch.contribution ||
                           (target.contribution_type == ContributionType::TOTAL &&
                            patch.contribution == ContributionType::BSM);
    if (!concerned) {
        return false;
    }
    auto member = target.find(patch.coefficient);
    if (member == target.end() || !member->second) {
        return false;
    }
    if (patch.marty_only && !member->second->computed_by_marty()) {
        return false;
    }
    // Checked after the filters, so a patch without a function fails only where it would apply.
    if (!patch.compute) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Wilson matching patch", patch.label,
                      "has no compute function.");
    }
    // The third patch on map key "B" gives "B|2"; this relies on patches keeping their positions.
    const std::string key = group + "|" + std::to_string(index);
    if (applied_patch_keys.count(key) != 0) {
        return false;
    }
    member->second->add_matching_patch(patch.order, patch.sources, patch.compute);
    // Recorded after attaching, so an exception above leaves no key.
    applied_patch_keys.insert(key);
    TOLVARIN_LOG(VERBOSE, "", "Applied Wilson matching patch", patch.label.empty() ? "<anonymous>" : patch.label, "to",
                 group, patch.coefficient, order_mapping().at(patch.order));
    return true;
}
