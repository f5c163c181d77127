// DependantBlockInfoProvider and DependencyPruner of pytolvarin.core: which
// blocks are computed from which, and cutting or restoring those links.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"

#include "Core/adapters/DependantBlockInfoProvider.h"

#include <memory>

namespace py = pybind11;

namespace {

void bind_block_info(py::module_& m) {
    using D = DependantBlockInfoProvider;
    py::class_<D, std::shared_ptr<D>>(m, "DependantBlockInfoProvider")
        .def(py::init<>())
        .def("is_dependent_block", &D::is_dependent_block, py::arg("type"), py::arg("block_name"),
             "Return whether the requested block is implemented as a dependent block.")
        .def("get_source_blocks", &D::get_source_blocks, py::arg("type"), py::arg("block_name"),
             "Return the direct upstream/source blocks used by the requested block.")
        .def("get_dependent_blocks", &D::get_dependent_blocks, py::arg("type"), py::arg("block_name"),
             "Return the direct downstream blocks depending on the requested block.")
        .def("get_all_source_blocks", &D::get_all_source_blocks, py::arg("type"), py::arg("block_name"),
             "Return all transitive upstream/source blocks used by the requested block.")
        .def("get_all_dependent_blocks", &D::get_all_dependent_blocks, py::arg("type"), py::arg("block_name"),
             "Return all transitive downstream blocks depending on the requested block.");
}

}  // namespace

void bind_core_dependencies(py::module_& m) {
    bind_block_info(m);
}
