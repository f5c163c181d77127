// pytolvarin.wilson: the Wilson facade and the run-time definitions of
// coefficients and groups, in the sub-submodule wilson_interface; the other
// four sub-submodules hold only their docstrings.
#include <pybind11/pybind11.h>

#include "Submodules.h"
#include "WilsonBindings.h"

namespace py = pybind11;

namespace bind_wilson_detail {

struct SubSubmodule {
    const char* name;
    const char* doc;
};

constexpr SubSubmodule kSubSubmodules[] = {
    {"coefficient_groups", "Coefficient group management"},
    {"wilson_coefficient", "Wilson coefficient management"},
    {"coefficient_manager", "Coefficient manager"},
    {"wilson_parameters", "Wilson parameters"},
    {"wilson_interface", "Wilson interface management"},
};

}  // namespace bind_wilson_detail

void bind_wilson_module(py::module_& m) {
    py::module_ interface;
    for (const auto& sub : bind_wilson_detail::kSubSubmodules) {
        py::module_ made = m.def_submodule(sub.name, sub.doc);
        if (std::string(sub.name) == "wilson_interface") {
            interface = made;
        }
    }
    bind_wilson_interface(interface);
}
