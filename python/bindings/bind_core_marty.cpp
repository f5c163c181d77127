// MartyPath and MartyAdapter of pytolvarin.core: where the MARTY code finds
// its model, mappings, templates and cache.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "BindEnum.h"
#include "CoreBindings.h"

#include "Core/adapters/MartyAdapter.h"
#include "Core/domain/MartyPath.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace py = pybind11;

// Paths cross into Python as plain strings. The pybind11/stl.h header used here converts optionals
// and containers but not filesystem paths, so the lambdas below call string() themselves.
void bind_core_marty(py::module_& m) {
    // The enum is registered before the adapter so that the adapter's signatures show its Python
    // name. The names are listed by hand: an enumerator added to MartyPath gets its Python name
    // only when a pair is added here too.
    bind_enum<MartyPath>(m, "MartyPath",
                         {{"MODEL_FILE", MartyPath::MODEL_FILE},
                          {"SM_MODEL_FILE", MartyPath::SM_MODEL_FILE},
                          {"TEMPLATE_DIR", MartyPath::TEMPLATE_DIR},
                          {"PARAM_MAPPING_DIR", MartyPath::PARAM_MAPPING_DIR},
                          {"SM_MAPPING_FILE", MartyPath::SM_MAPPING_FILE},
                          {"BSM_MAPPING_FILE", MartyPath::BSM_MAPPING_FILE},
                          {"MARTY_TEMP_DIR", MartyPath::MARTY_TEMP_DIR}});
    using A = MartyAdapter;
    py::class_<A, std::shared_ptr<A>>(m, "MartyAdapter")
        .def(py::init<>())
        .def("get_path", [](A& adapter, MartyPath path) { return adapter.get_path(path).string(); }, py::arg("path"),
             "Where the MARTY code finds this file or directory. Fails when the configuration does not\n"
             "name it (MODEL_FILE, BSM_MAPPING_FILE) or the packaged SM model header is missing.")
        .def(
            "get_optional_path",
            [](A& adapter, MartyPath path) -> std::optional<std::string> {
                // The result is tested before it is dereferenced, since reading an empty optional
                // is undefined behaviour. An empty result becomes std::nullopt, which pybind11
                // hands to the script as None; otherwise the path is returned as text.
                auto found = adapter.get_optional_path(path);
                if (!found) return std::nullopt;
                return found->string();
            },
            py::arg("path"), "As get_path, but None for a BSM mapping file the configuration does not name.")
        .def("check_flag", &A::check_flag, py::arg("flag"), "Whether this InternalFlag of the database is set.")
        .def("get_marty_model_name", &A::get_marty_model_name,
             "The configured MARTY model name (TolvarinConfig.mty_model_name); fails when it is unset.")
        .def("__repr__", [](const A& adapter) { return "<MartyAdapter: model=" + adapter.get_marty_model_name() + ">"; });
}
