#pragma once

#include <pybind11/pybind11.h>

#include "Common/Mapper/BinnedObservableId.h"

#include <unordered_map>

// Results keyed by binned observable reach Python as the opaque class
// pytolvarin.common.BinnedObservableIdDoubleMap, never as a dict: every
// binding source that passes such a map must include this header, so that
// all of them agree on the type's caster.
using BinnedObservableIdDoubleMap = std::unordered_map<BinnedObservableId, double>;
PYBIND11_MAKE_OPAQUE(BinnedObservableIdDoubleMap)
