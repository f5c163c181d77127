// ParameterShifter and ParameterSetter of pytolvarin.core: the two ways a
// script changes a value of the database.
#include <pybind11/pybind11.h>

#include "CoreBindings.h"

#include "Common/ParamId.h"
#include "Core/adapters/ParameterSetter.h"
#include "Core/adapters/ParameterShifter.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

#include <memory>

namespace py = pybind11;

namespace {

// A mutator class fits this template when it can be default-constructed and has mutate and
// change_mode. Only the Python name and the help of mutate vary between instantiations.
template <class Mutator>
void bind_mutator(py::module_& m, const char* name, const char* mutate_doc) {
    // No common base is declared, so Python sees the resulting classes as unrelated, although
    // their methods have the same names and arguments.
    py::class_<Mutator, std::shared_ptr<Mutator>>(m, name)
        .def(py::init<>())
        .def("mutate", &Mutator::mutate, py::arg("pid"), py::arg("value"), mutate_doc)
        .def("change_mode", &Mutator::change_mode, py::arg("pid"), py::arg("mode"),
             "Set whether the entry may be shifted (ParameterMode).");
}

}  // namespace

// Both classes take the same call, mutate(pid, value), but the value means different things: a
// shift on top of the central value for one, the content of the entry for the other. Swapping the
// classes in a script raises no argument error.
void bind_core_mutators(py::module_& m) {
    bind_mutator<ParameterShifter>(m, "ParameterShifter",
                                   "Add ``value`` as the shift of the entry ``pid`` of the calling thread's\n"
                                   "parameters (the central value is kept).");
    bind_mutator<ParameterSetter>(m, "ParameterSetter",
                                  "Write ``value`` into the entry ``pid`` of the calling thread's parameters,\n"
                                  "creating it when its block lacks it. While the Wilson coefficients are user\n"
                                  "input, a write to the EW_SCALE block is refused with a warning.");
}
