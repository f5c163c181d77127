#include "Submodules.h"

void bind_observable_module(pybind11::module_& /*m*/) {}
