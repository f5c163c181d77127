#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/Model.h"
#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/ICoreAPI.h"
#include "PhysicalModel/domain/IMartyWilsonPathProxy.h"
#include "PhysicalModel/domain/IParamSetter.h"
#include "PhysicalModel/domain/WilsonMatchingPatch.h"
#include "PhysicalModel/domain/WilsonPortsFwd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CoefficientGroup;

// The coefficient manager's ports, its matching patches and the function
// that builds a built-in group (the Standard-Model twins).
struct WilsonPortsConfig {
    using BuildGroup = std::function<std::shared_ptr<CoefficientGroup>(
        SymbolId<WGroupTag> group, Model model, bool marty_backend, ContributionType contribution,
        std::string matching_block)>;

    // Every matched and run value is composed through it; the manager removes
    // what it composed when it is destroyed.
    std::shared_ptr<IBlockComposer> composer;
    std::shared_ptr<WilsonParameterProxy> wilson_params;
    std::shared_ptr<ICoreAPI<bool>> use_marty;
    // HAS_WILSON_INPUT: the matching values come from the input block FWCOEF.
    std::shared_ptr<ICoreAPI<bool>> has_wilson_input;
    std::shared_ptr<ICoreAPI<Model>> model;
    // Writes the matching and the hadronic scale.
    std::shared_ptr<IParamSetter<ScaleType>> scale_setter;
    // TOL_AS_SM_MARTY: under MARTY the Standard-Model part comes from the
    // library's own formulas. May be null, which reads as false.
    std::shared_ptr<ICoreAPI<bool>> sm_from_builtin;
    std::shared_ptr<IMartyWilsonPathProxy> marty_wilson_paths;
    // In the order of addition; a patch's index is its position.
    std::vector<WilsonMatchingPatch> patches;
    // May be empty.
    BuildGroup build_group;
};
