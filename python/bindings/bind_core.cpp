// pytolvarin.core: the facade, its configuration and the tools on the
// parameter database. The classes are registered in one fixed order (a
// signature names only classes registered before it); the groups live in
// bind_core_*.cpp.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "BindEnum.h"
#include "CoreBindings.h"
#include "Submodules.h"

#include "Common/BlockName.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/APIPath.h"
#include "Core/domain/ExternalFlag.h"
#include "Core/domain/ParameterMode.h"
#include "Core/domain/TolvarinConfig.h"

#include <filesystem>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace py = pybind11;

namespace {

namespace fs = std::filesystem;

// std::filesystem::path gets a Python class of its own because pybind11/stl.h has no converter for
// it. Including pybind11/stl/filesystem.h as well would give the type a second, competing
// conversion, so only one of the two may be used.
void bind_path(py::module_& m) {
    // __fspath__ makes a Path an os.PathLike: open(), os.fspath() and pathlib.Path() take it, and
    // so do the card and directory arguments of TolvarinMaster. A Path read from a configuration
    // can thus be passed straight on.
    py::class_<fs::path, std::unique_ptr<fs::path>>(m, "Path")
        .def(py::init<const std::string&>())
        .def("__str__", [](const fs::path& path) { return path.string(); })
        .def("__fspath__", [](const fs::path& path) { return path.string(); });
    // Lets a Python str stand where a bound function expects fs::path, by calling the string
    // constructor registered just above. It has to follow the class registration, since pybind11
    // looks the target type up here and fails if it is missing. It covers strings only: a
    // pathlib.Path does not convert by this route.
    py::implicitly_convertible<std::string, fs::path>();
}

// The name lists are kept by hand beside the C++ enums. An enumerator added in a header has no
// name in Python until it is listed here too, and changing a string breaks scripts even when the
// C++ name stays as it was.
void bind_module_enums(py::module_& m) {
    // These enumerators are the keys of TolvarinConfig.flags and the argument of check_flag, so
    // they are registered before both classes.
    bind_enum<ExternalFlag>(m, "ExternalFlag",
                            {{"IS_LHA_SPECTRUM", ExternalFlag::IS_LHA_SPECTRUM},
                             {"HAS_WILSON_INPUT", ExternalFlag::HAS_WILSON_INPUT},
                             {"HAS_TH_OBSERVABLE_INPUT", ExternalFlag::HAS_TH_OBSERVABLE_INPUT},
                             {"TOL_AS_SM_MARTY", ExternalFlag::TOL_AS_SM_MARTY}});
    // These are the keys of the mapping given to pre_init_set_paths. Being listed here does not
    // mean a path can be overridden: LHA_PATH has a name but is refused there.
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
    // No class bound in this file takes this enum. Registering it here makes it available to the
    // groups that bind_core_module runs afterwards.
    bind_enum<ParameterMode>(m, "ParameterMode",
                             {{"FIXED", ParameterMode::FIXED}, {"SHIFTABLE", ParameterMode::SHIFTABLE}});
}

// A field read from Python is a copy: a Path or enumerator read from a
// configuration stays valid whatever later happens to the configuration.
template <class Field>
void def_field(py::class_<TolvarinConfig, std::unique_ptr<TolvarinConfig>>& cls, const char* name,
               Field TolvarinConfig::*field, const char* doc = "") {
    // The getter has no trailing return type, so its result is deduced as a plain Field and
    // config.*field is copied. Returning a const reference, or using def_readwrite, would hand
    // class-type fields out as references into the configuration. The member pointer is captured
    // by value because both lambdas outlive this call.
    cls.def_property(
        name, [field](const TolvarinConfig& config) { return config.*field; },
        [field](TolvarinConfig& config, Field value) { config.*field = std::move(value); }, doc);
}

// Under the rule in this text, a name "Abc" matches six class names: Abc, ABC, abc, Abc_Model,
// ABC_Model and abc_Model. Keep the text in step with the lookup if that changes.
constexpr const char* kMtyModelNameDoc =
    "Name of the MARTY model of a MARTY-mode run (model = Model.MARTY), or None.\n\n"
    "    It selects the model class in mty_model_path: the class named exactly so, in\n"
    "    upper or in lower case, or any of these followed by \"_Model\" (\"THDM\" finds\n"
    "    THDM_Model). It also names the model's programs and coefficient table in the\n"
    "    MARTY cache. \"THDM\" (any case) is the templated two-Higgs-doublet model whose\n"
    "    template argument is the Yukawa type MINPAR(24) of the card.";
// Assigning the field only stores the value; nothing is opened or checked at that moment. A
// relative path therefore follows any change of working directory made between the assignment and
// init() or switch_lha().
constexpr const char* kMtyModelPathDoc =
    "The MARTY model file of a MARTY-mode run: a C++ header defining the model class\n"
    "    that mty_model_name names, or None.\n\n"
    "    A relative path is taken from the working directory of init() or switch_lha().\n"
    "    The generated programs #include it, so it may not hold a double quote, a\n"
    "    backslash or a control character. Editing the file rebuilds what was built\n"
    "    from it.";
// For example, an entry with block "MYBLOCK" and pdgCode "1_2" names a value with two indices. If
// the library does not know that block, it needs pre_init_add_block("MYBLOCK", 3, 2) first,
// because the defaults 2 and 1 describe a line with a single index.
constexpr const char* kMtyBsmMappingPathDoc =
    "JSON file mapping the model's own MARTY parameter names to database entries, or\n"
    "    None (only the shipped Standard-Model mapping, input_files/marty_mapping/sm.json).\n\n"
    "    Each entry reads {\"<name>\": {\"block\": \"<BLOCK>\", \"pdgCode\": <code>}}, the code\n"
    "    an integer or \"i_j\" for an entry of two indices. A name of the Standard-Model\n"
    "    mapping may not be repeated. The model's values are read from the BSM\n"
    "    parameters: declare a block of the card that the library does not know with\n"
    "    TolvarinMaster.pre_init_add_block before init().";

// Runs after bind_path and bind_module_enums, whose types its fields use, and before bind_master,
// whose init and switch_lha take a TolvarinConfig.
void bind_config(py::module_& m) {
    // `flags` is read as a new dict and assigned whole: editing the dict read
    // from it changes nothing.
    py::class_<TolvarinConfig, std::unique_ptr<TolvarinConfig>> cls(m, "TolvarinConfig", R"doc(
How TolvarinMaster.init and switch_lha read the card: the model and the flags.

    config = TolvarinConfig()
    config.model = common.Model.THDM
    flags = config.flags                      # a copy: change it, then assign it back
    flags[ExternalFlag.HAS_WILSON_INPUT] = True
    config.flags = flags
)doc");
    // Only the default constructor is exposed, so a configuration is filled in by assigning
    // attributes; TolvarinConfig(model=...) raises TypeError.
    cls.def(py::init<>(), "The Standard Model with every flag off.");
    // Assignment replaces the whole map and does not merge: a dict holding only HAS_WILSON_INPUT
    // leaves a map with that one entry. A dict that cannot be converted raises TypeError and
    // leaves the old flags in place.
    def_field(cls, "flags", &TolvarinConfig::flags,
              "{ExternalFlag: bool}, read as a new dict and assigned whole: IS_LHA_SPECTRUM (the card is a\n"
              "spectrum, none is computed), HAS_WILSON_INPUT (the card's FWCOEF block gives Wilson\n"
              "coefficients), HAS_TH_OBSERVABLE_INPUT (not implemented), TOL_AS_SM_MARTY (MARTY mode keeps\n"
              "the requested QCD order, the Standard-Model part built in).");
    // Model belongs to the common submodule and is not registered by bind_module_enums. Until it
    // is registered, reading or assigning this attribute fails with TypeError.
    def_field(cls, "model", &TolvarinConfig::model, "The model (common.Model): SM, THDM, SUSY or MARTY.");
    // The three MARTY fields are stored whatever the model is; the setters do not check them
    // against model or against each other, so they may be assigned in any order.
    def_field(cls, "mty_model_name", &TolvarinConfig::mty_model_name, kMtyModelNameDoc);
    def_field(cls, "mty_model_path", &TolvarinConfig::mty_model_path, kMtyModelPathDoc);
    def_field(cls, "mty_bsm_mapping_path", &TolvarinConfig::mty_bsm_mapping_path, kMtyBsmMappingPathDoc);
}

constexpr const char* kAddBlockDoc =
    "Register an additional LHA block prototype before initialization.\n\n"
    "    The block is added to the LHA parser prototype registry and is routed to the\n"
    "    BSM parameter namespace by default. Call this before init(). Multiple custom\n"
    "    blocks can be registered by calling this method several times.";
constexpr const char* kMartyPathDoc =
    "Register an existing MARTY installation before initialization.\n\n"
    "    The path may point to the MARTY install prefix, to a directory containing\n"
    "    MARTY_INSTALL/ or install/, to include/, to lib/, to marty.h, or to a libmarty\n"
    "    library file. Tolvarin validates include/marty.h and lib/libmarty.* before MARTY\n"
    "    mode is allowed to initialize.";
constexpr const char* kSoftsusyPathDoc =
    "Register a SOFTSUSY executable or installation directory before initialization.\n\n"
    "    The path may point directly to softpoint.x, or to a directory containing\n"
    "    softpoint.x, bin/softpoint.x, or src/SOFTSUSY/softpoint.x. Use this when the\n"
    "    library was built without its own SOFTSUSY support.";
// Example by kind: DEFAULT_PARAM_VALUES takes a .json file, USER_SM_PARAMS a .yaml or .yml file,
// and TEMPLATE_DIR a directory. The directory must already exist here, whereas the two cache
// setters below create theirs.
constexpr const char* kPathsDoc =
    "Override selected Tolvarin filesystem paths before initialization.\n\n"
    "    Args:\n"
    "        path_overrides: Mapping from APIPath to filesystem path. Default input\n"
    "            files must be existing .json files, user input files must be existing\n"
    "            .yaml/.yml files, and directory entries must be existing directories.\n\n"
    "    LHA_PATH is intentionally not accepted here because the active LHA file is\n"
    "    provided through init() or switch_lha().";
constexpr const char* kMartyCacheDoc =
    "Set the writable MARTY generated-code/cache directory before initialization.\n\n"
    "    The directory is created if it does not exist.";
constexpr const char* kSpectrumCacheDoc =
    "Set the writable spectrum cache directory before initialization.\n\n"
    "    The directory is created if it does not exist.";

void bind_master(py::module_& m) {
    using T = TolvarinMaster;
    // The shared_ptr holder must stay if C++ functions are to exchange
    // std::shared_ptr<TolvarinMaster> with Python. The two init overloads are told apart by
    // argument count, and their arguments are positional only because no py::arg names are given.
    // The path parameter is a py::object, which matches anything, so a wrong path type is met in
    // path_argument and not in overload resolution.
    py::class_<T, std::shared_ptr<T>>(m, "TolvarinMaster", R"doc(
The library's entry: initialises the parameter database of the process on a
card, once (a second init is ignored), and switches it to another card.

    master = TolvarinMaster()
    master.pre_init_add_block("USQMIX", 3, 2)   # pre_init_* calls come before init
    master.init("input_files/sm.slha")          # or init(card, TolvarinConfig())

The database reads the shipped defaults (assets/default), the user's YAML files
(assets/input_files, or those named by pre_init_set_paths) and then the card,
each over the one before; the start-up banner lists what was read.
)doc")
        .def(py::init<>(), "A handle on the process's one database; every TolvarinMaster() shares it.")
        .def("init", [](T& master, const py::object& lha_path,
                        TolvarinConfig config) { master.init(path_argument(lha_path), std::move(config)); },
             "Initialise the database on a card (str or os.PathLike: an absolute path as given, a relative\n"
             "one looked for in the working directory, then under assets/) with a TolvarinConfig.")
        .def("init", [](T& master, const py::object& lha_path) { master.init(path_argument(lha_path)); },
             "The same with the default configuration (Standard Model, every flag off).")
        .def(
            "pre_init_add_block",
            [](T& master, const std::string& block_name, std::size_t item_count, std::size_t value_idx,
               int scale_idx, int rg_idx, int bin_idx, bool global_scale) {
                // item_count is the number of items on a line of the block and value_idx the
                // zero-based place of the value among them. "USQMIX", 3, 2 thus reads two indices
                // and then the value; the defaults 2 and 1 read one code and then the value. The
                // three indices defaulting to -1 name no column unless they are set.
                master.pre_init_add_block(BlockName(block_name), item_count, value_idx, scale_idx, rg_idx, bin_idx,
                                          global_scale);
            },
            py::arg("block_name"), py::arg("item_count") = 2, py::arg("value_idx") = 1, py::arg("scale_idx") = -1,
            py::arg("rg_idx") = -1, py::arg("bin_idx") = -1, py::arg("global_scale") = false, kAddBlockDoc)
        .def(
            "pre_init_set_marty_path",
            [](T& master, const py::object& marty_path) { master.pre_init_set_marty_path(path_argument(marty_path)); },
            py::arg("marty_path"), kMartyPathDoc)
        .def(
            "pre_init_set_softsusy_path",
            [](T& master, const py::object& softsusy_path) {
                // path_argument works on a Python object, so it needs the GIL. A call guard that
                // releases the GIL must not be put on this binding or on the others that call it.
                master.pre_init_set_softsusy_path(path_argument(softsusy_path));
            },
            py::arg("softsusy_path"), kSoftsusyPathDoc)
        .def("pre_init_set_paths", &T::pre_init_set_paths, py::arg("path_overrides"), kPathsDoc)
        .def(
            "pre_init_set_marty_cache_dir",
            [](T& master, const py::object& cache_dir) { master.pre_init_set_marty_cache_dir(path_argument(cache_dir)); },
            py::arg("cache_dir"), kMartyCacheDoc)
        .def(
            "pre_init_set_spectrum_cache_dir",
            [](T& master, const py::object& cache_dir) {
                // The single-path setters convert through path_argument. pre_init_set_paths is
                // bound directly instead, so pybind11's type casters convert its mapping, keys and
                // values alike, before the C++ call starts.
                master.pre_init_set_spectrum_cache_dir(path_argument(cache_dir));
            },
            py::arg("cache_dir"), kSpectrumCacheDoc)
        .def("check_flag", &T::check_flag, "Whether the database was initialised with this ExternalFlag set.")
        .def("get_model", &T::get_model, "The model (common.Model) the database was initialised with.")
        .def("switch_lha", [](T& master, const py::object& lha_path, TolvarinConfig config) {
            // Unlike init, there is no overload without a configuration: leaving it out raises
            // TypeError. Each switch therefore states model and flags anew, and passing
            // TolvarinConfig() goes back to the Standard Model with every flag off, whatever was
            // set before.
            master.switch_lha(path_argument(lha_path), std::move(config));
        }, "Replace the card (and the configuration: model and flags) of an initialised database; the\n"
           "defaults and the user's files stay. A facade made after the switch computes on the new card;\n"
           "one that has computed before refuses to compute with \"Wilson coefficients must be built again\n"
           "after switch_lha or init\": make it again (ObservableInterface, StatisticInterface) after the\n"
           "switch.");
}

}  // namespace

// Place a new group after the groups whose classes its signatures name. Registered too early, its
// docstrings show raw C++ type names, and a default argument of a type not yet registered makes
// the import fail. Each group may run once only, since pybind11 refuses to register the same type
// twice.
void bind_core_module(py::module_& m) {
    bind_path(m);
    bind_module_enums(m);
    bind_core_parameters(m);
    bind_config(m);
    bind_master(m);
    bind_core_mutators(m);
    bind_core_readers(m);
    bind_core_writer(m);
    bind_core_correlations(m);
    bind_core_dependencies(m);
    bind_core_couplings(m);
    bind_core_adapters(m);
    bind_core_marty(m);
}
