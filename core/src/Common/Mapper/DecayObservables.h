#pragma once

#include "Common/Mapper/Decays.h"
#include "Common/Mapper/Observables.h"

#include <map>
#include <vector>

// The built-in observables of each built-in decay, in the order in which a
// decay adds them all at once; the first of a list stands for its decay. The
// lists are disjoint and together hold every observable but TEST. Built once
// on first call, read-only afterwards.
const std::map<Decays, std::vector<Observables>>& decay_observable_mapping();
