// APIAdapter, Freezer and DBMemento of pytolvarin.core: what the run was
// configured with, freezing dependent values, and snapshots of the database.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"

#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/adapters/Freezer.h"

#include <memory>
#include <string>

namespace py = pybind11;

namespace {

void bind_freezer(py::module_& m) {
    // Static methods only: no constructor.
    py::class_<Freezer, std::unique_ptr<Freezer>>(m, "Freezer")
        .def_static("freeze_block", py::overload_cast<const ParameterType&, const std::string&>(&Freezer::freeze),
                    py::arg("p_type"), py::arg("block_name"))
        .def_static("freeze_param", py::overload_cast<const ParamId&>(&Freezer::freeze), py::arg("pid"))
        .def_static("unfreeze_block", py::overload_cast<const ParameterType&, const std::string&>(&Freezer::unfreeze),
                    py::arg("p_type"), py::arg("block_name"))
        .def_static("unfreeze_param", py::overload_cast<const ParamId&>(&Freezer::unfreeze), py::arg("pid"));
}

}  // namespace

void bind_core_adapters(py::module_& m) {
    bind_freezer(m);
}
