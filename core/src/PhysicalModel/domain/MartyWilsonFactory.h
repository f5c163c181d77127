#pragma once

#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/MartyWilsonConfig.h"

// The configuration of the MARTY-backed coefficient `coef` of the build
// `ctx`: model names, path and generation flags by the context's contribution
// and model, the storage key and block, the services, and the table path
// (refresh_csv_path). The ports are asked anew at every call.
// std::out_of_range "map::at" for a coefficient without FLHA codes.
MartyWilsonConfig make_marty_wilson_config(const BuildContext& ctx, WCoef coef);
