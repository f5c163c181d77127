// The configuration records of the configurable decays as Python classes,
// with their enumerations nested in the classes.
#include "ObservableBindings.h"

#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/Decays/BDlnuConfig.h"
#include "BusinessLogic/domain/Decays/BDstarlnuConfig.h"
#include "BusinessLogic/domain/Decays/BKllConfig.h"
#include "BusinessLogic/domain/Decays/BKstarGammaConfig.h"
#include "BusinessLogic/domain/Decays/BKstarllConfig.h"
#include "BusinessLogic/domain/Decays/BXsllConfig.h"
#include "BusinessLogic/domain/Decays/BsPhiConfig.h"
#include "BusinessLogic/domain/Decays/KllDecayConfig.h"
#include "BusinessLogic/domain/Decays/LbLllConfig.h"

#include <pybind11/options.h>
#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace observable_configs {

// Exposes the settings records of the configurable decays to Python as mutable objects with
// enumerations for their choices. The entry point at the end registers the base class first, then
// the enumerations shared between records, then the records themselves. Each record gets a default
// constructor and read-write properties that go straight to the C++ fields, and its own
// enumerations are nested in its class. Enumerator names are not exported into the enclosing
// scope, so Python code writes the enumeration's name in front of them. The docstrings are kept as
// constants ahead of the registration code.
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

const char* const kBKllConfigDoc = R"(
Configuration for the exclusive B -> K l+ l- decay engine.

Attributes:
    ff_src: Source of B -> K form factors.
    ff_type: Full or soft form-factor treatment.
    charge: B-meson charge convention.
    gen: Lepton generation.
    n_threads: Number of worker threads requested by the decay implementation.
)";

const char* const kBKstarllConfigDoc = R"(
Configuration for the exclusive B -> K* l+ l- decay engine.

Attributes:
    ff_src: Source of B -> K* form factors.
    ff_type: Full or soft form-factor treatment.
    power_corr_impl: Non-factorisable power-correction prescription.
    charge: B-meson charge convention.
    gen: Lepton generation.
    n_threads: Number of worker threads requested by the decay implementation.
)";

const char* const kBKstarGammaConfigDoc = R"(
Configuration for the exclusive B -> K* gamma decay engine.

Attributes:
    ff_src: Source of B -> K* form factors.
    charge: B-meson charge convention.
)";

const char* const kBsPhiConfigDoc = R"(
Configuration for the exclusive Bs -> phi l+ l- decay engine.

Attributes:
    ff_src: Source of Bs -> phi form factors.
    ff_type: Full or soft form-factor treatment.
    gen: Lepton generation.
    n_threads: Number of worker threads requested by the decay implementation.
)";

const char* const kBXsllConfigDoc = R"(
Configuration for the inclusive B -> X_s l+ l- decay engine.

Attributes:
    gen: Lepton generation.
)";

const char* const kKllDecayConfigDoc = R"(
Configuration for the K_L,S -> l+ l- decay engine.

Attributes:
    N_L_sign: Sign convention for the K_L -> gamma gamma long-distance term.
    gen: Lepton generation encoded as the integer convention of the decay engine (1 = e, 2 = mu, 3 = tau).
)";

const char* const kLbLllConfigDoc = R"(
Configuration for the Lambda_b -> Lambda l+ l- decay engine.

Attributes:
    ff_src: Source of Lambda_b -> Lambda form factors.
    gen: Lepton generation.
    n_threads: Number of worker threads requested by the decay implementation.
)";

// The charge record of B -> D(*) l nu: the nested BCharge, the constructor
// and the one property.
template <class Record>
void bind_charge_record(py::class_<Record, DecayConfig>& record, const std::string& class_name,
                        const char* constructor_doc) {
    // Gives, for example, "B charge option for BDlnuConfig.". A local string is enough, because
    // pybind11 copies the text when it creates the type.
    const std::string enum_doc = "B charge option for " + class_name + ".";
    // The docstring is the sentence alone, without the generated member list.
    py::options options;
    // The setting is read while an enumeration is being created, so it has to precede the
    // py::enum_ below. The options object restores the previous setting when the function returns.
    options.disable_enum_members_docstring();
    // Passing record as the scope makes this BDlnuConfig.BCharge or BDstarlnuConfig.BCharge in
    // Python. pybind11 refuses to register one C++ type twice, so B_Charge must be a distinct type
    // in each Record this template is used with.
    py::enum_<typename Record::B_Charge>(record, "BCharge", enum_doc.c_str())
        .value("B_0", Record::B_Charge::B_0)
        .value("B_PLUS", Record::B_Charge::B_PLUS);
    // Defined after the enumeration so that the property's signature can show its Python name. The
    // setter accepts members of this record's BCharge only: assigning a plain integer raises
    // TypeError.
    record.def(py::init<>(), constructor_doc)
        .def_readwrite("charge", &Record::charge, "B-meson charge option.");
}

