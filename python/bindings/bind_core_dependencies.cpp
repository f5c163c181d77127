// DependantBlockInfoProvider and DependencyPruner of pytolvarin.core: which
// blocks are computed from which, and cutting or restoring those links.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Core/adapters/DependantBlockInfoProvider.h"
#include "Core/adapters/DependencyPruner.h"

#include <memory>
#include <string>

namespace py = pybind11;

namespace {

// The queries come in pairs, direct and transitive, for both directions of the graph. If block A
// feeds B and B feeds C, the direct sources of C are B alone, while its transitive sources are B
// and A; seen from A, the dependents are B alone, or B and C.
void bind_block_info(py::module_& m) {
    using D = DependantBlockInfoProvider;
    // The methods are bound without wrappers, so the parameter type and block name go to the
    // provider as pybind11 converts them. The type is part of the question and has no default: a
    // block name alone does not say which parameter namespace is meant.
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


constexpr const char* kPrunerDoc =
    "Adapter used to detach and reattach dependency links in the parameter graph.\n\n"
    "This binding exposes the library's DependencyPruner adapter. Block names are\n"
    "accepted as strings and converted to BlockName inside the library, and\n"
    "parameter identifiers are expected as bound LhaID instances.";
constexpr const char* kDetachBlockDoc =
    "Detach a dependent block from its upstream source blocks.\n\n"
    "Args:\n"
    "    type: Parameter namespace containing the block.\n"
    "    block_name: Name of the dependent block to detach.";
constexpr const char* kReattachBlockDoc =
    "Reattach a previously detached dependent block to its sources.\n\n"
    "Args:\n"
    "    type: Parameter namespace containing the block.\n"
    "    block_name: Name of the dependent block to reattach.";
constexpr const char* kDetachParameterDoc =
    "Detach a dependent parameter from its upstream source parameters.\n\n"
    "Args:\n"
    "    type: Parameter namespace containing the parameter.\n"
    "    block_name: Name of the block containing the parameter.\n"
    "    id: LHA identifier of the dependent parameter.";
constexpr const char* kReattachParameterDoc =
    "Reattach a previously detached dependent parameter to its sources.\n\n"
    "Args:\n"
    "    type: Parameter namespace containing the parameter.\n"
    "    block_name: Name of the block containing the parameter.\n"
    "    id: LHA identifier of the dependent parameter.";

// Each call goes through the pruner interface, with the name made a BlockName.
void bind_pruner(py::module_& m) {
    using P = DependencyPruner;
    using Block = void (P::*)(ParameterType, const BlockName&);
    using Entry = void (P::*)(ParameterType, const BlockName&, const LhaID&);
    // This turns a member function pointer into a callable whose first parameter is the pruner,
    // which pybind11 then binds as a method. The Block alias fixes the signature, so passing a
    // method that lacks this exact form fails to compile.
    auto on_block = [](Block method) {
        // The pointer is captured by value because the parameter it comes from ends when on_block
        // returns, while the callable stays in use as long as the Python class. The BlockName is a
        // temporary that lives until the pruner call finishes; the pruner receives it by const
        // reference.
        return [method](P& pruner, ParameterType type, const std::string& block_name) {
            (pruner.*method)(type, BlockName(block_name));
        };
    };
    // The same wrapping for one entry of a block, with the entry's code as an extra argument.
    auto on_entry = [](Entry method) {
        // The LhaID is taken by reference, so None cannot stand for "the whole block": it is
        // refused with a TypeError. A script uses the block methods for that.
        return [method](P& pruner, ParameterType type, const std::string& block_name, const LhaID& id) {
            (pruner.*method)(type, BlockName(block_name), id);
        };
    };
    // Detach and reattach are separate calls with the same arguments, so a script that wants the
    // link back repeats the type, name and, for an entry, the id it detached with. Nothing in this
    // binding reattaches automatically when the Python object goes away.
    py::class_<P, std::shared_ptr<P>>(m, "DependencyPruner", kPrunerDoc)
        .def(py::init<>(), "Create a dependency-pruning adapter backed by Parameters.")
        .def("detach_block", on_block(&P::detach_block), py::arg("type"), py::arg("block_name"), kDetachBlockDoc)
        .def("reattach_block", on_block(&P::reattach_block), py::arg("type"), py::arg("block_name"),
             kReattachBlockDoc)
        .def("detach_parameter", on_entry(&P::detach_parameter), py::arg("type"), py::arg("block_name"),
             py::arg("id"), kDetachParameterDoc)
        .def("reattach_parameter", on_entry(&P::reattach_parameter), py::arg("type"), py::arg("block_name"),
             py::arg("id"), kReattachParameterDoc);
}

}  // namespace

// Neither class appears in the signatures of the other, so these two calls may be swapped.
void bind_core_dependencies(py::module_& m) {
    bind_block_info(m);
    bind_pruner(m);
}
