#include "Submodules.h"

void bind_wilson_module(pybind11::module_& /*m*/) {}
