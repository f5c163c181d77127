#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/Model.h"
#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/IMartyWilsonPathProxy.h"
#include "PhysicalModel/domain/WilsonGroupAdapterConfig.h"

#include <memory>
#include <string>

// The input of one group build, handed to the builder, to every coefficient
// factory and to every hook of the group's definition.
struct BuildContext {
    // A copy becomes the built group's services.
    WilsonGroupAdapterConfig config;
    // First part of the factory key after the coefficient; selects the hooks.
    Model model = Model::SM;
    // 1: coefficients computed by MARTY; 0: the library's own formulas.
    int backend = 0;
    // Becomes the group's contribution type, stamped on its members.
    ContributionType contribution = ContributionType::SM;
    SymbolId<WGroupTag> group;
    // Empty: the definition's name followed by "_EW_SCALE".
    std::string matching_block;
    // Whether the coefficients are read from the card (HAS_WILSON_INPUT): they
    // hold at the scale of its block, not where the built-in ones are computed.
    bool wilson_input = false;
    // Copied into the configuration of every MARTY-backed coefficient; may be null.
    std::shared_ptr<IMartyWilsonPathProxy> path_proxy;
};
