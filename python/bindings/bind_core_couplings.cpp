// QCDConstants, QCDProvider and QEDProvider of pytolvarin.core: the running
// couplings and quark masses and the QCD constants behind them.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CoreBindings.h"

#include "Core/adapters/QCDProvider.h"
#include "Core/adapters/QEDProvider.h"
#include "Core/domain/AlphasConfig.h"
#include "Core/domain/MassConfig.h"
#include "Core/infrastructure/QCDConstants.h"

#include <memory>
#include <vector>

namespace py = pybind11;

namespace {

using Rows = std::vector<std::vector<double>>;

// Each read builds new lists: the record itself is constant.
Rows rows_of(const double (&table)[6][3]) {
    Rows rows;
    for (const auto& row : table) rows.emplace_back(std::begin(row), std::end(row));
    return rows;
}

void bind_qcd_constants(py::module_& m) {
    // No constructor: instances come from QCDProvider.get_constants.
    py::class_<QCDConstants, std::unique_ptr<QCDConstants>> constants(m, "QCDConstants");
    // A static property keeps no docstring of its own: the getter carries it.
    const auto constant = [&constants](const char* name, auto read, const char* doc) {
        constants.def_property_readonly_static(name, py::cpp_function(read, py::doc(doc)));
    };
    constant("Nc", [](const py::object&) { return QCDConstants::Nc; }, "The number of colours.");
    constant("C_F", [](const py::object&) { return QCDConstants::C_F; },
             "The colour factor C_F of the fundamental representation.");
    constant("C_A", [](const py::object&) { return QCDConstants::C_A; },
             "The colour factor C_A of the adjoint representation.");
    constant("beta", [](const py::object&) { return rows_of(QCDConstants::beta); },
             "The coefficients beta0, beta1, beta2 of the coupling's beta function, row nf - 1 for\n"
             "nf active flavours (nf = 1 to 6).");
    constant("gamma", [](const py::object&) { return rows_of(QCDConstants::gamma); },
             "The coefficients gamma0, gamma1, gamma2 of the quark-mass anomalous dimension, row\n"
             "nf - 1 for nf active flavours (nf = 1 to 6).");
}

void bind_providers(py::module_& m) {
    py::class_<QCDProvider, std::shared_ptr<QCDProvider>>(m, "QCDProvider")
        .def(py::init<>())
        .def("compute_alphas", py::overload_cast<AlphasConfig>(&QCDProvider::operator(), py::const_),
             py::arg("alpha_config"), "alpha_s at the configuration's scale, run from the database's alpha_s(M_Z).")
        .def("compute_mass", py::overload_cast<MassConfig>(&QCDProvider::operator(), py::const_),
             py::arg("mass_config"), "The MS-bar mass of the configuration's quark at its scale, in GeV.")
        // The constant record is static: Python refers to it and never frees it.
        .def("get_constants", &QCDProvider::get_constants, py::return_value_policy::reference,
             "The colour factors and coefficients the running uses (QCDConstants).");
    py::class_<QEDProvider, std::shared_ptr<QEDProvider>>(m, "QEDProvider")
        .def(py::init<>())
        .def("compute_alphaem", &QEDProvider::operator(), py::arg("alpha_config"),
             "The electromagnetic coupling at the configuration's scale.");
}

}  // namespace

void bind_core_couplings(py::module_& m) {
    bind_qcd_constants(m);
    bind_providers(m);
}
