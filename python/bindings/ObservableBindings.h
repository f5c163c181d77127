#pragma once

#include <pybind11/pybind11.h>

// The steps of pytolvarin.observable, in the submodule's registration order
// (a signature can only name a class registered before it), each in its own
// source file: the decay configurations, the classes of decays defined by
// Python callables, then ObservableValue and ObservableInterface.
void bind_decay_configs(pybind11::module_& m);
void bind_lambda_decays(pybind11::module_& m);
void bind_observable_interface(pybind11::module_& m);

// The ObservableInterface methods that hand a configuration to one decay,
// registered among the interface's methods in their overload order (the
// configurations of later decays join the list at their places).
template <class Class>
void bind_set_decay_config(Class& interface);
