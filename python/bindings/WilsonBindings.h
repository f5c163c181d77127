#pragma once

#include <pybind11/pybind11.h>

#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/domain/CoefficientGroupSources.h"
#include "PhysicalModel/domain/MatchingInfo.h"

#include <string>

// The steps of pytolvarin.wilson, each in its own source file.
// bind_wilson_module (bind_wilson.cpp) makes the sub-submodules and calls
// bind_wilson_interface, which calls bind_custom_wilson_configs first: the
// facade's signatures name the configuration classes.
void bind_wilson_interface(pybind11::module_& m);       // WilsonInterface
void bind_custom_wilson_configs(pybind11::module_& m);  // CustomWilsonCoefficientConfig, CustomWilsonGroupConfig

// A number returned by a script's callable as a scalar_t: an object's
// `_cpp_obj` (which must be a scalar_t), a scalar_t, or anything Python turns
// into a complex or a float; the binding layer's cast error otherwise.
scalar_t scalar_from_python(const pybind11::handle& object);

// Function objects calling a script's callable under the interpreter lock,
// from any thread. The views they hand over are the callable's own copies,
// valid for as long as the script keeps them. A value that is no number or
// not finite fails (TypeError, ValueError) naming `whose` callable.
MatchingInfo::Compute wrap_matching_callable(pybind11::function compute, std::string whose);
CoefficientGroupSources::Running wrap_running_callable(pybind11::function compute);
