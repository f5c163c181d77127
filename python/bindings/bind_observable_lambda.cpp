// Decays whose observables are Python callables: the execution context the
// callables receive (the Python class LambdaDecay), the observable and decay
// definitions, and the wrappers that turn a callable into a compute function.
#include "ObservableBindings.h"

#include "CopiedProperty.h"
#include "PythonCallable.h"

#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/LambdaDecay.h"
#include "Common/Logger.h"
#include "Common/Mapper/DataType.h"
#include "Common/StringUtils.h"
#include "Math/domain/linalg/scalar.h"

#include <pybind11/complex.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace py = pybind11;

namespace observable_lambda {

// What a callable receives: the library's decay for the duration of one call.
// The decay belongs to the observable manager, which may drop it once the
// script lets its interface go, so a context kept past its call refuses
// every use instead of reaching a freed decay.
class LambdaDecayContext {
public:
    // The context borrows the decay by address and does not own it, so it is valid only as long as
    // the caller's reference. call_with_context builds one for each call and ends it with
    // expire().
    explicit LambdaDecayContext(LambdaDecay& decay) : decay_(&decay) {}

    // The bound methods reach the decay through here, so an expired context raises RuntimeError in
    // Python before a proxy or the bin list is touched. A new method has to go through decay() as
    // well to keep that rule.
    LambdaDecay& decay() const {
        if (decay_ == nullptr) {
            throw std::runtime_error(
                "This LambdaDecay context belongs to a callback call that has returned; read what the observable "
                "needs during the call instead of keeping the context.");
        }
        return *decay_;
    }
    // Takes effect for every holder at once, because Python and call_with_context share one
    // context object through a shared_ptr. Nothing sets the pointer again, so an expired context
    // stays expired.
    void expire() { decay_ = nullptr; }

private:
    // Null means expired. The constructor takes a reference, so a context does not start out null.
    LambdaDecay* decay_;
};

// The number a callable returned. An object with `_cpp_obj` is tried through
// that attribute first; then a real number, then the real part of a complex
// one. What a callable of an observable gives back is checked by the
// observable's name (`who`), since a script's callable is where a wrong
// value most often comes from.
struct ReturnedNumber {
    double value;
    double dropped_imaginary;  // 0 for a real number
};

// Tries a real conversion, then a complex one, and gives nullopt when neither works. A failed
// conversion clears the Python error it raised, so the caller sees only the empty optional and no
// pending exception surfaces in later Python code. The caller must hold the interpreter lock.
std::optional<ReturnedNumber> number_of(const py::handle& value) {
    PyObject* object = value.ptr();
    // The slot table can be null for a type without number methods, hence the null test before its
    // slots are read. The slots admit classes that define __float__ or __index__ without being
    // float or int. A str has neither slot, so "1.5" is refused here, although PyNumber_Float
    // would parse it.
    const PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
    const bool real = PyFloat_Check(object) || PyLong_Check(object) ||
                      (number != nullptr && (number->nb_float != nullptr || number->nb_index != nullptr));
    if (real) {
        // This can fail even for an int: 10**400 raises OverflowError. The error is then cleared
        // and control goes on to the complex test, which a plain int does not pass, so the
        // function ends with nullopt.
        PyObject* converted = PyNumber_Float(object);
        if (converted != nullptr) {
            const double x = PyFloat_AsDouble(converted);
            // PyNumber_Float returned a new reference that this function owns, so it is released
            // once the double has been read.
            Py_DECREF(converted);
            return ReturnedNumber{x, 0.0};
        }
        PyErr_Clear();
    }
    if (PyComplex_Check(object) || py::hasattr(value, "__complex__")) {
        // Failure is reported through Python's error state and not by a distinct return value, so
        // z may be used only after the PyErr_Occurred test.
        const Py_complex z = PyComplex_AsCComplex(object);
        if (!PyErr_Occurred()) {
            // The conversion of the library's complex type warns about a
            // dropped imaginary part.
            const double x = static_cast<double>(scalar_t(z.real, z.imag));
            // The imaginary part counts only relative to the real one. For 2+1e-12j the limit is
            // 2e-10, so it is reported as 0 and no warning follows; for 2+0.1j it is reported as
            // 0.1. With a real part of 0 the limit is 0, and any nonzero imaginary part is
            // reported.
            return ReturnedNumber{x, std::abs(z.imag) > 1e-10 * std::abs(z.real) ? z.imag : 0.0};
        }
        PyErr_Clear();
    }
    return std::nullopt;
}

// The returned object as the message shows it: its type and a repr cut to a
// line (an int past a double's range has hundreds of digits).
std::string shown(const py::handle& result) {
    const std::string type = py::str(py::type::of(result).attr("__name__"));
    std::string text;
    // A repr is Python code and may raise. The exception stops here because this text goes into
    // another warning or error, which the repr's own exception would otherwise replace.
    try {
        text = py::str(py::repr(result));
    } catch (const py::error_already_set&) {
        text = "(no repr)";
    }
    // The repr of 10**400 has 401 digits, so the message carries the first 40 of them and "...
    // (401 characters)". Text of up to 60 characters is kept whole.
    if (text.size() > 60) text = text.substr(0, 40) + "... (" + std::to_string(text.size()) + " characters)";
    return type + " " + text;
}

std::optional<ReturnedNumber> returned_number(const py::handle& result) {
    if (py::hasattr(result, "_cpp_obj")) {
        const py::object inner = result.attr("_cpp_obj");
        // An `_cpp_obj` that holds no number does not end the search: the outer object is then
        // converted itself, and the result is empty only if that fails too.
        if (const auto x = number_of(inner)) return x;
    }
    return number_of(result);
}

// A complex result with an imaginary part that is not negligible gives its
// real part and a warning naming the observable, once per callable.
double double_from_python(const py::handle& result, const std::string& who, std::atomic<bool>& warned) {
    if (const auto number = returned_number(result)) {
        // The flag is exchanged only when a part was really dropped, so real results do not use up
        // the one warning. The exchange returns the old value, so of several threads arriving
        // together exactly one sees false and logs.
        if (number->dropped_imaginary != 0.0 && !warned.exchange(true)) {
            TOLVARIN_LOG(WARN, "", "The value " + shown(result) + " that " + who +
                                       " returned is complex: the observable takes its real part",
                         number->value, "and drops the imaginary part (said once for this observable).");
        }
        return number->value;
    }
    const std::string type = py::str(py::type::of(result).attr("__name__"));
    // A plain int gets this far only when its conversion overflowed, which is why the type alone
    // decides between the two endings of the message.
    const bool too_large = PyLong_Check(result.ptr());
    throw py::cast_error("Unable to convert the result of a lambda observable (" + type + ") to a float: " + who +
                         " returned " + shown(result) +
                         (too_large ? ", beyond the range of a double" : ", which is no number") +
                         "; its callable must return a finite real number.");
}

// Calls with a fresh context, which expires when the call returns or
// raises. The interpreter lock is held only while Python runs.
template <class... Args>
double call_with_context(const PythonCallable& callable, std::atomic<bool>& warned, const std::string& who,
                         LambdaDecay& decay, Args&&... args) {
    // Declared first so that it is destroyed last: the Python result below is released while the
    // interpreter lock is still held.
    py::gil_scoped_acquire gil;
    auto context = std::make_shared<LambdaDecayContext>(decay);
    // The destructor expires the context on a normal return and on an exception alike. It runs
    // only when the scope is left, after double_from_python has finished, so a __float__ or
    // __repr__ of the returned object can still read the decay.
    struct Expire {
        LambdaDecayContext& context;
        ~Expire() { context.expire(); }
    } expire{*context};
    // The cast hands Python a share of the same context object. If the script stores it, the
    // object outlives this call, but the stored context is the one expire() has cleared.
    const py::object result = callable.call(py::cast(context), std::forward<Args>(args)...);
    return double_from_python(result, who, warned);
}

// The observable as a message names it.
std::string observable_named(const SymbolId<ObservableTag>& id) { return "the lambda observable " + id.name; }

// The interpreter is not entered here: the callable is stored, and Python runs when the returned
// function is invoked. A std::function must be copyable, so the callable and the flag sit behind
// shared_ptrs, and copies of the function share both.
std::function<double(LambdaDecay&, SymbolId<ObservableTag>)> wrap_lambda_scalar(py::function function) {
    auto callable = std::make_shared<PythonCallable>(std::move(function));
    auto warned = std::make_shared<std::atomic<bool>>(false);
    return [callable, warned](LambdaDecay& decay, SymbolId<ObservableTag> id) {
        // The name is built before the identifier is moved into the call on the next line; the
        // other order would read a moved-from id.
        const std::string who = observable_named(id);
        return call_with_context(*callable, *warned, who, decay, std::move(id));
    };
}

// Same scheme as wrap_lambda_scalar, with the bin passed on. The Python callable receives the
// context, the bin as a (low, high) tuple and the identifier, in that order.
std::function<double(LambdaDecay&, std::pair<double, double>, SymbolId<ObservableTag>)> wrap_lambda_binned_scalar(
    py::function function) {
    auto callable = std::make_shared<PythonCallable>(std::move(function));
    auto warned = std::make_shared<std::atomic<bool>>(false);
    return [callable, warned](LambdaDecay& decay, std::pair<double, double> bin, SymbolId<ObservableTag> id) {
        // The bin is part of the name, so an error tells which bin failed. The warning flag still
        // belongs to the callable as a whole, so a complex result is reported for the first bin
        // that gives one and not again for the others.
        const std::string who = observable_named(id) + " in the bin (" + shortest_real(bin.first) + ", " +
                                shortest_real(bin.second) + ")";
        return call_with_context(*callable, *warned, who, decay, py::make_tuple(bin.first, bin.second),
                                 std::move(id));
    };
}

const char* const kLambdaDecayDoc = R"(
Execution context passed to Python lambda observables.

The context exposes the same services a compiled ``DecayParent`` uses: Wilson
coefficients, SM/FLAVOR parameters, QCD services and the current bin list. The
object is owned by the observable manager and must not be kept beyond the
callback call: once the call has returned, every method raises RuntimeError.
)";

