#pragma once

#include <pybind11/pybind11.h>

#include <string>

// A path argument as a script gives it: str, bytes or any os.PathLike
// (pathlib.Path, core.Path), as the file system's text; anything else raises
// TypeError. A NUL inside is left for the library to refuse.
inline std::string path_argument(const pybind11::handle& value) {
    // The file system's bytes: a name that is no valid UTF-8 (bytes, or a
    // str holding the surrogates os.fsdecode makes of them) names its file
    // as well as any other.
    return pybind11::module_::import("os").attr("fsencode")(value).cast<pybind11::bytes>().cast<std::string>();
}

// The steps of pytolvarin.core, one per group of classes, each in its own
// source file so that they compile in parallel. bind_core_module (bind_core.cpp)
// calls them in the submodule's registration order: a signature can only name
// a class registered before it.
void bind_core_parameters(pybind11::module_& m);       // Parameter, DependentParameter
void bind_core_mutators(pybind11::module_& m);         // ParameterShifter, ParameterSetter
void bind_core_readers(pybind11::module_& m);          // ParameterProvider, BlockProvider
void bind_core_writer(pybind11::module_& m);           // DatabaseWriter (= FileWriter)
void bind_core_correlations(pybind11::module_& m);     // CorrelationProvider
void bind_core_dependencies(pybind11::module_& m);     // DependantBlockInfoProvider, DependencyPruner
void bind_core_couplings(pybind11::module_& m);        // QCDConstants, QCDProvider, QEDProvider
void bind_core_adapters(pybind11::module_& m);         // APIAdapter, Freezer, DBMemento
void bind_core_marty(pybind11::module_& m);            // MartyPath, MartyAdapter
