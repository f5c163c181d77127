// CorrelationProvider of pytolvarin.core: correlations of parameters and of
// experimental measurements stored in the database.
#include <pybind11/pybind11.h>

#include "CoreBindings.h"

#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "Core/adapters/CorrelationProvider.h"

#include <memory>
#include <string>

namespace py = pybind11;

namespace {

using C = CorrelationProvider;
using Type = C::CorrelationType;
using ObservableId = SymbolId<ObservableTag>;

// The six argument lists, in the order overloads are tried: the same for the
// correlation itself (__call__) and for whether it is not zero (exists).
template <class Result, class Class>
void def_lookups(Class& cls, const char* name, Result (C::*by_param)(const ParamId&, const ParamId&, Type) const,
                 Result (C::*by_measurement)(const ExperimentObs&, const ExperimentObs&, Type) const,
                 Result (C::*by_enum)(const std::string&, Observables, Observables, Type) const,
                 Result (C::*by_id)(const std::string&, const ObservableId&, const ObservableId&, Type) const,
                 Result (C::*by_bin)(const std::string&, const BinnedObservableId&, const BinnedObservableId&, Type)
                     const,
                 Result (C::*across)(const std::string&, const BinnedObservableId&, const std::string&,
                                     const BinnedObservableId&, Type) const) {
    // The forms share one Python name, and the argument count separates them first: three for
    // parameters and measurements, four with one experiment, five with two experiments. The three
    // forms taking four arguments differ only in the type of obs_1 and obs_2, so there the
    // registration order decides which is tried first. When no form fits, Python raises a
    // TypeError.
    cls.def(name, by_param, py::arg("pid_1"), py::arg("pid_2"), py::arg("type"))
        .def(name, by_measurement, py::arg("obs_1"), py::arg("obs_2"), py::arg("type"))
        .def(name, by_enum, py::arg("experiment"), py::arg("obs_1"), py::arg("obs_2"), py::arg("type"))
        .def(name, by_id, py::arg("experiment"), py::arg("obs_1"), py::arg("obs_2"), py::arg("type"))
        .def(name, by_bin, py::arg("experiment"), py::arg("obs_1"), py::arg("obs_2"), py::arg("type"))
        .def(name, across, py::arg("exp_1"), py::arg("obs_1"), py::arg("exp_2"), py::arg("obs_2"), py::arg("type"));
}

}  // namespace

void bind_core_correlations(py::module_& m) {
    // The class object is kept in a variable because it is used again below: as the scope of the
    // enum and as the target of both def_lookups calls.
    py::class_<C, std::shared_ptr<C>> cls(m, "CorrelationProvider");
    // The enum is nested in the class and its values are not exported, so a script writes
    // CorrelationProvider.CorrelationType.STAT. Registering it before the lookups lets their
    // signatures show its Python name.
    py::enum_<Type>(cls, "CorrelationType")
        .value("STAT", Type::STAT)
        .value("SYST", Type::SYST)
        .value("COMBINED", Type::COMBINED);
    cls.def(py::init<>());
    // The six equal-looking arguments are six different functions: each position has its own
    // parameter type in def_lookups, and that type selects the matching overload. Result is given
    // explicitly as double here and as bool for exists, so both names accept the same argument
    // lists.
    def_lookups<double>(cls, "__call__", &C::operator(), &C::operator(), &C::operator(), &C::operator(),
                        &C::operator(), &C::operator());
    def_lookups<bool>(cls, "exists", &C::exists, &C::exists, &C::exists, &C::exists, &C::exists, &C::exists);
}
