// CustomWilsonCoefficientConfig and CustomWilsonGroupConfig of
// pytolvarin.wilson.wilson_interface, and the wrapping of a script's
// matching and running callables into the library's function types.
#include <pybind11/complex.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "OwnedViews.h"
#include "ArgumentCast.h"
#include "PythonCallable.h"
#include "WilsonBindings.h"

#include "Common/ParamId.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/CustomWilsonCoefficientConfig.h"
#include "PhysicalModel/domain/CustomWilsonGroupConfig.h"

#include <cmath>
#include <complex>
#include <sstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace py = pybind11;

// Three routes are tried in order: an object that carries `_cpp_obj` is unwrapped, an object that
// already is a bound scalar_t is copied out, and anything else goes through the complex caster.
// The last route turns a plain float such as 2.5 into the scalar for 2.5 + 0i. A conversion that
// fails leaves as py::cast_error, which coefficient_from_python turns into a message naming the
// callable.
scalar_t scalar_from_python(const py::handle& object) {
    if (py::hasattr(object, "_cpp_obj")) {
        return object.attr("_cpp_obj").cast<scalar_t>();
    }
    if (py::isinstance<scalar_t>(object)) {
        return object.cast<scalar_t>();
    }
    // complex, float, int and whatever converts to one of them; the caster's
    // error names the type of anything else.
    return scalar_t(object.cast<std::complex<double>>());
}

// A callable's value as a coefficient: a number, finite. `whose` names the
// callable ("the matching callable of C7_custom at QCDOrder.LO") for the
// message, which says what came back in place of a number.
scalar_t coefficient_from_python(const py::handle& object, const std::string& whose) {
    scalar_t value;
    try {
        value = scalar_from_python(object);
    } catch (const py::cast_error&) {
        // The calls below go back into Python to build the message, so no error indicator from the
        // failed conversion may still be pending.
        PyErr_Clear();
        const std::string type = py::str(py::type::of(object).attr("__name__"));
        // An int gets this far when its magnitude exceeds the range of a double: 10**400, for
        // example, against a limit near 1.8e308. The message shows just its first 40 characters,
        // since such a number can be very long.
        if (PyLong_Check(object.ptr())) {
            throw py::type_error(whose + " returned the int " + std::string(py::str(object)).substr(0, 40) +
                                 "..., too large for a float: it must return a float or a complex number.");
        }
        throw py::type_error(whose + " returned " + (object.is_none() ? std::string("None") : "a " + type) +
                             ": it must return a float or a complex number.");
    }
    // Both parts are tested, so 1 + nan·i is refused as well as an infinite real part. The check
    // runs at the callable's boundary, where the message can still say which callable produced the
    // value.
    const std::complex<double> number = value;
    if (!std::isfinite(number.real()) || !std::isfinite(number.imag())) {
        std::ostringstream shown;
        shown << number;
        throw py::value_error(whose + " returned " + shown.str() + ": a Wilson coefficient must be finite.");
    }
    return value;
}

// The closure holds the Python callable through a shared_ptr, so copying the resulting function
// object copies a C++ pointer and leaves Python's reference counts alone. `whose` is captured by
// value because the closure outlives the call that registers it.
MatchingInfo::Compute wrap_matching_callable(py::function compute, std::string whose) {
    auto callable = std::make_shared<PythonCallable>(std::move(compute));
    return [callable, whose](const ParamSrc& sources) {
        // The library may call this from a thread that does not hold the interpreter lock. The
        // lock is taken before any Python object is made, and because it is declared first it is
        // released last, after `view` has been destroyed. Acquiring it again on a thread that
        // already holds it is allowed.
        py::gil_scoped_acquire gil;
        py::object view = owned_view(sources);
        return coefficient_from_python(callable->call(view), whose);
    };
}

