// Parameter and DependentParameter of pytolvarin.core: single database
// entries, shared with the database when they come from it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"
#include "OwnedViews.h"
#include "PythonCallable.h"

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/ParamId.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ParamSrc.h"
#include "Core/domain/Parameter.h"
#include "Math/domain/linalg/scalar.h"

#include <memory>
#include <utility>

namespace py = pybind11;

namespace {

// The script gets its own copy of the source view, which it may keep past
// the call; the interpreter lock is held only while Python runs.
DependentParameter::Function recalculation_from(py::function function) {
    // The Python function is held through a shared_ptr so that copies of the closure below share
    // one callable. Copying the closure then changes only the shared_ptr's count, not a Python
    // reference count, which would need the interpreter lock.
    auto recalculation = std::make_shared<PythonCallable>(std::move(function));
    return [recalculation](const ParamSrc& sources, std::shared_ptr<DependentParameter> self) {
        // The lock must be taken before the view is created. Locals are destroyed in reverse
        // order, so the view is also released while the lock is still held; declaring gil after
        // view would break that.
        py::gil_scoped_acquire gil;
        py::object view = owned_view(sources);
        // The script's function receives the view and the entry itself. Whatever it returns is
        // ignored here, so it has to store its result through the second argument.
        recalculation->call(view, std::move(self));
    };
}

void bind_parameter(py::module_& m) {
    py::class_<Parameter, std::shared_ptr<Parameter>>(m, "Parameter")
        .def(py::init([] {
            // Parameter() without arguments builds a placeholder through the four-argument
            // constructor: type SM, block NullBlock, code 0, with central value and both
            // uncertainties zero. It is a standalone object, and creating it here adds nothing to
            // the database.
            const scalar_t zero(0.0);
            return std::make_shared<Parameter>(ParamId(ParameterType::SM, BlockName("NullBlock"), LhaID{0}), zero,
                                               zero, zero);
        }))
        .def(py::init<ParamId, scalar_t, scalar_t, scalar_t>(), py::arg("id"), py::arg("mean"), py::arg("std_stat"),
             py::arg("std_syst"))
        .def("get_val", &Parameter::get_val, "The value (central value plus any shift), a scalar_t.")
        .def("get_combined_std", &Parameter::get_combined_std,
             "The statistical and systematic uncertainties combined.")
        .def("get_std", &Parameter::get_std, "The uncertainties.")
        .def("get_id", &Parameter::get_id, "The entry's code.")
        .def("get_scale", &Parameter::get_scale, "The scale the value holds at (GeV).")
        .def("get_bin", &Parameter::get_bin, "The q^2 bin of a binned entry.")
        .def("set_expected", &Parameter::set_expected, "Set the central value.")
        .def("set_std", &Parameter::set_std, "Set the uncertainties.")
        .def("set_shift", &Parameter::set_shift, "Set the shift added to the central value.")
        .def("set_id", &Parameter::set_id, "Set the entry's code.")
        .def("set_mode", &Parameter::set_mode, "Set whether the entry may be shifted (ParameterMode).")
        .def("set_scale", &Parameter::set_scale, "Set the scale the value holds at.")
        .def("set_bin", &Parameter::set_bin, "Set the q^2 bin (low, high) of a binned entry.")
        .def("set_owner", &Parameter::set_owner, "Set the ParameterType the entry's code belongs to.");
}

void bind_dependent_parameter(py::module_& m) {
    // Naming Parameter as the base gives a dependent entry the methods bound for Parameter, such
    // as get_val, and lets it be passed where a Parameter is expected. Both classes need the same
    // kind of holder, shared_ptr, for this to work.
    py::class_<DependentParameter, Parameter, std::shared_ptr<DependentParameter>>(m, "DependentParameter")
        .def(py::init([](ParamId id, DependentParameter::Sources sources, py::function recalculation) {
            // Construction only stores the id, the sources and the wrapped function; this factory
            // does not call init. The script does that next, as in p = DependentParameter(id,
            // sources, f) followed by p.init(), where f takes the source view and the entry.
            return std::make_shared<DependentParameter>(std::move(id), std::move(sources),
                                                        recalculation_from(std::move(recalculation)));
        }))
        .def("init", &DependentParameter::init,
             "Register with the sources; call once. Fails when a source already depends on this\n"
             "entry.")
        .def("freeze", &DependentParameter::freeze,
             "Keep the present value: changes of the sources wait until unfreeze().")
        .def("unfreeze", &DependentParameter::unfreeze,
             "Stop keeping the value; a change of the sources made while frozen takes effect now.")
        .def("update", &DependentParameter::update,
             "Note that a source changed: the value recomputes at its next read (at unfreeze() when\n"
             "frozen), and the entries that depend on this one are told.")
        .def("dependsOn", &DependentParameter::dependsOn, py::arg("source_id"),
             "Whether the entry of this code is one of the sources.");
}

}  // namespace

// The order matters: pybind11 refuses to register DependentParameter while its base Parameter is
// unknown, and the import would fail.
void bind_core_parameters(py::module_& m) {
    bind_parameter(m);
    bind_dependent_parameter(m);
}
