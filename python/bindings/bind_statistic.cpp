#include "Submodules.h"

void bind_statistic_module(pybind11::module_& /*m*/) {}
