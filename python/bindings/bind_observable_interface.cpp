// ObservableValue and the observable facade ObservableInterface as Python
// classes: names, arguments, overload order and results; every method
// forwards to the library's class of the same name.
#include "ObservableBindings.h"
#include "ArgumentCast.h"

#include "CallConversions.h"
#include "CopiedProperty.h"
#include "FastMethod.h"

#include "BusinessLogic/adapters/ObservableInterface.h"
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

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <any>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace py = pybind11;

namespace observable_interface_bindings {

using Interface = ObservableInterface;
using ObservableId = SymbolId<ObservableTag>;
using call_conversions::Arg;
using call_conversions::fresh;

// A double as the standard stream writes it: six significant digits, %g style.
std::string stream_number(double x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

std::string observable_value_repr(const ObservableValue& v) {
    std::string text = "ObservableValue(id=" + std::string(py::str(py::cast(v.id))) + ", value=" + stream_number(v.value);
    if (v.bin) text += ", bin=(" + stream_number(v.bin->first) + ", " + stream_number(v.bin->second) + ")";
    return text + ")";
}

// One overload of set_decay_config: the record is copied out of the Python
// object into a value of exactly its own type.
template <class Record>
void set_decay_config_overload(py::class_<Interface, std::shared_ptr<Interface>>& interface, const char* doc) {
    interface.def(
        "set_decay_config",
        [](py::object self, Decays decay, const Record& config) {
            self.cast<Interface&>().set_decay_config(decay, std::any(config));
            return self;
        },
        py::arg("decay"), py::arg("config"), doc);
}

// The doors of the calls a Monte Carlo repeats (see FastMethod.h): each
// serves exactly the types of its pybind11 overload, given by position.
using fast_method::exact;
using fast_method::exact_float;
using fast_method::exact_text;

// The arguments set_param and get_param share, each exactly of its type:
// the instance, the block's name, the entry and the parameter type.
struct ParamArgs {
    Interface* self;
    std::string block;
    const LhaID* code;
    ParameterType type;
};

std::optional<ParamArgs> param_args(PyObject* self, PyObject* block, PyObject* code, PyObject* type) {
    Interface* const interface = exact<Interface>(self);
    const std::optional<std::string_view> name = exact_text(block);
    const LhaID* const id = exact<LhaID>(code);
    const ParameterType* const kind = exact<ParameterType>(type);
    if (interface == nullptr || !name || id == nullptr || kind == nullptr) return std::nullopt;
    return ParamArgs{interface, std::string(*name), id, *kind};
}

struct SetParam {
    static std::optional<py::object> serve(PyObject* const* args, Py_ssize_t nargs) {
        if (nargs != 5) return std::nullopt;
        const std::optional<double> value = exact_float(args[3]);
        std::optional<ParamArgs> call = param_args(args[0], args[1], args[2], args[4]);
        if (!call || !value) return std::nullopt;
        call->self->set_param(call->block, *call->code, *value, call->type);
        return py::none();
    }
};

struct GetParam {
    static std::optional<py::object> serve(PyObject* const* args, Py_ssize_t nargs) {
        if (nargs != 4) return std::nullopt;
        std::optional<ParamArgs> call = param_args(args[0], args[1], args[2], args[3]);
        if (!call) return std::nullopt;
        return py::float_(call->self->get_param(call->block, *call->code, call->type));
    }
};

// The three overloads in their order; an argument is exactly one of the
// three types or none.
struct ComputeObservable {
    static std::optional<py::object> serve(PyObject* const* args, Py_ssize_t nargs) {
        if (nargs != 2) return std::nullopt;
        Interface* const self = exact<Interface>(args[0]);
        if (self == nullptr) return std::nullopt;
        if (const Observables* obs = exact<Observables>(args[1])) {
            return call_conversions::to_python(self->compute_observable(*obs));
        }
        if (const ObservableId* obs = exact<ObservableId>(args[1])) {
            return call_conversions::to_python(self->compute_observable(*obs));
        }
        if (const BinnedObservableId* obs = exact<BinnedObservableId>(args[1])) {
            return call_conversions::to_python(self->compute_observable(*obs));
        }
        return std::nullopt;
    }
};

struct ComputeAll {
    static std::optional<py::object> serve(PyObject* const* args, Py_ssize_t nargs) {
        if (nargs != 1) return std::nullopt;
        Interface* const self = exact<Interface>(args[0]);
        if (self == nullptr) return std::nullopt;
        return call_conversions::to_python(self->compute_all());
    }
};

}  // namespace observable_interface_bindings

template <>
void bind_set_decay_config(py::class_<ObservableInterface, std::shared_ptr<ObservableInterface>>& interface) {
    using observable_interface_bindings::set_decay_config_overload;
    set_decay_config_overload<BDlnuConfig>(interface, "Set the B -> D l nu decay configuration.");
    set_decay_config_overload<BDstarlnuConfig>(interface, "Set the B -> D* l nu decay configuration.");
    set_decay_config_overload<BKllConfig>(interface, "Set the B -> K l+ l- decay configuration.");
    set_decay_config_overload<BKstarllConfig>(interface, "Set the B -> K* l+ l- decay configuration.");
    set_decay_config_overload<BKstarGammaConfig>(interface, "Set the B -> K* gamma decay configuration.");
    set_decay_config_overload<BsPhiConfig>(interface, "Set the Bs -> phi l+ l- decay configuration.");
    set_decay_config_overload<BXsllConfig>(interface, "Set the B -> X_s l+ l- decay configuration.");
    set_decay_config_overload<KllDecayConfig>(interface, "Set the K -> l+ l- decay configuration.");
    set_decay_config_overload<LbLllConfig>(interface, "Set the Lambda_b -> Lambda l+ l- decay configuration.");
    set_decay_config_overload<DecayConfig>(interface,
                                           "Set a generic, empty decay configuration for a configurable decay.");
}

void bind_observable_interface(py::module_& m) {
    using namespace observable_interface_bindings;
    using Bin = std::pair<double, double>;

    py::class_<ObservableValue> value_class(m, "ObservableValue");
    value_class
        .def(py::init([](ObservableId id, double value) { return ObservableValue{std::move(id), value, std::nullopt}; }),
             py::arg("id"), py::arg("value"))
        .def(py::init([](ObservableId id, double value, Bin bin) { return ObservableValue{std::move(id), value, bin}; }),
             py::arg("id"), py::arg("value"), py::arg("bin"));
    def_copied_property(value_class, "id", &ObservableValue::id);
    value_class.def_readwrite("value", &ObservableValue::value)
        .def_property(
            "bin",
            [](const ObservableValue& v) -> py::object {
                if (!v.bin) return py::none();
                return py::make_tuple(v.bin->first, v.bin->second);
            },
            [](ObservableValue& v, const py::object& bin) {
                if (bin.is_none()) {
                    v.bin.reset();
                } else {
                    v.bin = cast_argument<Bin>(bin, "bin");
                }
            })
        .def("__repr__", &observable_value_repr);

    py::class_<Interface, std::shared_ptr<Interface>> interface(m, "ObservableInterface");
    interface.def(py::init<>());
    interface
        .def(
            "add_lambda_decay",
            [](py::object self, LambdaDecayConfig config, bool add) {
                self.cast<Interface&>().add_lambda_decay(std::move(config), add);
                return self;
            },
            py::arg("config"), py::arg("add_observables") = true,
            "Register a lambda-backed custom decay and optionally add its observables.")
        .def(
            "add_observable",
            [](py::object self, Observables obs, QCDOrder order, bool deps) {
                self.cast<Interface&>().add_observable(obs, order, deps);
                return self;
            },
            py::arg("obs"), py::arg("order"), py::arg("add_dependencies") = false)
        .def(
            "add_observable",
            [](py::object self, ObservableId obs, QCDOrder order, bool deps) {
                self.cast<Interface&>().add_observable(std::move(obs), order, deps);
                return self;
            },
            py::arg("obs"), py::arg("order"), py::arg("add_dependencies") = false)
        .def(
            "add_observable",
            [](py::object self, const BinnedObservableId& obs, QCDOrder order, bool deps) {
                self.cast<Interface&>().add_observable(obs, order, deps);
                return self;
            },
            py::arg("obs"), py::arg("order"), py::arg("add_dependencies") = false)
        .def("add_observables",
             py::overload_cast<const std::map<Observables, QCDOrder>&, bool>(&Interface::add_observables),
             py::arg("obss"), py::arg("add_dependencies") = false)
        .def("add_observables",
             py::overload_cast<const std::map<ObservableId, QCDOrder>&, bool>(&Interface::add_observables),
             py::arg("obss"), py::arg("add_dependencies") = false)
        .def("add_observables", py::overload_cast<Decays, QCDOrder, bool, Bin>(&Interface::add_observables),
             py::arg("decay"), py::arg("order"), py::arg("add_dependencies") = false,
             py::arg("bin") = Bin{1.0, 6.0},
             "Add all observables of a decay. Observables requiring q² bins receive ``bin``; mixed decays keep their "
             "unbinned observables unbinned.")
        .def("add_observables",
             py::overload_cast<SymbolId<DecayTag>, QCDOrder, bool, Bin>(&Interface::add_observables),
             py::arg("decay"), py::arg("order"), py::arg("add_dependencies") = false,
             py::arg("bin") = Bin{1.0, 6.0},
             "Add all observables of a dynamic decay id. Observables requiring q² bins receive ``bin``.")
        .def("is_decay_binned", py::overload_cast<Decays>(&Interface::is_decay_binned, py::const_), py::arg("decay"),
             "Return true if the decay has at least one q²-binned observable.")
        .def("is_decay_binned", py::overload_cast<SymbolId<DecayTag>>(&Interface::is_decay_binned, py::const_),
             py::arg("decay"), "Return true if the dynamic decay has at least one q²-binned observable.")
        .def("is_observable_binned", py::overload_cast<Observables>(&Interface::is_observable_binned, py::const_),
             py::arg("obs"), "Return true if this observable must be registered/computed with a q² bin.")
        .def("is_observable_binned", py::overload_cast<ObservableId>(&Interface::is_observable_binned, py::const_),
             py::arg("obs"), "Return true if this observable id must be registered/computed with a q² bin.")
        .def("add_observable_parameter",
             py::overload_cast<Observables, ParamId>(&Interface::add_observable_parameter), py::arg("obs"),
             py::arg("pid"))
        .def("add_observable_parameter",
             py::overload_cast<ObservableId, ParamId>(&Interface::add_observable_parameter), py::arg("obs"),
             py::arg("pid"))
        .def("add_observable_parameters",
             py::overload_cast<Observables, std::unordered_set<ParamId>>(&Interface::add_observable_parameters),
             py::arg("obs"), py::arg("pids"))
        .def("add_observable_parameters",
             py::overload_cast<ObservableId, std::unordered_set<ParamId>>(&Interface::add_observable_parameters),
             py::arg("obs"), py::arg("pids"))
        .def(
            "compute_observable",
            [](Arg<Interface> self, Arg<Observables> obs) { return fresh(self->compute_observable(*obs)); },
            py::arg("obs"))
        .def(
            "compute_observable",
            [](Arg<Interface> self, Arg<ObservableId> obs) { return fresh(self->compute_observable(*obs)); },
            py::arg("obs"))
        .def(
            "compute_observable",
            [](Arg<Interface> self, Arg<BinnedObservableId> obs) {
                return fresh(self->compute_observable(*obs));
            },
            py::arg("obs"))
        .def("compute_all", [](Arg<Interface> self) { return fresh(self->compute_all()); })
        .def("remove_observable", py::overload_cast<Observables>(&Interface::remove_observable), py::arg("obs"))
        .def("remove_observable", py::overload_cast<ObservableId>(&Interface::remove_observable), py::arg("obs"))
        .def("remove_observables",
             py::overload_cast<const std::unordered_set<Observables>&>(&Interface::remove_observables),
             py::arg("ids"))
        .def("remove_observables", py::overload_cast<Decays>(&Interface::remove_observables), py::arg("decay"))
        .def("get_exp_value", py::overload_cast<Observables>(&Interface::get_exp_value), py::arg("obs"))
        .def("get_exp_value", py::overload_cast<ObservableId>(&Interface::get_exp_value), py::arg("obs"))
        .def("get_exp_value", py::overload_cast<const BinnedObservableId&>(&Interface::get_exp_value), py::arg("obs"))
        .def("get_exp_uncertainty",
             py::overload_cast<Observables, UncertaintyType>(&Interface::get_exp_uncertainty), py::arg("obs"),
             py::arg("u_type") = UncertaintyType::COMBINED)
        .def("get_exp_uncertainty",
             py::overload_cast<ObservableId, UncertaintyType>(&Interface::get_exp_uncertainty), py::arg("obs"),
             py::arg("u_type") = UncertaintyType::COMBINED)
        .def("get_exp_uncertainty",
             py::overload_cast<const BinnedObservableId&, UncertaintyType>(&Interface::get_exp_uncertainty),
             py::arg("obs"), py::arg("u_type") = UncertaintyType::COMBINED)
        .def("get_current_observables", &Interface::get_current_observables)
        .def("get_all_ops_deps", py::overload_cast<ObservableId>(&Interface::get_all_ops_deps), py::arg("obs"))
        .def("get_all_ops_deps", py::overload_cast<Observables>(&Interface::get_all_ops_deps), py::arg("obs"))
        .def(
            "set_param",
            [](Arg<Interface> self, const std::string& block, Arg<LhaID> code, double value,
               Arg<ParameterType> type) { self->set_param(block, *code, value, *type); },
            py::arg("block"), py::arg("code"), py::arg("value"), py::arg("type"))
        .def(
            "get_param",
            [](Arg<Interface> self, const std::string& block, Arg<LhaID> code, Arg<ParameterType> type) {
                return self->get_param(block, *code, *type);
            },
            py::arg("block"), py::arg("code"), py::arg("type"))
        .def("reload_params", &Interface::reload_params)
        .def("enable_obs", &Interface::enable_obs);
    bind_set_decay_config(interface);
    interface.def("set_decay_threads", &Interface::set_decay_threads, py::arg("decay"), py::arg("n_threads"))
        .def("set_bkstarll_threads", &Interface::set_bkstarll_threads, py::arg("n_threads"))
        .def("set_bkll_threads", &Interface::set_bkll_threads, py::arg("n_threads"))
        .def("set_bsphi_threads", &Interface::set_bsphi_threads, py::arg("n_threads"))
        .def("set_lblll_threads", &Interface::set_lblll_threads, py::arg("n_threads"));
    fast_method::Door<SetParam>::install(interface, "set_param");
    fast_method::Door<GetParam>::install(interface, "get_param");
    fast_method::Door<ComputeObservable>::install(interface, "compute_observable");
    fast_method::Door<ComputeAll>::install(interface, "compute_all");
}
