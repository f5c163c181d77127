// ObservableValue and the observable facade ObservableInterface as Python
// classes: names, arguments, overload order and results; every method
// forwards to the library's class of the same name.
#include "ObservableBindings.h"
#include "ArgumentCast.h"

#include "CallConversions.h"
#include "ChainedSelf.h"
#include "CheckedArgument.h"
#include "CopiedProperty.h"
#include "FastMethod.h"

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Mapper/DecayMapper.h"
#include "BusinessLogic/domain/Decays/BDlnuConfig.h"
#include "BusinessLogic/domain/Decays/BDstarlnuConfig.h"
#include "BusinessLogic/domain/Decays/BKllConfig.h"
#include "BusinessLogic/domain/Decays/BKstarGammaConfig.h"
#include "BusinessLogic/domain/Decays/BKstarllConfig.h"
#include "BusinessLogic/domain/Decays/BXsllConfig.h"
#include "BusinessLogic/domain/Decays/BsPhiConfig.h"
#include "BusinessLogic/domain/Decays/KllDecayConfig.h"
#include "BusinessLogic/domain/Decays/LbLllConfig.h"

#include <pybind11/complex.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <any>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace py = pybind11;

namespace observable_interface_bindings {

using Interface = ObservableInterface;
using Self = ChainedSelf<Interface>;
using ObservableId = SymbolId<ObservableTag>;
using call_conversions::Arg;
using call_conversions::fresh;

// A double as the standard stream writes it: six significant digits, %g style.
std::string stream_number(double x) {
    // A new stream for each number starts from the default format, so no precision or flags carry
    // over. 1234567.0 comes out as "1.23457e+06" and 6.0 as "6": the text is for reading, and
    // parsing it back may lose digits.
    std::ostringstream out;
    out << x;
    return out.str();
}

// Builds the text in three pieces, with the bin in the middle left out when the optional is empty.
// A value of 0.5 in the bin (1.1, 6.0) ends in ", value=0.5, bin=(1.1, 6))", the last parenthesis
// closing the whole repr.
std::string observable_value_repr(const ObservableValue& v) {
    // The identifier is cast to its Python object and printed through that object's own str, so
    // the repr shows it just as a script would see it. This runs Python code, hence needs the
    // interpreter lock and a Python type registered for the identifier.
    std::string text = "ObservableValue(id=" + std::string(py::str(py::cast(v.id))) + ", value=" + stream_number(v.value);
    if (v.bin) text += ", bin=(" + stream_number(v.bin->first) + ", " + stream_number(v.bin->second) + ")";
    return text + ")";
}

// The Python name of a configuration class.
template <class Record>
std::string config_class_name() {
    // Read from the registered Python type at the time of the call, so error messages follow a
    // renaming in the bindings without an edit here. pybind11 throws if Record has no Python class
    // yet.
    return py::cast<std::string>(py::type::of<Record>().attr("__name__"));
}

// Whether `decay` takes exactly the records of `Record` (a decay without
// options is a DecayParentConfigurable<DecayConfig>).
template <class Record>
bool takes(const DecayParent& decay) {
    // The cast to a pointer yields null on a mismatch instead of throwing. Two instantiations of
    // the template are unrelated types, so a decay built for one record class does not match
    // another one even if the record classes themselves are related by inheritance.
    return dynamic_cast<const DecayParentConfigurable<Record>*>(&decay) != nullptr;
}

// The class of the record a decay takes, by its Python name; empty for a
// decay without options.
template <class Record, class... Others>
std::string config_taken_by(const DecayParent& decay) {
    // Tests the head of the type list, then recurses on the tail; the first match ends the search,
    // so the order of the list would matter only for a decay that derives from several of these
    // bases.
    if (takes<Record>(decay)) return config_class_name<Record>();
    // The test has to be made at compile time: with an empty tail, config_taken_by<>() would have
    // no Record to name and the call would not compile.
    if constexpr (sizeof...(Others) > 0) {
        return config_taken_by<Others...>(decay);
    } else {
        return {};
    }
}

// These are the nine classes that bind_set_decay_config registers besides DecayConfig. A new
// configuration class has to be added to both lists; if it is missing here, the refusal for its
// decay ends without the name of the class it takes.
inline std::string config_taken_by_decay(const DecayParent& decay) {
    return config_taken_by<BDlnuConfig, BDstarlnuConfig, BKllConfig, BKstarllConfig, BKstarGammaConfig, BsPhiConfig,
                           BXsllConfig, KllDecayConfig, LbLllConfig>(decay);
}

// The member's name in common.Decays (B__Xs_l_l), as a script writes it.
inline std::string member_name(Decays decay) { return py::cast<std::string>(py::cast(decay).attr("name")); }

// A record of another decay's class is refused before it reaches the decay,
// naming the decay and the class it takes; the library's own refusal would
// say only "bad any_cast", and a decay without options would take it and
// ignore it. The bare DecayConfig stays accepted by the decays without
// options, which it configures as little as they have to configure.
template <class Record>
void check_decay_config(Interface& facade, Decays decay) {
    // Bound by reference: the container is neither copied nor changed, and the later search for a
    // decay that does take the record goes through the same one.
    const auto& decays = facade.get_manager()->decays;
    const auto found = decays.find(DecayMapper::to_id(decay));
    // Returning here is not acceptance. The caller goes on to the library's set_decay_config,
    // which then deals with an absent or null entry itself; the null test also has to come before
    // the dereference below.
    if (found == decays.end() || !found->second) return;  // the library says what is missing
    const DecayParent& target = *found->second;
    // The normal way out. It comes before the names are looked up, so an accepted call spends
    // nothing on building messages.
    if (takes<Record>(target)) return;
    const std::string decay_name = member_name(decay);
    // The common start of both messages, written like the call in the script: for the member
    // B__Xs_l_l and a record class called C it reads "set_decay_config(Decays.B__Xs_l_l, C)".
    const std::string call = "set_decay_config(Decays." + decay_name + ", " + config_class_name<Record>() + ")";
    // Separates the two kinds of refusal. A decay whose record type is the empty DecayConfig has
    // nothing to set, so the message points to a decay that the record would fit; any other decay
    // is answered below with the class it expects.
    if (takes<DecayConfig>(target)) {
        if constexpr (std::is_same_v<Record, DecayConfig>) {
            return;
        } else {
            std::string message = call + ": the decay " + decay_name + " takes no configuration";
            // Looks for one decay that does take this record class, to suggest it. The loop stops
            // at the first hit in the container's iteration order, so if several decays share the
            // class just one is named; without a hit the message ends after "takes no
            // configuration".
            for (const auto& [id, other] : decays) {
                // Identifiers without a member in Decays give an empty optional. Such a decay is
                // passed over, since the suggestion is written with a member name.
                const std::optional<Decays> member = DecayMapper::enum_of(id);
                // The order of the tests matters: the entry must be non-null before takes
                // dereferences it, and the member must exist before the next statement reads its
                // name.
                if (other && member && takes<Record>(*other)) {
                    message += "; " + config_class_name<Record>() + " configures " + member_name(*member);
                    break;
                }
            }
            throw std::runtime_error(message);
        }
    }
    // Keeps "bad any_cast" at the front, so a script that looks for this text in the error still
    // finds it. Like the other refusal, it is a std::runtime_error, which pybind11 raises in
    // Python as RuntimeError.
    throw std::runtime_error("bad any_cast: " + call + ": the decay " + decay_name + " takes a " +
                             config_taken_by_decay(target));
}

// One overload of set_decay_config: the record is copied out of the Python
// object into a value of exactly its own type.
template <class Record>
void set_decay_config_overload(py::class_<Interface, std::shared_ptr<Interface>>& interface, const char* doc) {
    // Each instantiation adds one more overload under the same Python name. pybind11 picks among
    // them by the type of the config argument, in the order of registration.
    interface.def(
        "set_decay_config",
        [](Self self, Decays decay, const Record& config) {
            // Must come before the forwarding call: a refusal throws here, so the record is not
            // handed to the library and the facade keeps the configuration it had.
            check_decay_config<Record>(self.get(), decay);
            // std::any remembers the static type it is built from, and std::any_cast succeeds only
            // for exactly that type. That is why every record class has its own overload: passing
            // the records through a common base would store the base type. The any holds a copy,
            // so later changes to the script's config object do not reach the decay.
            self.get().set_decay_config(decay, std::any(config));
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
    // Both pointers in this struct are borrowed from objects that the Python caller keeps alive
    // through its argument array. The struct must not outlive the call it was made for.
    Interface* self;
    // An owned string, because exact_text hands back just a view of the characters.
    std::string block;
    const LhaID* code;
    ParameterType type;
};

// All or nothing: the four objects are tested first and the struct is filled only when every test
// succeeds. An empty result means that this fast route does not apply, not that the arguments are
// wrong; the overload decides that and words the error.
std::optional<ParamArgs> param_args(PyObject* self, PyObject* block, PyObject* code, PyObject* type) {
    Interface* const interface = exact<Interface>(self);
    const std::optional<std::string_view> name = exact_text(block);
    const LhaID* const id = exact<LhaID>(code);
    const ParameterType* const kind = exact<ParameterType>(type);
    // One common test for the four results, two kinds of null and one empty optional among them.
    // The dereferences in the next statement rely on it.
    if (interface == nullptr || !name || id == nullptr || kind == nullptr) return std::nullopt;
    return ParamArgs{interface, std::string(*name), id, *kind};
}

// What to write for an entry code given as a bare number or a tuple of
// numbers (LhaID(6), LhaID(531, 1)): those are the usual slips.
inline std::string lha_hint(py::handle given) {
    // bool is a subclass of int in Python, so True would pass the integer test; it is excluded and
    // gets no hint. The integer 6 gives "write common.LhaID(6)". A float, None or another object
    // falls through all three tests and gets none either.
    if (PyLong_Check(given.ptr()) && !PyBool_Check(given.ptr())) {
        return "write common.LhaID(" + py::repr(given).cast<std::string>() + ")";
    }
    // The elements are quoted by their repr, joined into an argument list: for (531, 1), parts is
    // "531" after the first round and "531, 1" after the second, which gives "write
    // common.LhaID(531, 1)". A list is treated the same way.
    if (PyTuple_Check(given.ptr()) || PyList_Check(given.ptr())) {
        std::string parts;
        for (py::handle part : py::reinterpret_borrow<py::sequence>(given)) {
            // The separator goes in front of a part, and is left out while nothing has been
            // collected, so there is no trailing comma to cut off.
            parts += (parts.empty() ? "" : ", ") + py::repr(part).cast<std::string>();
        }
        return "write common.LhaID(" + parts + ")";
    }
    // The repr keeps the quotes, so the string 6 is suggested as LhaID('6') and can be pasted as
    // it stands.
    if (PyUnicode_Check(given.ptr())) {
        return "write common.LhaID(" + py::repr(given).cast<std::string>() + ")";
    }
    return "";
}

// The block, entry and parameter type of set_param and get_param, each
// converted as the overload would convert it or refused by its name.
struct ParamCall {
    // Shared by both functions so that their messages agree; function supplies the name shown in
    // them. lha_hint is evaluated before the conversion is tried, thus for good arguments too, but
    // an actual LhaID matches none of its tests and costs just a few type checks.
    ParamCall(const CheckedArgument<std::string>& given_block, const CheckedArgument<Arg<LhaID>>& given_code,
              const CheckedArgument<Arg<ParameterType>>& given_type, const char* function)
        : block(given_block, function, "block", "a str (the block name, for instance \"SMINPUTS\")"),
          code(given_code, function, "code", "a common.LhaID (the entry, for instance LhaID(6) or LhaID(531, 1))",
               lha_hint(given_code.object)),
          type(given_type, function, "type", "a common.ParameterType (for instance ParameterType.SM)") {}
    // Members are initialised in the order they are declared here, whatever the order in the
    // constructor's list. With several bad arguments the block is therefore reported first, then
    // the code, then the type; reordering these lines changes which error a script sees.
    CheckedConversion<std::string> block;
    CheckedConversion<Arg<LhaID>> code;
    CheckedConversion<Arg<ParameterType>> type;
};

// The short route for set_param with exact types. It forwards the same values as the overload does
// for a float, so a change to one of them has to be made in the other as well.
struct SetParam {
    static std::optional<py::object> serve(PyObject* const* args, Py_ssize_t nargs) {
        // The count includes the instance: self, block, code, value, type. Any other number of
        // positional arguments is left to the overload.
        if (nargs != 5) return std::nullopt;
        // An int or a complex gives an empty result here and goes to the overload, which converts
        // the int and keeps the imaginary part of the complex. Note the positions: the value is
        // the fourth object, so the type that param_args receives is args[4], not args[3].
        const std::optional<double> value = exact_float(args[3]);
        std::optional<ParamArgs> call = param_args(args[0], args[1], args[2], args[4]);
        // Nothing has been written up to this point, so declining leaves the database as it was
        // and the overload can start afresh.
        if (!call || !value) return std::nullopt;
        call->self->set_param(call->block, *call->code, *value, call->type);
        // An engaged optional that holds None means the call was served. An empty optional would
        // mean that it was declined, after the parameter had already been set.
        return py::none();
    }
};

// The reading counterpart of SetParam, with one argument fewer: without a value, the type moves up
// to args[3].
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
    // Tries the argument against each type in turn and computes only after a match, so a declined
    // call has done no work. The pointers from exact are tested in the if itself, which keeps each
    // obs in the scope of its own branch.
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
        // This branch asks for a single bin, while the two above ask for the whole observable;
        // to_python converts whichever result type the chosen library overload returns.
        if (const BinnedObservableId* obs = exact<BinnedObservableId>(args[1])) {
            return call_conversions::to_python(self->compute_observable(*obs));
        }
        // Reached by anything that is not exactly one of the three types, such as an object the
        // overloads could still convert; they get their chance next.
        return std::nullopt;
    }
};

// The one object in the array is the instance itself, as compute_all takes no arguments. The whole
// result is turned into Python objects before it is returned.
struct ComputeAll {
    static std::optional<py::object> serve(PyObject* const* args, Py_ssize_t nargs) {
        if (nargs != 1) return std::nullopt;
        Interface* const self = exact<Interface>(args[0]);
        if (self == nullptr) return std::nullopt;
        return call_conversions::to_python(self->compute_all());
    }
};

}  // namespace observable_interface_bindings

