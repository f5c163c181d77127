// APIAdapter, Freezer and DBMemento of pytolvarin.core: what the run was
// configured with, freezing dependent values, and snapshots of the database.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/adapters/APIAdapter.h"
#include "Core/adapters/Freezer.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DBMemento.h"
#include "Core/domain/MemoryManager.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace {

// The defaults written as ParameterType::SM are turned into Python objects while this function
// runs, not when a script calls the method. ParameterType must therefore be known to pybind11
// before this point, or importing the module fails.
void bind_api_adapter(py::module_& m) {
    using A = APIAdapter;
    // With a shared_ptr holder, a Python instance and C++ code that holds the same object through
    // shared_ptr own it together, so neither side can free it while the other still uses it.
    py::class_<A, std::shared_ptr<A>>(m, "APIAdapter")
        .def(py::init<>())
        .def("check_flag", &A::check_flag, "Whether the database was initialised with this ExternalFlag set.")
        .def("get_path", &A::get_path, "Where the database finds this data file or cache (APIPath).")
        .def("get_all_blocks", &A::get_all_blocks, "The names of the blocks of every active parameter type.")
        .def("get_blocks_list", &A::get_blocks_list, py::arg("param_type") = ParameterType::SM,
             "The names of the blocks of one parameter type, in the calling thread's parameters.")
        .def("get_block_infos", &A::get_block_infos, py::arg("block"), py::arg("param_type") = ParameterType::SM,
             "The present values of a block, by entry code.")
        .def("get_type_of_block", &A::get_type_of_block,
             "The active parameter types that hold a block of this name.");
}

// freeze and unfreeze are overloaded in C++ on what they receive: a type plus a block name, or a
// single ParamId. overload_cast picks one form for each Python name, so a script states by the
// name whether it means a block or an entry. An unfreeze call should name the same type and block,
// or the same ParamId, as the freeze it ends.
void bind_freezer(py::module_& m) {
    // Static methods only: no constructor.
    py::class_<Freezer, std::unique_ptr<Freezer>>(m, "Freezer")
        .def_static("freeze_block", py::overload_cast<const ParameterType&, const std::string&>(&Freezer::freeze),
                    py::arg("p_type"), py::arg("block_name"),
                    "Freeze a block: its dependent values keep what they hold now, brought up to date first,\n"
                    "until unfrozen (plain values are unaffected).")
        .def_static("freeze_param", py::overload_cast<const ParamId&>(&Freezer::freeze), py::arg("pid"),
                    "Freeze one dependent value.")
        .def_static("unfreeze_block", py::overload_cast<const ParameterType&, const std::string&>(&Freezer::unfreeze),
                    py::arg("p_type"), py::arg("block_name"),
                    "Unfreeze a block: a value whose sources changed recomputes at its next read.")
        .def_static("unfreeze_param", py::overload_cast<const ParamId&>(&Freezer::unfreeze), py::arg("pid"),
                    "Unfreeze one dependent value.");
}

constexpr const char* kBlockAccessorDoc =
    "The blocks of a parameter database, as DBMemento keeps them.\n\n"
    "extract_block_accessor() gives the live database (changing it changes the\n"
    "database); deep_clone_plain() a copy that nothing else changes.";

// A memento keeps accessors, so a script needs one to take a snapshot: the
// live database, and plain copies of it.
void bind_block_accessor(py::module_& m) {
    using B = BlockAccessor;
    // The holder has to stay a shared_ptr: an accessor taken from the database and a script's
    // handle on it can then refer to one object, which lives until the last owner lets go.
    py::class_<B, std::shared_ptr<B>>(m, "BlockAccessor", kBlockAccessorDoc)
        .def("deep_clone_plain", &B::deep_clone_plain, "A copy of every block with its present values.")
        .def(
            "get_block_names",
            [](const B& blocks) {
                // Names are gathered by canonical spelling, so two BlockName values with the same
                // canonical form give one entry. The result reaches Python as a set, so a script
                // must not rely on its order. No blocks gives an empty set.
                std::set<std::string> names;
                for (const BlockName& name : blocks.get_block_names()) names.insert(name.canonical());
                return names;
            },
            "The canonical names of the blocks.")
        .def(
            "get_value", [](const B& blocks, const std::string& block, const LhaID& id) {
                // The view points into the block string converted for this call and copies no
                // characters. It is valid only until the call returns, which is long enough for
                // the lookup.
                return blocks.getValue(std::string_view(block), id);
            },
            py::arg("block"), py::arg("id"), "The present value of one entry.");
    // This is a function of the module, not a static method of BlockAccessor, because the accessor
    // comes from the MemoryManager instance.
    m.def(
        "extract_block_accessor",
        [] {
            MemoryManager* database = MemoryManager::GetInstance();
            // The readiness check stands before the accessor is taken. If it throws, pybind11
            // raises the error in Python and the script receives no accessor.
            database->check_if_ready();
            return database->extract_block_accessor();
        },
        "The blocks of the initialised database, shared with it.");
}

// A script passes takeSnapshot an accessor, usually from extract_block_accessor, and later calls
// restore on the same DBMemento object. Passing None is refused during argument matching with a
// TypeError, before any C++ code of the memento runs. Both counts default to 1, so restore() asks
// for one step back and print_snapshot_content() for one snapshot.
void bind_memento(py::module_& m) {
    using D = DBMemento;
    py::class_<D, std::shared_ptr<D>>(m, "DBMemento")
        .def(py::init<>())
        // A null snapshot would be dereferenced by the next restore or print.
        .def("takeSnapshot", &D::takeSnapshot, py::arg("blocks").none(false), "Keep a copy of these blocks.")
        .def("restore", &D::restore, py::arg("n_steps") = 1, "Go back ``n_steps`` snapshots.")
        .def("print_snapshot_content", &D::print_snapshot_content, py::arg("n") = 1,
             "Print the content of the last ``n`` snapshots.")
        .def("stack_size", &D::stack_size, "The number of snapshots kept.");
}

}  // namespace

// BlockAccessor is registered before DBMemento so that the signature pybind11 writes into the help
// of takeSnapshot shows the Python class name. In the reverse order it would show the raw C++ type
// name.
void bind_core_adapters(py::module_& m) {
    bind_api_adapter(m);
    bind_freezer(m);
    bind_block_accessor(m);
    bind_memento(m);
}