const char* const kLambdaObservableConfigDoc = R"(
Runtime observable definition for ``LambdaDecayConfig``.

Use ``scalar`` for unbinned observables and ``binned_scalar`` for observables
evaluated once per currently selected bin. Dependencies declared on the object
are visible to ``ObservableInterface`` and ``StatisticInterface``.
)";

const char* const kLambdaDecayConfigDoc = R"(
Runtime decay definition backed by Python lambdas.

The config registers a new dynamic decay, optional custom Wilson groups and one
or more lambda observables. When ``propagate_custom_wilson_dependencies`` is
true, ``ParamId`` sources declared on custom Wilson matching lambdas are
attached to the observables so the statistic layer can discover them.
)";

using Reader = WilsonValue (IObsWilsonProxy::*)(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder, ContributionType);

// One of the four Wilson readers, by its identifier form.
auto wilson_reader(Reader reader) {
    // The member pointer is captured by value, so one lambda body serves the four readers and they
    // differ only in the method called. The identifiers are taken by value and can therefore be
    // moved into the call.
    return [reader](const LambdaDecayContext& context, SymbolId<WGroupTag> group, SymbolId<WCoefTag> coeff,
                    QCDOrder order, ContributionType contribution) {
        return std::complex<double>((context.decay().W().*reader)(std::move(group), std::move(coeff), order,
                                                                   contribution));
    };
}

}  // namespace observable_lambda

