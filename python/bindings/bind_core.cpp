// pytolvarin.core: the facade, its configuration and the tools on the
// parameter database. The classes are registered in one fixed order (a
// signature names only classes registered before it); the groups live in
// bind_core_*.cpp.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "BindEnum.h"
#include "CoreBindings.h"
#include "Submodules.h"

#include "Core/domain/APIPath.h"
#include "Core/domain/ExternalFlag.h"
#include "Core/domain/ParameterMode.h"
#include "Core/domain/TolvarinConfig.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace py = pybind11;

namespace {

namespace fs = std::filesystem;

void bind_path(py::module_& m) {
    py::class_<fs::path, std::unique_ptr<fs::path>>(m, "Path")
        .def(py::init<const std::string&>())
        .def("__str__", [](const fs::path& path) { return path.string(); });
    py::implicitly_convertible<std::string, fs::path>();
}

void bind_module_enums(py::module_& m) {
    bind_enum<ExternalFlag>(m, "ExternalFlag",
                            {{"IS_LHA_SPECTRUM", ExternalFlag::IS_LHA_SPECTRUM},
                             {"HAS_WILSON_INPUT", ExternalFlag::HAS_WILSON_INPUT},
                             {"HAS_TH_OBSERVABLE_INPUT", ExternalFlag::HAS_TH_OBSERVABLE_INPUT},
                             {"TOL_AS_SM_MARTY", ExternalFlag::TOL_AS_SM_MARTY}});
    bind_enum<APIPath>(m, "APIPath",
                       {{"LHA_PATH", APIPath::LHA_PATH},
                        {"ASSETS_ROOT", APIPath::ASSETS_ROOT},
                        {"DEFAULT_PARAM_VALUES", APIPath::DEFAULT_PARAM_VALUES},
                        {"DEFAULT_OBS_VALUES", APIPath::DEFAULT_OBS_VALUES},
                        {"DEFAULT_PARAM_CORR", APIPath::DEFAULT_PARAM_CORR},
                        {"DEFAULT_OBS_CORR", APIPath::DEFAULT_OBS_CORR},
                        {"DEFAULT_NUISANCES", APIPath::DEFAULT_NUISANCES},
                        {"USER_SM_PARAMS", APIPath::USER_SM_PARAMS},
                        {"USER_FLAVOR_PARAMS", APIPath::USER_FLAVOR_PARAMS},
                        {"USER_DECAY_PARAMS", APIPath::USER_DECAY_PARAMS},
                        {"USER_OBS_VALUES", APIPath::USER_OBS_VALUES},
                        {"USER_PARAM_CORR", APIPath::USER_PARAM_CORR},
                        {"USER_OBS_CORR", APIPath::USER_OBS_CORR},
                        {"USER_NUISANCES", APIPath::USER_NUISANCES},
                        {"PARAM_MAPPING_DIR", APIPath::PARAM_MAPPING_DIR},
                        {"TEMPLATE_DIR", APIPath::TEMPLATE_DIR},
                        {"SPECTRUM_DIR", APIPath::SPECTRUM_DIR},
                        {"MARTY_TEMP_DIR", APIPath::MARTY_TEMP_DIR}});
    bind_enum<ParameterMode>(m, "ParameterMode",
                             {{"FIXED", ParameterMode::FIXED}, {"SHIFTABLE", ParameterMode::SHIFTABLE}});
}

// A field read from Python is a copy: a Path or enumerator read from a
// configuration stays valid whatever later happens to the configuration.
template <class Field>
void def_field(py::class_<TolvarinConfig, std::unique_ptr<TolvarinConfig>>& cls, const char* name,
               Field TolvarinConfig::*field) {
    cls.def_property(
        name, [field](const TolvarinConfig& config) { return config.*field; },
        [field](TolvarinConfig& config, Field value) { config.*field = std::move(value); });
}

void bind_config(py::module_& m) {
    // `flags` is read as a new dict and assigned whole: editing the dict read
    // from it changes nothing.
    py::class_<TolvarinConfig, std::unique_ptr<TolvarinConfig>> cls(m, "TolvarinConfig");
    cls.def(py::init<>());
    def_field(cls, "flags", &TolvarinConfig::flags);
    def_field(cls, "model", &TolvarinConfig::model);
    def_field(cls, "mty_model_name", &TolvarinConfig::mty_model_name);
    def_field(cls, "mty_model_path", &TolvarinConfig::mty_model_path);
    def_field(cls, "mty_bsm_mapping_path", &TolvarinConfig::mty_bsm_mapping_path);
}

}  // namespace

void bind_core_module(py::module_& m) {
    bind_path(m);
    bind_module_enums(m);
    bind_core_parameters(m);
    bind_config(m);
    bind_core_mutators(m);
    bind_core_readers(m);
    bind_core_correlations(m);
    bind_core_dependencies(m);
    bind_core_couplings(m);
    bind_core_adapters(m);
}