void bind_bkll_config(py::module_& m) {
    // Held in a variable because the class object is needed as the scope of the nested
    // enumerations before its constructor and properties are added.
    py::class_<BKllConfig, DecayConfig> record(m, "BKllConfig", kBKllConfigDoc);
    py::options options;
    // Applies to both enumerations below and ends with the function, when options is destroyed.
    options.disable_enum_members_docstring();
    py::enum_<BKllConfig::B_Charge>(record, "BCharge", "B charge option for BKllConfig.")
        .value("B_0", BKllConfig::B_Charge::B_0)
        .value("B_PLUS", BKllConfig::B_Charge::B_PLUS);
    // Nested like BCharge, so the members are reached as BKllConfig.Lepton.MU. The Lepton of
    // another record is a different type and is not accepted by gen here.
    py::enum_<BKllConfig::Lepton>(record, "Lepton", "Lepton generation option for BKllConfig.")
        .value("E", BKllConfig::Lepton::E)
        .value("MU", BKllConfig::Lepton::MU)
        .value("TAU", BKllConfig::Lepton::TAU);
    // A new object holds whatever defaults the C++ record initialises, and no default is repeated
    // here. The types of ff_src and ff_type are module-level enumerations, which
    // bind_decay_configs registers before it calls this function.
    record.def(py::init<>(), "Create a B -> K l+ l- configuration with backend defaults.")
        .def_readwrite("ff_src", &BKllConfig::ff_src, "B -> pseudoscalar form-factor source.")
        .def_readwrite("ff_type", &BKllConfig::ff_type, "Form-factor treatment, full or soft.")
        .def_readwrite("charge", &BKllConfig::charge, "B-meson charge option.")
        .def_readwrite("gen", &BKllConfig::gen, "Lepton generation.")
        .def_readwrite("n_threads", &BKllConfig::n_threads, "Number of worker threads.");
}

void bind_bkstarll_config(py::module_& m) {
    // Repeats the pattern of bind_bkll_config with one more enumeration, for the power
    // corrections, and a vector form-factor source in place of the pseudoscalar one.
    py::class_<BKstarllConfig, DecayConfig> record(m, "BKstarllConfig", kBKstarllConfigDoc);
    py::options options;
    options.disable_enum_members_docstring();
    // The Python name drops the underscores of the C++ type, while the property that holds the
    // choice is called power_corr_impl.
    py::enum_<BKstarllConfig::Power_Corrections_Impl>(record, "PowerCorrectionsImpl",
                                                      "Power-correction model for BKstarllConfig.")
        .value("BFS", BKstarllConfig::Power_Corrections_Impl::BFS)
        .value("BCvDV", BKstarllConfig::Power_Corrections_Impl::BCvDV)
        .value("KMPW", BKstarllConfig::Power_Corrections_Impl::KMPW);
    py::enum_<BKstarllConfig::B_Charge>(record, "BCharge", "B charge option for BKstarllConfig.")
        .value("B_0", BKstarllConfig::B_Charge::B_0)
        .value("B_PLUS", BKstarllConfig::B_Charge::B_PLUS);
    py::enum_<BKstarllConfig::Lepton>(record, "Lepton", "Lepton generation option for BKstarllConfig.")
        .value("E", BKstarllConfig::Lepton::E)
        .value("MU", BKstarllConfig::Lepton::MU)
        .value("TAU", BKstarllConfig::Lepton::TAU);
    // The properties store values without checking how they combine. Each assignment is tested
    // only for its own type.
    record.def(py::init<>(), "Create a B -> K* l+ l- configuration with backend defaults.")
        .def_readwrite("ff_src", &BKstarllConfig::ff_src, "B -> vector form-factor source.")
        .def_readwrite("ff_type", &BKstarllConfig::ff_type, "Form-factor treatment, full or soft.")
        .def_readwrite("power_corr_impl", &BKstarllConfig::power_corr_impl, "Power-correction prescription.")
        .def_readwrite("charge", &BKstarllConfig::charge, "B-meson charge option.")
        .def_readwrite("gen", &BKstarllConfig::gen, "Lepton generation.")
        .def_readwrite("n_threads", &BKstarllConfig::n_threads, "Number of worker threads.");
}

