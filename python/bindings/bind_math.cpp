#include "Submodules.h"

void bind_math_module(pybind11::module_& /*m*/) {}