// Adapts a script's callable to the library's running signature: the matched values become a
// nested dict, order to identifier to value, the callable receives that dict and a view of the
// blocks, and its result is converted back entry by entry. One LO coefficient of 0.3 arrives as
// {LO: {id: 0.3}}.
CoefficientGroupSources::Running wrap_running_callable(py::function compute) {
    auto callable = std::make_shared<PythonCallable>(std::move(compute));
    return [callable](const CoefficientGroupSources::MatchedValues& matched, const BlockSrc& blocks) {
        py::gil_scoped_acquire gil;
        py::dict values;
        // The dicts are built afresh on each call from copies, so a script that changes them does
        // not alter `matched`.
        for (const auto& [order, by_coefficient] : matched) {
            py::dict inner;
            for (const auto& [id, value] : by_coefficient) {
                inner[py::cast(id)] = py::cast(value);
            }
            values[py::cast(order)] = std::move(inner);
        }
        py::object view = owned_view(blocks);
        py::object result = callable->call(values, view);
        // A dict is used as it is. Anything else goes through Python's dict constructor, so a list
        // of (identifier, value) pairs also works, while None raises a TypeError there.
        const py::dict items = py::isinstance<py::dict>(result) ? py::reinterpret_borrow<py::dict>(result)
                                                                : py::dict(result);
        CoefficientGroupSources::Values out;
        for (const auto& [key, value] : items) {
            // The value is converted before the key, so when both are bad the value is reported
            // first. The message uses the key's str(), which works for a key of the wrong type
            // too.
            const scalar_t converted =
                coefficient_from_python(value, "the running callable, for " + std::string(py::str(key)) + ",");
            out.emplace(cast_argument<SymbolId<WCoefTag>>(key, "key of the values the group's callable returned"), converted);
        }
        return out;
    };
}

namespace bind_wilson_configs_detail {

constexpr const char* kCoefficientDoc = R"(
Runtime definition of a custom Wilson coefficient.

The configuration binds a dynamic Wilson-coefficient identifier to one or more
matching lambdas, one per QCD order. Each matching lambda declares the
``ParamId`` sources it needs, which makes the coefficient usable by
dependency-aware observable and statistics workflows.

The Python callback receives a ``ParamSrc`` view of its declared sources and
must return a scalar value (float or complex, following the library's scalar
type).
)";

constexpr const char* kGroupDoc = R"(
Runtime definition of a Wilson group backed by user lambdas.

The group owns dynamic coefficients, its matching and running scales and
optional running lambdas. When no running lambda is supplied, the library can
install an identity running in the standard basis so that custom coefficients
remain queryable at the hadronic scale.
)";

// The declared sources: any Python set (set, frozenset, a dictionary's key
// view ...) of ParamId; a list is refused, as is any element of another type.
std::unordered_set<ParamId> parameter_set(const py::object& sources) {
    const py::object abstract_set = py::module_::import("collections.abc").attr("Set");
    if (!py::isinstance(sources, abstract_set)) {
        throw py::type_error("set_matching(): sources must be a set of ParamId, not " +
                             std::string(py::str(py::type::of(sources).attr("__name__"))));
    }
    std::unordered_set<ParamId> ids;
    // Each element must already be a ParamId; no conversion from another type is attempted. An
    // empty set passes and gives an empty result.
    for (const py::handle item : sources) {
        if (!py::isinstance<ParamId>(item)) {
            throw py::type_error("set_matching(): every source must be a ParamId, not " +
                                 std::string(py::str(py::type::of(item).attr("__name__"))));
        }
        ids.insert(item.cast<ParamId>());
    }
    return ids;
}

void bind_coefficient_config(py::module_& m) {
    using C = CustomWilsonCoefficientConfig;
    // The default for `contribution` is converted to a Python object while this definition runs,
    // so ContributionType must already be registered with pybind11 by then, or importing the
    // module fails.
    py::class_<C>(m, "CustomWilsonCoefficientConfig", kCoefficientDoc)
        .def(py::init<>())
        .def(py::init<SymbolId<WCoefTag>>(), py::arg("id"))
        .def_property(
            "id", [](C& config) -> SymbolId<WCoefTag>& { return config.id; },
            [](C& config, const SymbolId<WCoefTag>& id) { config.id = id; }, py::return_value_policy::reference_internal,
            "The coefficient's identifier (WCoefId): a built-in coefficient, or a registered custom one that\n"
            "carries an FLHA key.")
        .def(
            "set_matching",
            [](C& config, QCDOrder order, const py::object& sources, py::function compute,
               ContributionType contribution) -> C& {
                // The sources are checked before the config is touched, so a bad set raises and
                // registers nothing.
                std::unordered_set<ParamId> ids = parameter_set(sources);
                // The name is read once, at registration. Assigning another `id` afterwards leaves
                // the old name in this callable's error messages, so the identifier should be set
                // first.
                const std::string whose = "the matching callable of " + config.id.name + " at " +
                                          std::string(py::str(py::cast(order)));
                return config.set_matching(order, std::move(ids), wrap_matching_callable(std::move(compute), whose),
                                           contribution);
            },
            py::arg("order"), py::arg("sources"), py::arg("compute"), py::arg("contribution") = ContributionType::SM,
            py::return_value_policy::reference, "Register a matching lambda for one QCD order.");
}

