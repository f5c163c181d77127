#pragma once

#include <pybind11/pybind11.h>

// Each definer fills one submodule of pytolvarin; they run in the order of
// the table in module.cpp, each after the previous one has returned.
void bind_common_module(pybind11::module_& m);
void bind_math_module(pybind11::module_& m);
void bind_core_module(pybind11::module_& m);
void bind_wilson_module(pybind11::module_& m);
void bind_observable_module(pybind11::module_& m);
void bind_statistic_module(pybind11::module_& m);

// After every submodule is filled: `X.__new__(X)` of a class of module `m`
// raises TypeError (unmade_instances.cpp).
void refuse_unmade_instances(pybind11::module_& m);

// After every submodule is filled: a docstring for each class whose binding
// gives none (class_docstrings.cpp).
void document_classes(pybind11::module_& m);
