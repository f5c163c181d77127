#pragma once

#include <pybind11/pybind11.h>

// The four enumerations of pytolvarin.common too long to list by hand; their
// members are generated (common_enums.cpp). Each call binds one enumeration
// and exports its members into the module.
void bind_observables_enum(pybind11::module_& m);
void bind_decays_enum(pybind11::module_& m);
void bind_wcoef_enum(pybind11::module_& m);
void bind_wgroup_enum(pybind11::module_& m);
