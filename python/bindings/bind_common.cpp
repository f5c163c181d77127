#include "Submodules.h"

void bind_common_module(pybind11::module_& /*m*/) {}
