#pragma once

#include "Common/Mapper/Decays.h"
#include "Common/ParamId.h"

#include <map>
#include <vector>

// Standard-Model inputs and the two scale entries, which the observables of
// every decay may depend on (32 parameters).
std::vector<ParamId> common_dependency_list();

// The flavour inputs and the decay's own input blocks that the observables of
// each built-in decay may depend on (780 entries over the 17 decays). No
// list repeats an entry or shares one with the common list.
std::map<Decays, std::vector<ParamId>> decay_dependency_lists();
