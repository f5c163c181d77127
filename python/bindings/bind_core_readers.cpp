// ParameterProvider and BlockProvider of pytolvarin.core: reading entries
// and blocks of the process-wide database.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"

#include "Common/LhaID.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/adapters/BlockProvider.h"
#include "Core/adapters/ParameterProvider.h"
#include "Core/domain/Parameter.h"

#include <memory>
#include <string>

namespace py = pybind11;

namespace {

// Registers two Python classes that read the process-wide database: one looks up single entries,
// the other lists, logs and returns whole blocks. The two helpers are independent of each other,
// and the exported function at the end runs them on the module it is given. The provider's call
// operator has a DataType default, which pybind11 converts to a Python object during registration.
// The DataType enumeration must therefore be registered first, or importing the module fails.
void bind_parameter_provider(py::module_& m) {
    using P = ParameterProvider;
    // The shared_ptr holder lets C++ code that takes or returns a shared_ptr to this class share
    // one object with Python.
    py::class_<P, std::shared_ptr<P>>(m, "ParameterProvider")
        .def(py::init<>())
        .def(py::init<ParameterType>(), py::arg("type"))
        .def("__call__", py::overload_cast<const ParamId&, DataType>(&P::operator(), py::const_), py::arg("pid"),
             py::arg("d_type") = DataType::VALUE)
        .def("__call__", py::overload_cast<const std::string&, const LhaID&, DataType>(&P::operator(), py::const_),
             py::arg("block"), py::arg("id"), py::arg("d_type") = DataType::VALUE)
        .def("exists", py::overload_cast<const ParamId&>(&P::exists, py::const_), py::arg("pid"),
             "Whether the database holds this entry.")
        .def("exists", py::overload_cast<const std::string&, const LhaID&>(&P::exists, py::const_), py::arg("block"),
             py::arg("id"), "Whether the database holds the entry ``id`` of ``block``.")
        .def("get_type", &P::get_type, "The parameter type this provider reads.")
        .def("get_parameter", &P::get_parameter, py::arg("pid"),
             "The entry itself (a Parameter: value, uncertainties, scale, bin).")
        .def("__repr__", [](const P& provider) {
            // The type is shown as its number, so an enumerator with the value 2 gives
            // <ParameterProvider type=2>.
            return "<ParameterProvider type=" + std::to_string(static_cast<int>(provider.get_type())) + ">";
        });
}

void bind_block_provider(py::module_& m) {
    using B = BlockProvider;
    // Argument order differs between methods: exists takes the block name first, while log_block
    // and get_block take the type first.
    py::class_<B, std::unique_ptr<B>>(m, "BlockProvider")
        .def(py::init<>())
        .def("exists", &B::exists, py::arg("blockname"), py::arg("type"),
             "Return whether a block exists for the given parameter type.")
        .def("log_all_blocks", &B::log_all_blocks, py::arg("type"), "Log all blocks for the given parameter type.")
        .def("log_block", &B::log_block, py::arg("type"), py::arg("blockname"),
             "Log one block for the given parameter type.")
        .def("get_block", &B::get_block, py::arg("type"), py::arg("blockname"),
             "Return the content of one block for the given parameter type.")
        .def("get_all_blocks", &B::get_all_blocks, py::arg("type"),
             "Return the names of all blocks for the given parameter type.");
}

}  // namespace

void bind_core_readers(py::module_& m) {
    bind_parameter_provider(m);
    bind_block_provider(m);
}
