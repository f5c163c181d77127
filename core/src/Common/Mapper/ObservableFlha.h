#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/Observables.h"

#include <map>

// The FLHA identifier of every built-in observable that has one (all but
// TEST, BR_K__MU_NU__BR_PI__MU_NU and R_MU23): parent PDG code, type code,
// number of daughters, then the daughters' PDG codes, as an FLHA FOBS entry
// names an observable. Built once on first call, read-only afterwards.
const std::map<Observables, LhaID>& observable_flha_mapping();
