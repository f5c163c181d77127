// DatabaseWriter (also named FileWriter) of pytolvarin.core: export of the
// initialised database to JSON, YAML or LHA text.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"

#include "Common/BlockName.h"
#include "Common/ParamId.h"
#include "Core/adapters/FileWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// Registers the Python class that exports the database, together with its docstrings. Each writing
// method takes the destination as an arbitrary Python object, passes it through path_argument and
// hands the result to the C++ writer. Block names are also converted from strings on the way,
// while parameter ids go through as they arrive.
constexpr const char* kWriterDoc =
    "Export the initialized Core parameter database.\n\n"
    "The output format is selected from the destination suffix. Supported suffixes\n"
    "are .json, .yaml, .yml, .lha, .slha and .flha. Exports can contain the whole\n"
    "database, selected blocks, or selected block/id parameters.";
constexpr const char* kWriteDoc =
    "Export the complete initialized database.\n\n"
    "Args:\n"
    "    destination: Output path. The filename suffix selects JSON, YAML or LHA.";
constexpr const char* kWriteBlocksDoc =
    "Export selected blocks from the initialized database.\n\n"
    "Args:\n"
    "    destination: Output path. The filename suffix selects the format.\n"
    "    block_names: Block names or aliases to export.";
constexpr const char* kWriteParametersDoc =
    "Export selected parameters addressed by block and LHA id.\n\n"
    "Args:\n"
    "    destination: Output path. The filename suffix selects the format.\n"
    "    parameter_ids: ParamId objects identifying the entries to export.";

}  // namespace

void bind_core_writer(py::module_& m) {
    // Kept in a named variable because the class object is needed again below for its second name.
    py::class_<FileWriter, std::unique_ptr<FileWriter>> writer(m, "DatabaseWriter", kWriterDoc);
    writer.def(py::init<>())
        .def(
            "write", [](FileWriter& w, const py::object& destination) { w.write(path_argument(destination)); },
            py::arg("destination"), kWriteDoc)
        .def(
            "write_blocks",
            [](FileWriter& w, const py::object& destination, const std::vector<std::string>& block_names) {
                // The range constructor builds one BlockName from each string and keeps order and
                // duplicates; an empty list gives an empty vector.
                std::vector<BlockName> names(block_names.begin(), block_names.end());
                w.write_blocks(path_argument(destination), names);
            },
            py::arg("destination"), py::arg("block_names"), kWriteBlocksDoc)
        .def(
            "write_parameters",
            [](FileWriter& w, const py::object& destination, const std::vector<ParamId>& parameter_ids) {
                // pybind11/stl.h has already copied the Python sequence into the vector, so the
                // writer does not see later changes to the list.
                w.write_parameters(path_argument(destination), parameter_ids);
            },
            py::arg("destination"), py::arg("parameter_ids"), kWriteParametersDoc);
    // A second name for the same type object, not a subclass: isinstance works with either name,
    // and __name__ remains DatabaseWriter.
    m.attr("FileWriter") = writer;
}