void bind_bkstar_gamma_config(py::module_& m) {
    // The final state has a photon instead of a lepton pair, so there is no Lepton enumeration and
    // no gen property.
    py::class_<BKstarGammaConfig, DecayConfig> record(m, "BKstarGammaConfig", kBKstarGammaConfigDoc);
    py::options options;
    options.disable_enum_members_docstring();
    py::enum_<BKstarGammaConfig::B_Charge>(record, "BCharge", "B charge option for BKstarGammaConfig.")
        .value("B_0", BKstarGammaConfig::B_Charge::B_0)
        .value("B_PLUS", BKstarGammaConfig::B_Charge::B_PLUS);
    // ff_src uses the same vector form-factor enumeration as BKstarllConfig, so one Python value
    // can be assigned to both records.
    record.def(py::init<>(), "Create a B -> K* gamma configuration with backend defaults.")
        .def_readwrite("ff_src", &BKstarGammaConfig::ff_src, "B -> vector form-factor source.")
        .def_readwrite("charge", &BKstarGammaConfig::charge, "B-meson charge option.");
}

// Not derived from DecayConfig: the record is handed over as it is.
void bind_bsphi_config(py::module_& m) {
    // Without the base in the template arguments, isinstance(config, DecayConfig) is False in
    // Python and a C++ parameter of type DecayConfig does not accept the object. It therefore
    // needs an overload naming its own type. There is no charge property either.
    py::class_<BsPhiConfig> record(m, "BsPhiConfig", kBsPhiConfigDoc);
    py::options options;
    options.disable_enum_members_docstring();
    py::enum_<BsPhiConfig::Lepton>(record, "Lepton", "Lepton generation option for BsPhiConfig.")
        .value("E", BsPhiConfig::Lepton::E)
        .value("MU", BsPhiConfig::Lepton::MU)
        .value("TAU", BsPhiConfig::Lepton::TAU);
    record.def(py::init<>(), "Create a Bs -> phi l+ l- configuration with backend defaults.")
        .def_readwrite("ff_src", &BsPhiConfig::ff_src, "Bs -> phi form-factor source.")
        .def_readwrite("ff_type", &BsPhiConfig::ff_type, "Form-factor treatment, full or soft.")
        .def_readwrite("gen", &BsPhiConfig::gen, "Lepton generation.")
        .def_readwrite("n_threads", &BsPhiConfig::n_threads, "Number of worker threads.");
}

void bind_bxsll_config(py::module_& m) {
    // The inclusive decay has the lepton generation as its one setting: no form-factor source,
    // charge or thread count.
    py::class_<BXsllConfig, DecayConfig> record(m, "BXsllConfig", kBXsllConfigDoc);
    py::options options;
    options.disable_enum_members_docstring();
    py::enum_<BXsllConfig::Lepton>(record, "Lepton", "Lepton generation option for BXsllConfig.")
        .value("E", BXsllConfig::Lepton::E)
        .value("MU", BXsllConfig::Lepton::MU)
        .value("TAU", BXsllConfig::Lepton::TAU);
    // gen takes a member of the Lepton nested above, for example BXsllConfig.Lepton.TAU.
    record.def(py::init<>(), "Create a B -> X_s l+ l- configuration with backend defaults.")
        .def_readwrite("gen", &BXsllConfig::gen, "Lepton generation.");
}

}  // namespace observable_configs

