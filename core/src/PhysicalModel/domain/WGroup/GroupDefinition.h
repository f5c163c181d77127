#pragma once

#include "Common/Mapper/Model.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/CoefficientGroupSources.h"

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

struct BuildContext;
class CoefficientGroup;

// What a coefficient group is made of: its name, its members in build order,
// per basis and order the running function with the blocks it reads, and
// the hooks that act on a freshly built group.
struct GroupDefinition {
    using Hook = std::function<void(const BuildContext&, CoefficientGroup&)>;
    using HookFunction = void (*)(const BuildContext&, CoefficientGroup&);

    SymbolId<WGroupTag> name;
    std::vector<WCoef> members;
    std::unordered_map<WilsonBasis, std::map<QCDOrder, CoefficientGroupSources>> sources;
    // Run for every model.
    std::vector<Hook> common_hooks;
    std::unordered_map<Model, std::vector<Hook>> model_hooks;

    // The hooks that apply to `model`: the common ones, then for MARTY those
    // filed under SM, then the model's own. A hook wrapping a plain function
    // already in the result is not appended twice from the per-model lists.
    std::vector<Hook> hooks_for(Model model) const;
};