// A specialisation must be declared before the first call that would instantiate the template for
// this class, and bind_observable_interface below makes such a call; keep it above that function.
// The holder type in the signature has to match the class_ object made there.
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
    // Kept last because pybind11 tries overloads in the order of registration. Were a record class
    // known to Python as derived from DecayConfig, this overload would accept its objects too, and
    // std::any would then hold just the DecayConfig part.
    set_decay_config_overload<DecayConfig>(interface,
                                           "Set a generic, empty decay configuration for a configurable decay.");
}

void bind_observable_interface(py::module_& m) {
    using namespace observable_interface_bindings;
    using Bin = std::pair<double, double>;

    // Registered before the interface class: pybind11 writes the signatures into the docstrings
    // when a method is defined, and a type it does not know yet would appear there under its C++
    // name.
    py::class_<ObservableValue> value_class(m, "ObservableValue", R"doc(
One computed value: the observable (``id``), its ``value`` and, for a binned
observable, its q² ``bin`` (q2_min, q2_max) in GeV², else None.

The lists that ``ObservableInterface.compute_observable`` and ``compute_all``
return hold these; each is a copy, so changing one changes nothing else.
)doc");
    // Two constructors instead of one with an optional bin: the two-argument form leaves the bin
    // empty, and the three-argument form needs a real pair, so None is not taken as its bin. To
    // clear a bin afterwards, a script assigns None to the property.
    value_class
        .def(py::init([](ObservableId id, double value) { return ObservableValue{std::move(id), value, std::nullopt}; }),
             py::arg("id"), py::arg("value"))
        .def(py::init([](ObservableId id, double value, Bin bin) { return ObservableValue{std::move(id), value, bin}; }),
             py::arg("id"), py::arg("value"), py::arg("bin"));
    def_copied_property(value_class, "id", &ObservableValue::id, "The observable (ObservableId).");
    // value is bound directly to the member, while bin needs functions of its own, because an
    // empty optional has to appear as None and a filled one as a tuple.
    value_class.def_readwrite("value", &ObservableValue::value, "The computed value.")
        .def_property(
            "bin",
            [](const ObservableValue& v) -> py::object {
                // Each read makes a new tuple, and tuples are immutable, so a script changes the
                // bin by assigning a whole new pair, not by editing one edge.
                if (!v.bin) return py::none();
                return py::make_tuple(v.bin->first, v.bin->second);
            },
            [](ObservableValue& v, const py::object& bin) {
                // None has to be caught before the cast, since it is not a pair of numbers and the
                // conversion to Bin could not represent it.
                if (bin.is_none()) {
                    v.bin.reset();
                } else {
                    // The conversion finishes before the assignment starts, so if it throws the
                    // old bin stays in place. The name passed along tells the error which argument
                    // was meant.
                    v.bin = cast_argument<Bin>(bin, "bin");
                }
            },
            "The bin (low, high) of the value, or None for an unbinned one.")
        .def("__repr__", &observable_value_repr);

    // The shared_ptr holder is part of the type of this object. set_decay_config_overload and
    // bind_set_decay_config take exactly this class_ type, so changing the holder means changing
    // all of them together.
    py::class_<Interface, std::shared_ptr<Interface>> interface(m, "ObservableInterface", R"doc(
Selects observables, computes them, and reads and edits the parameter database.

Each ObservableInterface() is independent (its own 17 built-in decays, its own
selection, decay configurations and thread counts); all of them read the one
database of the process, so ``TolvarinMaster().init`` must have run first.

    facade = ObservableInterface()
    facade.add_observable(Observables.BR_BS_MUMU_UNTAG, QCDOrder.NNLO)
    binned = BinnedObservableId(ObservableMapper.to_id(Observables.F_L_B0__KSTAR0_MU_MU), (1.1, 6.0))
    facade.add_observable(binned, QCDOrder.NNLO)
    values = facade.compute_all()   # {_CppObservableId: [ObservableValue, ...]}

An observable that needs a q² bin (``is_observable_binned``) is added with one,
in GeV². Select each at its decay's highest QCD order: a decay asked for more
warns and computes at its own. ``add_observable`` and ``set_decay_config``
return this same object, so calls can be chained. The statistics layer
(``statistic.StatisticInterface``) works on the observables selected here.
)doc");
    interface.def(py::init<>(), "A new interface with its own decays and an empty selection.");
    // Overloads of one name are tried in the order given here, first without implicit conversions
    // and then with them. Default arguments are turned into Python objects while def runs, not at
    // the call, so the enum UncertaintyType must already have its Python class when this function
    // is called, or importing the module fails.
    interface
        .def(
            "add_lambda_decay",
            [](Self self, LambdaDecayConfig config, bool add) {
                // config arrives by value, so it is this call's own copy, and moving from it
                // leaves the script's object untouched. With add false, the decay is registered
                // without its observables being selected.
                self.get().add_lambda_decay(std::move(config), add);
                return self;
            },
            py::arg("config"), py::arg("add_observables") = true,
            "Register a lambda-backed custom decay and optionally add its observables.")
        .def(
            "add_observable",
            [](Self self, Observables obs, QCDOrder order, bool deps) {
                self.get().add_observable(obs, order, deps);
                return self;
            },
            py::arg("obs"), py::arg("order"), py::arg("add_dependencies") = false,
            "Select a built-in observable at a QCD order and return this interface.\n\n"
            "add_dependencies=True also records the parameters it reads: the nuisance candidates of the\n"
            "statistics layer. An observable that needs a q² bin is refused without one (pass a\n"
            "BinnedObservableId).")
        .def(
            "add_observable",
            [](Self self, ObservableId obs, QCDOrder order, bool deps) {
                // The identifier is a by-value copy too, hence the move; the binned overload below
                // takes its argument by const reference and passes it on as it is.
                self.get().add_observable(std::move(obs), order, deps);
                return self;
            },
            py::arg("obs"), py::arg("order"), py::arg("add_dependencies") = false,
            "Select an observable by identifier (built-in, or registered by a script) and return this\n"
            "interface.")
        .def(
            "add_observable",
            [](Self self, const BinnedObservableId& obs, QCDOrder order, bool deps) {
                self.get().add_observable(obs, order, deps);
                return self;
            },
            py::arg("obs"), py::arg("order"), py::arg("add_dependencies") = false,
            "Select an observable in one q² bin (GeV²), which joins its decay's bins, and return this\n"
            "interface.")
        .def("add_observables",
             py::overload_cast<const std::map<Observables, QCDOrder>&, bool>(&Interface::add_observables),
             py::arg("obss"), py::arg("add_dependencies") = false,
             "Select several unbinned built-in observables, each at its QCD order ({Observables: QCDOrder}).")
        .def("add_observables",
             py::overload_cast<const std::map<ObservableId, QCDOrder>&, bool>(&Interface::add_observables),
             py::arg("obss"), py::arg("add_dependencies") = false,
             "Select several unbinned observables by identifier, each at its QCD order.")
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
             py::arg("pid"),
             "Record one more parameter the observable depends on (a nuisance candidate of the statistics\n"
             "layer).")
        .def("add_observable_parameter",
             py::overload_cast<ObservableId, ParamId>(&Interface::add_observable_parameter), py::arg("obs"),
             py::arg("pid"), "The same, for an observable given by identifier.")
        .def("add_observable_parameters",
             py::overload_cast<Observables, std::unordered_set<ParamId>>(&Interface::add_observable_parameters),
             py::arg("obs"), py::arg("pids"), "Record more parameters the observable depends on (a set of ParamId).")
        .def("add_observable_parameters",
             py::overload_cast<ObservableId, std::unordered_set<ParamId>>(&Interface::add_observable_parameters),
             py::arg("obs"), py::arg("pids"), "The same, for an observable given by identifier.")
        .def(
            "compute_observable",
            [](Arg<Interface> self, Arg<Observables> obs) { return fresh(self->compute_observable(*obs)); },
            py::arg("obs"),
            "Compute a selected observable: a list of ObservableValue, one per bin of its decay for a\n"
            "binned observable, one for an unbinned one.")
        .def(
            "compute_observable",
            [](Arg<Interface> self, Arg<ObservableId> obs) { return fresh(self->compute_observable(*obs)); },
            py::arg("obs"), "The same, for an observable given by identifier.")
        .def(
            "compute_observable",
            [](Arg<Interface> self, Arg<BinnedObservableId> obs) {
                return fresh(self->compute_observable(*obs));
            },
            py::arg("obs"), "Compute a selected observable in one bin: one ObservableValue.")
        .def("compute_all", [](Arg<Interface> self) { return fresh(self->compute_all()); },
             "Compute every selected observable: a dict from the observable's identifier to its list of\n"
             "ObservableValue (one per bin).")
        .def("remove_observable", py::overload_cast<Observables>(&Interface::remove_observable), py::arg("obs"),
             "Remove an observable, with all its bins, from the selection.")
        .def("remove_observable", py::overload_cast<ObservableId>(&Interface::remove_observable), py::arg("obs"),
             "The same, for an observable given by identifier.")
        .def("remove_observables",
             py::overload_cast<const std::unordered_set<Observables>&>(&Interface::remove_observables),
             py::arg("ids"), "Remove these observables from the selection.")
        .def("remove_observables", py::overload_cast<Decays>(&Interface::remove_observables), py::arg("decay"),
             "Remove every selected observable of the decay.")
        .def("get_exp_value", py::overload_cast<Observables>(&Interface::get_exp_value), py::arg("obs"),
             "The measured value of an unbinned observable in the experiment DEFAULT (block FOBS_DEFAULT),\n"
             "as a scalar_t. Other experiments: core.ParameterProvider(ParameterType.OBSERVABLE) on\n"
             "\"FOBS_<experiment>\" with BinnedObservableId(...).flha().")
        .def("get_exp_value", py::overload_cast<ObservableId>(&Interface::get_exp_value), py::arg("obs"),
             "The same, for an observable given by identifier.")
        .def("get_exp_value", py::overload_cast<const BinnedObservableId&>(&Interface::get_exp_value), py::arg("obs"),
             "The measured value in the experiment DEFAULT in the identifier's bin.")
        .def("get_exp_uncertainty",
             py::overload_cast<Observables, UncertaintyType>(&Interface::get_exp_uncertainty), py::arg("obs"),
             py::arg("u_type") = UncertaintyType::COMBINED,
             "The uncertainty of that measurement: COMBINED (statistical and systematic together, the\n"
             "default), STAT or SYST.")
        .def("get_exp_uncertainty",
             py::overload_cast<ObservableId, UncertaintyType>(&Interface::get_exp_uncertainty), py::arg("obs"),
             py::arg("u_type") = UncertaintyType::COMBINED, "The same, for an observable given by identifier.")
        .def("get_exp_uncertainty",
             py::overload_cast<const BinnedObservableId&, UncertaintyType>(&Interface::get_exp_uncertainty),
             py::arg("obs"), py::arg("u_type") = UncertaintyType::COMBINED,
             "The same, in the identifier's bin.")
        .def("get_current_observables", &Interface::get_current_observables,
             "The selection: one BinnedObservableId per observable and bin.")
        .def("get_all_ops_deps", py::overload_cast<ObservableId>(&Interface::get_all_ops_deps), py::arg("obs"),
             "The parameters recorded as the observable's dependencies (add_dependencies,\n"
             "add_observable_parameter), or, when none were, those its decay may read.")
        .def("get_all_ops_deps", py::overload_cast<Observables>(&Interface::get_all_ops_deps), py::arg("obs"),
             "The same, for a built-in observable.")
        .def(
            "set_param",
            [](Arg<Interface> self, CheckedArgument<std::string> block, CheckedArgument<Arg<LhaID>> code,
               CheckedArgument<std::complex<double>> value, CheckedArgument<Arg<ParameterType>> type) {
                // Converts and checks block, code and type before the value is looked at, so a bad
                // value is reported only when these three are good. The objects must live until
                // set_param returns, because the arguments below refer to what they hold.
                ParamCall call(block, code, type, "set_param");
                // Converting to complex covers both kinds of number in one step: 173.5 becomes
                // (173.5, 0) and 0.5j becomes (0, 0.5).
                CheckedConversion<std::complex<double>> number(
                    value, "set_param", "value", "a float or a complex (the new central value)");
                // Looks at the object the script passed, not at the converted number, which is
                // complex in either case. A Python complex therefore takes the scalar_t route even
                // when its imaginary part is zero, and a float or an int takes the real one.
                if (PyComplex_Check(value.object.ptr())) {
                    // The first star opens the checked conversion and the second the Arg inside
                    // it, which gives the LhaID or ParameterType itself. The block holds a plain
                    // string and so needs one star.
                    self->set_param(*call.block, **call.code, scalar_t(*number), **call.type);
                } else {
                    // For an input that is not a complex, the real part is the whole number: the
                    // int 173 reaches the library as the double 173.0.
                    self->set_param(*call.block, **call.code, (*number).real(), **call.type);
                }
            },
            // none(true): None reaches the check too, which names the argument.
            py::arg("block"), py::arg("code").none(true), py::arg("value"), py::arg("type").none(true),
            "Set the central value of the database entry ``code`` of ``block`` of parameter type ``type``\n"
            "(for instance \"SMINPUTS\", LhaID(6), 173.5, ParameterType.SM). Everything computed from it\n"
            "(running masses, Wilson coefficients, the decays' inputs) follows at the next prediction. A\n"
            "complex value keeps its imaginary part: set_param(\"FWCOEF\", LhaID(3051313, 4137, 0, 1), 0.5j,\n"
            "ParameterType.WILSON) gives C10 a purely imaginary new-physics part.")
        .def(
            "get_param",
            [](Arg<Interface> self, CheckedArgument<std::string> block, CheckedArgument<Arg<LhaID>> code,
               CheckedArgument<Arg<ParameterType>> type) {
                // Same checks and same wording as in set_param, apart from the function name that
                // appears in the messages.
                ParamCall call(block, code, type, "get_param");
                return self->get_param(*call.block, **call.code, **call.type);
            },
            py::arg("block"), py::arg("code").none(true), py::arg("type").none(true),
            "The central value of the database entry ``code`` of ``block`` of parameter type ``type``.")
        .def("reload_params", &Interface::reload_params,
             "Make every enabled decay read its parameters and coefficients again. After switch_lha a\n"
             "facade that has computed raises \"Wilson coefficients must be built again after switch_lha or\n"
             "init\" here too: make the facade again to compute on the new card.")
        .def("enable_obs", &Interface::enable_obs,
             "Enable the decays of the selected observables now (build their Wilson groups, load their\n"
             "inputs) instead of at the first computation.");
    // Adds the set_decay_config overloads to this same class. It is a free function taking the
    // class_ object, so the chain of def calls stops here and starts again after it.
    bind_set_decay_config(interface);
    interface
        .def("set_decay_threads", &Interface::set_decay_threads, py::arg("decay"), py::arg("n_threads"),
             "Worker threads of a decay that fills its tables on threads (B__Kstar_l_l, B__K_l_l,\n"
             "Bs__phi_l_l, Lambda_b__Lambda_l_l; 1 by default); 0 takes the machine's core count. The\n"
             "count never changes a value.")
        .def("set_bkstarll_threads", &Interface::set_bkstarll_threads, py::arg("n_threads"),
             "set_decay_threads for B__Kstar_l_l.")
        .def("set_bkll_threads", &Interface::set_bkll_threads, py::arg("n_threads"), "set_decay_threads for B__K_l_l.")
        .def("set_bsphi_threads", &Interface::set_bsphi_threads, py::arg("n_threads"),
             "set_decay_threads for Bs__phi_l_l.")
        .def("set_lblll_threads", &Interface::set_lblll_threads, py::arg("n_threads"),
             "set_decay_threads for Lambda_b__Lambda_l_l.");
    // The doors go in at the end, when the overloads of these four names are complete. Each name
    // must match the overload set whose exact-type calls its struct serves, with the positional
    // arguments in the same order; a changed signature above needs the same change in the struct's
    // serve.
    fast_method::Door<SetParam>::install(interface, "set_param");
    fast_method::Door<GetParam>::install(interface, "get_param");
    fast_method::Door<ComputeObservable>::install(interface, "compute_observable");
    fast_method::Door<ComputeAll>::install(interface, "compute_all");
}
