// The configuration records of the configurable decays as Python classes,
// with their enumerations nested in the classes.
#include "ObservableBindings.h"

#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/Decays/BDlnuConfig.h"
#include "BusinessLogic/domain/Decays/BDstarlnuConfig.h"
#include "BusinessLogic/domain/Decays/KllDecayConfig.h"

#include <pybind11/options.h>
#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace observable_configs {

const char* const kDecayConfigDoc = R"(
Base decay-configuration marker used by configurable decay implementations.

DecayConfig has no fields. Some concrete configuration records derive from it,
while older ones are handed over as they are; all of them reach
``ObservableInterface.set_decay_config`` through typed overloads.
)";

const char* const kBDlnuConfigDoc = R"(
Configuration for the B -> D l nu decay engine.

Attributes:
    charge: B-meson charge convention used by the decay implementation.
)";

const char* const kBDstarlnuConfigDoc = R"(
Configuration for the B -> D* l nu decay engine.

Attributes:
    charge: B-meson charge convention used by the decay implementation.
)";

const char* const kKllDecayConfigDoc = R"(
Configuration for the K_L,S -> l+ l- decay engine.

Attributes:
    N_L_sign: Sign convention for the K_L -> gamma gamma long-distance term.
    gen: Lepton generation encoded as the integer convention of the decay engine (1 = e, 2 = mu, 3 = tau).
)";

// The charge record of B -> D(*) l nu: the nested BCharge, the constructor
// and the one property.
template <class Record>
void bind_charge_record(py::class_<Record, DecayConfig>& record, const std::string& class_name,
                        const char* constructor_doc) {
    const std::string enum_doc = "B charge option for " + class_name + ".";
    // The docstring is the sentence alone, without the generated member list.
    py::options options;
    options.disable_enum_members_docstring();
    py::enum_<typename Record::B_Charge>(record, "BCharge", enum_doc.c_str())
        .value("B_0", Record::B_Charge::B_0)
        .value("B_PLUS", Record::B_Charge::B_PLUS);
    record.def(py::init<>(), constructor_doc)
        .def_readwrite("charge", &Record::charge, "B-meson charge option.");
}

}  // namespace observable_configs

void bind_decay_configs(py::module_& m) {
    using namespace observable_configs;
    py::class_<DecayConfig>(m, "DecayConfig", kDecayConfigDoc)
        .def(py::init<>(), "Create an empty base decay configuration.");

    py::class_<BDlnuConfig, DecayConfig> b_d(m, "BDlnuConfig", kBDlnuConfigDoc);
    bind_charge_record(b_d, "BDlnuConfig", "Create a B -> D l nu configuration with backend defaults.");

    py::class_<BDstarlnuConfig, DecayConfig> b_dstar(m, "BDstarlnuConfig", kBDstarlnuConfigDoc);
    bind_charge_record(b_dstar, "BDstarlnuConfig", "Create a B -> D* l nu configuration with backend defaults.");

    py::class_<KllDecayConfig>(m, "KllDecayConfig", kKllDecayConfigDoc)
        .def(py::init<>(), "Create a K -> l+ l- configuration with backend defaults.")
        .def_readwrite("N_L_sign", &KllDecayConfig::N_L_sign, "Sign convention for the long-distance K_L contribution.")
        .def_readwrite("gen", &KllDecayConfig::gen, "Lepton-generation integer used by the backend.");
}