void bind_lambda_decays(py::module_& m) {
    using namespace observable_lambda;
    // The defaults DataType.VALUE below are converted to Python while the methods are being
    // defined, so DataType has to be bound before this function runs.
    py::class_<LambdaDecayContext, std::shared_ptr<LambdaDecayContext>>(m, "LambdaDecay", kLambdaDecayDoc)
        .def("get_M", wilson_reader(&IObsWilsonProxy::getM), py::arg("group"), py::arg("coeff"), py::arg("order"),
             py::arg("contribution"),
             "One QCD order's term of a Wilson coefficient at the matching scale, as a complex (group and\n"
             "coefficient identifiers: GroupMapper.to_id, WCoefMapper.to_id; the decay's wilson_groups).")
        .def("get_FM", wilson_reader(&IObsWilsonProxy::getFM), py::arg("group"), py::arg("coeff"), py::arg("order"),
             py::arg("contribution"), "A coefficient at the matching scale summed over the orders up to ``order``.")
        .def("get_R", wilson_reader(&IObsWilsonProxy::getR), py::arg("group"), py::arg("coeff"), py::arg("order"),
             py::arg("contribution"), "One QCD order's term of a coefficient at the hadronic scale.")
        .def("get_FR", wilson_reader(&IObsWilsonProxy::getFR), py::arg("group"), py::arg("coeff"), py::arg("order"),
             py::arg("contribution"), "A coefficient at the hadronic scale summed over the orders up to ``order``.")
        .def(
            "get_sm_param",
            [](const LambdaDecayContext& context, const ParamId& pid, DataType type) {
                return (*context.decay().sm_parameters)(pid, type);
            },
            py::arg("pid"), py::arg("type") = DataType::VALUE,
            "A Standard-Model parameter (a ParamId of type SM) as a scalar_t: its value, or with ``type`` its\n"
            "uncertainty (DataType.STD_COMBINED, STD_STAT, STD_SYST).")
        .def(
            "get_flavor_param",
            [](const LambdaDecayContext& context, const ParamId& pid, DataType type) {
                return (*context.decay().ports.flavor_parameter_proxy)(pid, type);
            },
            py::arg("pid"), py::arg("type") = DataType::VALUE,
            "A flavour parameter (FMASS, FLIFE, FCONST, ...: a ParamId of type FLAVOR) as a scalar_t.")
        .def(
            "current_bins",
            [](const LambdaDecayContext& context) {
                // A fresh list is built on each call, so a script that changes it does not alter
                // the decay's bins. Without bins the loop is skipped and the empty list is
                // returned, not None.
                py::list bins;
                if (const auto held = context.decay().get_bins()) {
                    for (const auto& [low, high] : *held) bins.append(py::make_tuple(low, high));
                }
                return bins;
            },
            "Return currently requested bins, or an empty list for unbinned calls.");

    py::class_<LambdaObservableConfig> observable_config(m, "LambdaObservableConfig", kLambdaObservableConfigDoc);
    observable_config.def(py::init<>())
        .def_readwrite("canonical", &LambdaObservableConfig::canonical,
                       "The observable's name, which becomes its identifier.")
        .def_readwrite("aliases", &LambdaObservableConfig::aliases,
                       "Further names of the observable.");
    def_copied_property(observable_config, "flha", &LambdaObservableConfig::flha,
                        "Its FLHA identifier (LhaID), under which its experimental values are stored, or None.");
    def_copied_property(observable_config, "dependencies", &LambdaObservableConfig::dependencies,
                        "The parameters (ParamId) the observable depends on.");
    observable_config
        .def_static(
            "scalar",
            [](std::string canonical, py::function compute) {
                // The class binds no property for the compute function, so in Python a config gets
                // one through scalar or binned_scalar; a config made by the plain constructor has
                // only its name, aliases, identifier and dependencies to set.
                return LambdaObservableConfig::scalar(std::move(canonical), wrap_lambda_scalar(std::move(compute)));
            },
            py::arg("canonical"), py::arg("compute"), "Create an unbinned scalar observable from a Python callback.")
        .def_static(
            "binned_scalar",
            [](std::string canonical, py::function compute) {
                return LambdaObservableConfig::binned_scalar(std::move(canonical),
                                                             wrap_lambda_binned_scalar(std::move(compute)));
            },
            py::arg("canonical"), py::arg("compute"), "Create a binned scalar observable from a Python callback.");

    py::class_<LambdaDecayConfig> decay_config(m, "LambdaDecayConfig", kLambdaDecayConfigDoc);
    decay_config.def(py::init<>())
        .def_readwrite("canonical", &LambdaDecayConfig::canonical,
                       "The decay's name, which becomes its identifier.")
        .def_readwrite("aliases", &LambdaDecayConfig::aliases,
                       "Further names of the decay.")
        .def_readwrite("matching_scale", &LambdaDecayConfig::matching_scale,
                       "The matching scale, GeV; default 81.0.")
        .def_readwrite("hadronic_scale", &LambdaDecayConfig::hadronic_scale,
                       "The hadronic scale, GeV; default 4.8.")
        .def_readwrite("order", &LambdaDecayConfig::order,
                       "The QCD order requested at construction and used when add_lambda_decay selects the\n"
                       "observables; default LO.")
        .def_readwrite("max_order", &LambdaDecayConfig::max_order,
                       "The highest QCD order of the decay; default NNLO.");
    def_copied_property(decay_config, "wilson_groups", &LambdaDecayConfig::wilson_groups,
                        "The Wilson groups (WGroupId) the decay needs that are built in or defined elsewhere.");
    def_copied_property(decay_config, "custom_wilson_groups", &LambdaDecayConfig::custom_wilson_groups,
                        "The Wilson groups (CustomWilsonGroupConfig) defined together with the decay.");
    def_copied_property(decay_config, "observables", &LambdaDecayConfig::observables,
                        "The decay's observables (LambdaObservableConfig), in order; must not be empty.");
    decay_config.def_readwrite("propagate_custom_wilson_dependencies",
                               &LambdaDecayConfig::propagate_custom_wilson_dependencies,
                               "Kept with the definition; no operation of the library reads it. Default True.");
}
