#include "Submodules.h"

void bind_core_module(pybind11::module_& /*m*/) {}
