#pragma once

#include "PhysicalModel/domain/BuildContext.h"

#include <memory>

class CoefficientGroup;
class CoefficientRegistry;

// Turns the definition of one coefficient group into a group: one fresh
// coefficient per member from the registry, the matching block named, the
// running sources copied with the block placeholder resolved, and the hooks
// that apply to the build's model run. Matches and runs nothing, but for
// the one evaluation each MARTY-backed member starts with; the programs of
// those members are built together, before the first of them is made.
class CoefficientGroupBuilder {
public:
    // The registry must outlive every build.
    explicit CoefficientGroupBuilder(const CoefficientRegistry& registry) : registry(registry) {}

    // Never null; every failure is an exception and no group is returned.
    std::shared_ptr<CoefficientGroup> build(const BuildContext& ctx) const;

    // Stands, as a whole block name, for the group's matching block.
    static constexpr const char* kMatchingBlockPlaceholder = "$MATCHING_BLOCK$";

private:
    const CoefficientRegistry& registry;
};
