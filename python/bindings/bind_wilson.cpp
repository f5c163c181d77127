// pytolvarin.wilson: the Wilson facade and the run-time definitions of
// coefficients and groups, in the sub-submodule wilson_interface; the other
// four sub-submodules hold only their docstrings.
#include <pybind11/pybind11.h>

#include "Submodules.h"
#include "WilsonBindings.h"

#include "Core/domain/WilsonBlocksLock.h"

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

// A thread that must wait for the Wilson blocks waits without the
// interpreter lock: the thread that holds them may need it for a script's
// callable.
void wait_without_interpreter_lock(void (*wait)(void*), void* state) {
    if (PyGILState_Check()) {
        py::gil_scoped_release release;
        wait(state);
    } else {
        wait(state);
    }
}

}  // namespace bind_wilson_detail

void bind_wilson_module(py::module_& m) {
    WilsonBlocksLock::set_waiter(&bind_wilson_detail::wait_without_interpreter_lock);
    py::module_ interface;
    for (const auto& sub : bind_wilson_detail::kSubSubmodules) {
        py::module_ made = m.def_submodule(sub.name, sub.doc);
        if (std::string(sub.name) == "wilson_interface") {
            interface = made;
        }
    }
    bind_wilson_interface(interface);
}
