#pragma once

#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/MartyWilsonConfig.h"

#include <memory>
#include <optional>
#include <vector>

// The configuration of the MARTY-backed coefficient `coef` of the build
// `ctx`: model names, path and generation flags by the context's contribution
// and model, the storage key and block, the services, and the table path
// (refresh_csv_path). The ports are asked anew at every call.
// std::out_of_range "map::at" for a coefficient without FLHA codes.
MartyWilsonConfig make_marty_wilson_config(const BuildContext& ctx, WCoef coef);

// A new MartyWilson from make_marty_wilson_config(ctx, coef); its
// construction runs one MARTY evaluation.
std::shared_ptr<WilsonCoefficient> make_marty_wilson(const BuildContext& ctx, WCoef coef);

// The programs the coefficient make_marty_wilson(ctx, coef) makes
// evaluates (MartyWilson::build_request).
std::optional<MartyBuildRequest> marty_build_request(const BuildContext& ctx, WCoef coef);

// Registers make_marty_wilson under (coef, SM, 1) for each coefficient, with
// marty_build_request: MARTY serves every model through the registry's
// fallback.
void register_marty_factories(CoefficientRegistry& registry, const std::vector<WCoef>& coefficients);

// Registers under (coef, SM, 1) a factory that makes the Standard-Model
// contribution with `builtin` and every other contribution with
// make_marty_wilson, and the build requests of the latter.
void register_contribution_switch(CoefficientRegistry& registry, WCoef coef, CoefficientRegistry::Factory builtin);