void bind_group_config(py::module_& m) {
    using G = CustomWilsonGroupConfig;
    using Blocks = std::unordered_map<ParameterType, std::vector<std::string>>;
    // Reading `coefficients` converts the vector to a new Python list each time, so appending to
    // that list does not change the group. Members are added through add_coefficient or by
    // assigning a whole list. `group`, by contrast, is returned by reference and keeps its config
    // alive.
    py::class_<G>(m, "CustomWilsonGroupConfig", kGroupDoc)
        .def(py::init<>())
        .def(py::init<SymbolId<WGroupTag>>(), py::arg("group"))
        .def_property(
            "group", [](G& config) -> SymbolId<WGroupTag>& { return config.group; },
            [](G& config, const SymbolId<WGroupTag>& group) { config.group = group; },
            py::return_value_policy::reference_internal,
            "The group's identifier (WGroupId), also the key under which the builder registers it.")
        .def_readwrite("display_name", &G::display_name,
                       "The label of the group; the group identifier is used when it is empty.")
        .def_readwrite("matching_scale", &G::matching_scale,
                       "The matching scale handed to the coefficient manager, GeV; default 81.0.")
        .def_readwrite("hadronic_scale", &G::hadronic_scale,
                       "The hadronic scale handed to the coefficient manager, GeV; default 4.8.")
        .def_readwrite("order", &G::order,
                       "The order at which matching and running are initialised; default LO.")
        .def_readwrite("contribution", &G::contribution,
                       "The contribution of the group and of every member coefficient; default SM.")
        .def_property(
            "coefficients", [](const G& config) { return config.coefficients; },
            [](G& config, std::vector<CustomWilsonCoefficientConfig> coefficients) {
                // Assignment replaces all members, including those added earlier with
                // add_coefficient.
                config.coefficients = std::move(coefficients);
            },
            "The member coefficients (CustomWilsonCoefficientConfig), in order.")
        .def_readwrite("install_identity_running_if_empty", &G::install_identity_running_if_empty,
                       "Install the identity running in the standard basis when no running is given; default\n"
                       "True.")
        .def(
            "add_coefficient", [](G& config, const CustomWilsonCoefficientConfig& coefficient) -> G& {
                return config.add_coefficient(coefficient);
            },
            py::arg("coefficient"), py::return_value_policy::reference, "Append a coefficient config to this group.")
        .def(
            "set_running",
            [](G& config, WilsonBasis basis, QCDOrder order, Blocks sources, py::function compute) -> G& {
                // Here pybind11's own casters have already checked and converted `sources`, a dict
                // from ParameterType to lists of block names, so no counterpart to parameter_set
                // is needed.
                return config.set_running(basis, order, std::move(sources), wrap_running_callable(std::move(compute)));
            },
            py::arg("basis"), py::arg("order"), py::arg("sources"), py::arg("compute"),
            py::return_value_policy::reference, "Register a running lambda for one basis and QCD order.");
}

}  // namespace bind_wilson_configs_detail

// The coefficient class is registered first because the group's signatures mention it; pybind11
// writes signatures into the docstrings at definition time and would otherwise show the raw C++
// type name.
void bind_custom_wilson_configs(py::module_& m) {
    bind_wilson_configs_detail::bind_coefficient_config(m);
    bind_wilson_configs_detail::bind_group_config(m);
}