void bind_decay_configs(py::module_& m) {
    using namespace observable_configs;
    // Must come before the records that name DecayConfig as their base: pybind11 raises an error
    // at import when a class refers to a base it does not know yet.
    py::class_<DecayConfig>(m, "DecayConfig", kDecayConfigDoc)
        .def(py::init<>(), "Create an empty base decay configuration.");

    {
        // The surrounding braces limit the setting to the shared enumerations. The helper
        // functions called later set it again for themselves.
        py::options options;
        options.disable_enum_members_docstring();
        // The only enumeration whose members carry docstrings. The class
        // docstring lists them as a plain string: pydoc, and so help(), shows
        // nothing of the property pybind11 would make of it otherwise.
        const struct {
            // One table feeds both the class docstring and the registered members, so a scheme
            // added here appears in both.
            const char* name;
            B_FF_Type value;
            const char* doc;
        } ff_type_members[] = {{"FULL", B_FF_Type::FULL, "Use full form factors."},
                               {"SOFT", B_FF_Type::SOFT, "Use soft form-factor approximation."}};
        // The loop appends one indented entry per member, the first being "FULL : Use full form
        // factors.", with a blank line between entries.
        std::string ff_type_doc = "\nChoice of form-factor scheme for exclusive B decays.\n\nMembers:\n";
        for (const auto& member : ff_type_members) {
            // The explicit std::string starts the concatenation, since two character pointers
            // cannot be added in C++.
            ff_type_doc += std::string("\n  ") + member.name + " : " + member.doc + "\n";
        }
        // Named because the members are added in a loop afterwards. The text is copied, so
        // ff_type_doc may go out of scope at the closing brace.
        py::enum_<B_FF_Type> ff_type(m, "B_FF_Type", ff_type_doc.c_str());
        for (const auto& member : ff_type_members) ff_type.value(member.name, member.value, member.doc);
        // The shared enumerations belong to the module, not to a class, because they describe form
        // factors rather than a single record.
        py::enum_<BP_FF_Src>(m, "BP_FF_Src", "\nSource of B -> pseudoscalar form factors used by BKllConfig.\n")
            .value("AS", BP_FF_Src::AS)
            .value("GRvDV", BP_FF_Src::GRvDV)
            .value("GKvD_SR_LAT", BP_FF_Src::GKvD_SR_LAT)
            .value("GKvD_SR", BP_FF_Src::GKvD_SR)
            .value("FLAG24", BP_FF_Src::FLAG24)
            .value("HPQCD22", BP_FF_Src::HPQCD22);
        // GRvDV, GKvD_SR_LAT and GKvD_SR are also members of BP_FF_Src. They do not clash, because
        // members stay inside their enumeration; calling export_values on both would put the same
        // names into the module twice.
        py::enum_<BV_FF_Src>(
            m, "BV_FF_Src",
            "\nSource of B -> vector form factors used by BKstarllConfig, BKstarGammaConfig and BsPhiConfig.\n")
            .value("BSZ_SR_LAT", BV_FF_Src::BSZ_SR_LAT)
            .value("BSZ_SR", BV_FF_Src::BSZ_SR)
            .value("GRvDV", BV_FF_Src::GRvDV)
            .value("GKvD_SR_LAT", BV_FF_Src::GKvD_SR_LAT)
            .value("GKvD_SR", BV_FF_Src::GKvD_SR)
            .value("HLMW", BV_FF_Src::HLMW);
        // With a single member registered, LbL_FF_Src.DM is the only source that can be named from
        // Python.
        py::enum_<LbL_FF_Src>(m, "LbL_FF_Src",
                              "\nSource of Lambda_b -> Lambda form factors used by LbLllConfig.\n\n"
                              "Only the sources available in the current build are exposed.\n")
            .value("DM", LbL_FF_Src::DM);
    }

    py::class_<BDlnuConfig, DecayConfig> b_d(m, "BDlnuConfig", kBDlnuConfigDoc);
    // The class has to exist before the call, since the template adds the enumeration and the
    // property to it. The class name is passed as text only for the enumeration's docstring.
    bind_charge_record(b_d, "BDlnuConfig", "Create a B -> D l nu configuration with backend defaults.");

    py::class_<BDstarlnuConfig, DecayConfig> b_dstar(m, "BDstarlnuConfig", kBDstarlnuConfigDoc);
    bind_charge_record(b_dstar, "BDstarlnuConfig", "Create a B -> D* l nu configuration with backend defaults.");

    // From here on the helpers depend on the base class and the enumerations above, but not on
    // each other, so their order is free.
    bind_bkll_config(m);
    bind_bkstarll_config(m);
    bind_bkstar_gamma_config(m);
    bind_bsphi_config(m);
    bind_bxsll_config(m);

    // Another record without the DecayConfig base. Its gen is a number and not a nested
    // enumeration, so assignment checks the type but not the range: a value outside the three
    // listed in the docstring is stored without an error.
    py::class_<KllDecayConfig>(m, "KllDecayConfig", kKllDecayConfigDoc)
        .def(py::init<>(), "Create a K -> l+ l- configuration with backend defaults.")
        .def_readwrite("N_L_sign", &KllDecayConfig::N_L_sign, "Sign convention for the long-distance K_L contribution.")
        .def_readwrite("gen", &KllDecayConfig::gen, "Lepton-generation integer used by the backend.");

    // Also registered without the DecayConfig base. The variable serves as the scope of the nested
    // Lepton.
    py::class_<LbLllConfig> lbl(m, "LbLllConfig", kLbLllConfigDoc);
    {
        // The options object of the earlier block is gone by now, so the setting must be made
        // again, or this enumeration's docstring would include the generated member list.
        py::options options;
        options.disable_enum_members_docstring();
        py::enum_<LbLllConfig::Lepton>(lbl, "Lepton", "Lepton generation option for LbLllConfig.")
            .value("E", LbLllConfig::Lepton::E)
            .value("MU", LbLllConfig::Lepton::MU)
            .value("TAU", LbLllConfig::Lepton::TAU);
    }
    // Placed after the inner block so that Lepton is already known when the signature of gen is
    // generated. ff_src takes the module-level LbL_FF_Src.
    lbl.def(py::init<>(), "Create a Lambda_b -> Lambda l+ l- configuration with backend defaults.")
        .def_readwrite("ff_src", &LbLllConfig::ff_src, "Lambda_b -> Lambda form-factor source.")
        .def_readwrite("gen", &LbLllConfig::gen, "Lepton generation.")
        .def_readwrite("n_threads", &LbLllConfig::n_threads, "Number of worker threads.");
}
