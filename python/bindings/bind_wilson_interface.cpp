// WilsonInterface of pytolvarin.wilson.wilson_interface. Every read exists
// with the built-in enumerations and with identifiers (which also reach
// groups and coefficients defined at run time); the enumeration form is
// registered first.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CallConversions.h"
#include "FastMethod.h"
#include "WilsonBindings.h"

#include "Common/Logger.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WGroup.h"
#include "PhysicalModel/adapters/WilsonInterface.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace py = pybind11;

namespace bind_wilson_interface_detail {

using GroupId = SymbolId<WGroupTag>;
using CoefId = SymbolId<WCoefTag>;

// The facade as Python holds it. `build` and `add_wilson_group` run without
// the interpreter lock, so another Python thread could call into the same
// facade meanwhile: every call takes the facade's guard first, waiting for
// it without the interpreter lock (the call that holds the guard may need
// the lock for a script's callable). Recursive: a callable may read the
// facade that evaluates it.
class GuardedWilsonInterface : public WilsonInterface {
public:
    std::recursive_mutex guard;
};

using Facade = GuardedWilsonInterface;

std::unique_lock<std::recursive_mutex> lock_facade(Facade& facade) {
    std::unique_lock<std::recursive_mutex> lock(facade.guard, std::try_to_lock);
    if (!lock.owns_lock()) {
        py::gil_scoped_release release;
        lock.lock();
    }
    return lock;
}

// An argument of a guarded method: a bound class or enumeration is read in
// place (an identifier is refused at once by the enumeration overload that
// comes before its own), a number converts as pybind11 converts it.
template <class T>
using GuardedArg = std::conditional_t<std::is_arithmetic_v<std::decay_t<T>>, std::decay_t<T>,
                                      call_conversions::Arg<std::decay_t<T>>>;

template <class T>
decltype(auto) unwrapped(T&& argument) {
    if constexpr (std::is_arithmetic_v<std::decay_t<T>>) {
        return argument;
    } else {
        return *argument;
    }
}

// A coefficient comes back as a new scalar; a dict of them as pybind11
// converts it.
template <class Result>
using GuardedResult = std::conditional_t<std::is_same_v<Result, scalar_t>, call_conversions::Fresh<Result>, Result>;

// A method that runs under the facade's guard with the interpreter lock held.
template <class Result, class... Args>
auto guarded(Result (WilsonInterface::*member)(Args...)) {
    return [member](call_conversions::Arg<Facade> self, GuardedArg<Args>... args) -> GuardedResult<Result> {
        Facade& facade = *self;
        auto lock = lock_facade(facade);
        if constexpr (std::is_void_v<Result>) {
            (facade.*member)(unwrapped(args)...);
        } else {
            return GuardedResult<Result>{(facade.*member)(unwrapped(args)...)};
        }
    };
}

// A set-up call that runs on a copy of its configuration without the
// interpreter lock, under the facade's guard.
auto unlocked(void (WilsonInterface::*member)(WilsonBuildConfig)) {
    return [member](Facade& facade, const WilsonBuildConfig& config) {
        WilsonBuildConfig copy = config;
        py::gil_scoped_release release;
        std::lock_guard<std::recursive_mutex> lock(facade.guard);
        (facade.*member)(std::move(copy));
    };
}

// Returns the facade itself, so that Python gets the very object back.
// A custom group named like a member of WGroup is another group than that
// member's: a read by the name gives the custom group, one by the member the
// built-in group. Kept, but said.
void warn_of_enum_member_name(const CustomWilsonGroupConfig& config) {
    const std::string folded = symbol_case::folded(config.group.name);
    const py::object members = py::module_::import("pytolvarin").attr("common").attr("WGroup").attr("__members__");
    for (const py::handle member : members) {
        const std::string name = py::str(member);
        const py::object value = members[member];
        if (symbol_case::folded(name) != folded) continue;
        TOLVARIN_LOG(WARN, "", "The custom Wilson group '" + config.group.name + "' is named like WGroup." + name +
                                   ", whose group is " + group_mapping().at(value.cast<WGroup>()) + ": reads by the name '" +
                                   config.group.name + "' give the custom group, reads by WGroup." + name +
                                   " the built-in one.");
    }
}

auto adding_custom_group(WilsonInterface& (WilsonInterface::*member)(const CustomWilsonGroupConfig&)) {
    return [member](Facade& facade, const CustomWilsonGroupConfig& config) -> Facade& {
        warn_of_enum_member_name(config);
        auto lock = lock_facade(facade);
        (facade.*member)(config);
        return facade;
    };
}

// A run read with arguments of exactly the bound types, tried before the two
// typed overloads: a script scanning coefficients calls it in a loop, and
// letting pybind11 try the enumeration form on identifiers costs more than
// the read (the failed cast looks for the argument's type in other modules).
// Any other argument goes on to the typed overloads (reference_cast_error is
// how pybind11 lets an overload pass), which convert and report as before.
// The C++ value held by a Python object whose type is exactly the bound type
// of T (checked by the caller): no search through the registered types. It
// is null for an object whose constructor never ran (reading that crashed
// the interpreter): the call goes on to the typed overloads instead.
template <class T>
const T* held_value(py::handle object) {
    return static_cast<const T*>(call_conversions::held_pointer(object));
}

// The read itself, or nothing when an argument is not exactly of its bound
// type. Both forms take the facade's guard as every other read does.
template <class Result>
using EnumForm = Result (WilsonInterface::*)(WGroup, WCoef, QCDOrder, ContributionType, WilsonBasis);
template <class Result>
using IdForm = Result (WilsonInterface::*)(GroupId, CoefId, QCDOrder, ContributionType, WilsonBasis);

// One form's read, group and coefficient being of its two types (checked by
// the caller), or nothing when either was never made.
template <class Group, class Coef, class Result>
std::optional<Result> read_in_form(Facade& facade, Result (WilsonInterface::*form)(Group, Coef, QCDOrder,
                                                                                    ContributionType, WilsonBasis),
                                   py::handle group, py::handle coeff, QCDOrder order,
                                   ContributionType contribution, WilsonBasis basis) {
    const Group* const g = held_value<Group>(group);
    const Coef* const k = held_value<Coef>(coeff);
    if (g == nullptr || k == nullptr) return std::nullopt;
    auto lock = lock_facade(facade);
    return (facade.*form)(*g, *k, order, contribution, basis);
}

template <class Result>
std::optional<Result> exact_type_read(Facade& facade, EnumForm<Result> enum_form, IdForm<Result> id_form,
                                      py::handle group, py::handle coeff, py::handle order,
                                      py::handle contribution, py::handle basis) {
    static PyTypeObject* const group_id_type = reinterpret_cast<PyTypeObject*>(py::type::of<GroupId>().ptr());
    static PyTypeObject* const coeff_id_type = reinterpret_cast<PyTypeObject*>(py::type::of<CoefId>().ptr());
    static PyTypeObject* const group_type = Py_TYPE(py::cast(WGroup::B).ptr());
    static PyTypeObject* const coeff_type = Py_TYPE(py::cast(WCoef::C7).ptr());
    static PyTypeObject* const order_type = Py_TYPE(py::cast(QCDOrder::LO).ptr());
    static PyTypeObject* const contribution_type = Py_TYPE(py::cast(ContributionType::SM).ptr());
    static PyTypeObject* const basis_type = Py_TYPE(py::cast(WilsonBasis::STANDARD).ptr());
    if (Py_TYPE(order.ptr()) != order_type || Py_TYPE(contribution.ptr()) != contribution_type ||
        Py_TYPE(basis.ptr()) != basis_type) {
        return std::nullopt;
    }
    const QCDOrder* const o = held_value<QCDOrder>(order);
    const ContributionType* const c = held_value<ContributionType>(contribution);
    const WilsonBasis* const b = held_value<WilsonBasis>(basis);
    if (o == nullptr || c == nullptr || b == nullptr) return std::nullopt;
    if (Py_TYPE(group.ptr()) == group_id_type && Py_TYPE(coeff.ptr()) == coeff_id_type) {
        return read_in_form<GroupId, CoefId>(facade, id_form, group, coeff, *o, *c, *b);
    }
    if (Py_TYPE(group.ptr()) == group_type && Py_TYPE(coeff.ptr()) == coeff_type) {
        return read_in_form<WGroup, WCoef>(facade, enum_form, group, coeff, *o, *c, *b);
    }
    return std::nullopt;
}

template <class Result>
auto exact_type_fast_path(EnumForm<Result> enum_form, IdForm<Result> id_form) {
    return [enum_form, id_form](call_conversions::Arg<Facade> self, py::handle group, py::handle coeff,
                                py::handle order, py::handle contribution,
                                py::handle basis) -> call_conversions::Fresh<Result> {
        std::optional<Result> read = exact_type_read(*self, enum_form, id_form, group, coeff, order, contribution, basis);
        if (!read) throw py::reference_cast_error();
        return {std::move(*read)};
    };
}

// The same read given by position (the basis may be left out), answered
// before pybind11's dispatcher (see FastMethod.h).
template <class Result, EnumForm<Result> Enum, IdForm<Result> Id>
struct ExactTypeRead {
    static std::optional<py::object> serve(PyObject* const* args, Py_ssize_t nargs) {
        if (nargs != 5 && nargs != 6) return std::nullopt;
        Facade* const facade = fast_method::exact<Facade>(args[0]);
        if (facade == nullptr) return std::nullopt;
        // STANDARD, the basis a read may leave out: made once and kept, as
        // the module's own objects are (a static object would be released
        // after the interpreter is gone).
        static const py::handle standard = py::cast(WilsonBasis::STANDARD).release();
        const py::handle basis = nargs == 6 ? py::handle(args[5]) : standard;
        std::optional<Result> read = exact_type_read(*facade, Enum, Id, args[1], args[2], args[3], args[4], basis);
        if (!read) return std::nullopt;
        return call_conversions::to_python(std::move(*read));
    }
};

void bind_facade(py::module_& m) {
    py::class_<Facade, std::shared_ptr<Facade>> cls(m, "WilsonInterface", R"doc(
Builds groups of Wilson coefficients for the model of the database and reads
them: matched at the matching scale (get_M, get_FM) or run to the hadronic
scale (get_R, get_FR), one QCD order's term (get_M, get_R) or the sum over the
orders up to one (get_FM, get_FR), SM, BSM or TOTAL contribution.

    request = common.WilsonBuildConfig()
    request.groups = {common.GroupMapper.to_id(common.WGroup.B)}
    request.matching_scale, request.hadronic_scale, request.order = 80.4, 4.8, common.QCDOrder.NNLO
    wilson = WilsonInterface()
    wilson.build(request)
    wilson.get_FR(common.WGroup.B, common.WCoef.C9, common.QCDOrder.NNLO, common.ContributionType.TOTAL)

A build writes its two scales into the database (WILSON EW_SCALE and B_SCALE),
which every ObservableInterface of the process then computes at: build at the
database's own scales to read what the observables use.
)doc");
    cls.def(py::init<>(), "A new interface; nothing is built until build().")
        .def("build", unlocked(&WilsonInterface::build), py::arg("wilson_config"),
             "Build the groups of a WilsonBuildConfig (groups, matching_scale, hadronic_scale, order) and\n"
             "set the database's matching and hadronic scales to the configuration's.")
        .def("add_wilson_group", unlocked(&WilsonInterface::addWilsonGroup), py::arg("config"),
             "Build further groups beside those already built, with their own configuration.")
        .def("add_custom_group", adding_custom_group(&WilsonInterface::add_custom_group), py::arg("config"),
             py::return_value_policy::reference, "Add a lambda-backed custom Wilson group.")
        .def("addCustomWilsonGroup", adding_custom_group(&WilsonInterface::addCustomWilsonGroup), py::arg("config"),
             py::return_value_policy::reference, "CamelCase alias for add_custom_group.")
        .def("set_matching_scale", guarded(&WilsonInterface::set_matching_scale), py::arg("mu_W"),
             "Set the matching scale (GeV) of the built groups and of the database.")
        .def("set_hadronic_scale", guarded(&WilsonInterface::set_hadronic_scale), py::arg("mu_h"),
             "Set the hadronic scale (GeV, at least 1) of the built groups and of the database.");

    using S = scalar_t;
    using PerOrder = WilsonInterface::PerOrder;
    using PerCoef = WilsonInterface::PerCoefficient;
    using CT = ContributionType;
    using WI = WilsonInterface;

    // Matching and summed matching: positional arguments only.
    for (const char* name : {"get_matching_coefficient", "get_M"}) {
        cls.def(name, guarded(static_cast<S (WI::*)(WGroup, WCoef, QCDOrder, CT)>(&WI::getMatchingCoefficient)),
                "One QCD order's term of a coefficient at the matching scale (group, coefficient, order,\n"
                "contribution), as a scalar_t.");
        cls.def(name, guarded(static_cast<S (WI::*)(GroupId, CoefId, QCDOrder, CT)>(&WI::getMatchingCoefficient)),
                "The same, by group and coefficient identifiers.");
    }
    for (const char* name : {"get_full_matching_coefficient", "get_FM"}) {
        cls.def(name,
                guarded(static_cast<S (WI::*)(WGroup, WCoef, QCDOrder, CT)>(&WI::getFullMatchingCoefficient)),
                "A coefficient at the matching scale summed over the QCD orders up to ``order``.");
        cls.def(name,
                guarded(static_cast<S (WI::*)(GroupId, CoefId, QCDOrder, CT)>(&WI::getFullMatchingCoefficient)),
                "The same, by group and coefficient identifiers.");
    }
    // Run and summed run: named arguments, the standard basis by default.
    auto run_args = [](auto& c, const char* name, auto enum_form, auto id_form, const char* doc) {
        c.def(name, exact_type_fast_path(enum_form, id_form), py::arg("group"), py::arg("coeff"), py::arg("order"),
              py::arg("contribution"), py::arg("basis") = WilsonBasis::STANDARD, doc);
        c.def(name, guarded(enum_form), py::arg("group"), py::arg("coeff"), py::arg("order"), py::arg("contribution"),
              py::arg("basis") = WilsonBasis::STANDARD);
        c.def(name, guarded(id_form), py::arg("group"), py::arg("coeff"), py::arg("order"), py::arg("contribution"),
              py::arg("basis") = WilsonBasis::STANDARD);
    };
    constexpr EnumForm<S> run_enum = &WI::getRunCoefficient;
    constexpr IdForm<S> run_id = &WI::getRunCoefficient;
    constexpr EnumForm<S> full_run_enum = &WI::getFullRunCoefficient;
    constexpr IdForm<S> full_run_id = &WI::getFullRunCoefficient;
    for (const char* name : {"get_run_coefficient", "get_R"}) {
        run_args(cls, name, run_enum, run_id,
                 "One QCD order's term of a coefficient at the hadronic scale, in the basis given (STANDARD by\n"
                 "default); group and coefficient as enumerators or identifiers.");
    }
    for (const char* name : {"get_full_run_coefficient", "get_FR"}) {
        run_args(cls, name, full_run_enum, full_run_id,
                 "A coefficient at the hadronic scale summed over the QCD orders up to ``order``, in the basis\n"
                 "given (STANDARD by default); group and coefficient as enumerators or identifiers.");
    }
    const auto sep_matching_enum =
        static_cast<PerOrder (WI::*)(WGroup, WCoef, CT)>(&WI::getSepOrderMatchingCoefficient);
    const auto sep_matching_id =
        static_cast<PerOrder (WI::*)(GroupId, CoefId, CT)>(&WI::getSepOrderMatchingCoefficient);
    const auto sep_run_enum =
        static_cast<PerOrder (WI::*)(WGroup, WCoef, CT, WilsonBasis)>(&WI::getSepOrderRunCoefficient);
    const auto sep_run_id =
        static_cast<PerOrder (WI::*)(GroupId, CoefId, CT, WilsonBasis)>(&WI::getSepOrderRunCoefficient);
    auto sep_run_args = [&](const char* name) {
        cls.def(name, guarded(sep_run_enum), py::arg("group"), py::arg("coeff"), py::arg("contribution"),
                py::arg("basis") = WilsonBasis::STANDARD,
                "Each QCD order's term of a coefficient at the hadronic scale: {QCDOrder: scalar_t}.");
        cls.def(name, guarded(sep_run_id), py::arg("group"), py::arg("coeff"), py::arg("contribution"),
                py::arg("basis") = WilsonBasis::STANDARD);
    };
    constexpr const char* sep_matching_doc =
        "Each QCD order's term of a coefficient at the matching scale: {QCDOrder: scalar_t}.";
    cls.def("get_sep_order_matching_coefficient", guarded(sep_matching_enum), sep_matching_doc);
    cls.def("get_sep_order_matching_coefficient", guarded(sep_matching_id), sep_matching_doc);
    sep_run_args("get_sep_order_run_coefficient");
    cls.def("get_SM", guarded(sep_matching_enum), sep_matching_doc);
    cls.def("get_SM", guarded(sep_matching_id), sep_matching_doc);
    sep_run_args("get_SR");

    // Whole built-in groups: positional arguments only, the basis required.
    cls.def("get_all_matching_coefficient",
            guarded(static_cast<PerCoef (WI::*)(WGroup, QCDOrder, CT)>(&WI::getAllMatchingCoefficients)),
            "Every coefficient of a built-in group at the matching scale, one order's term: {WCoef: scalar_t}.");
    cls.def("get_all_run_coefficient",
            guarded(static_cast<PerCoef (WI::*)(WGroup, QCDOrder, CT, WilsonBasis)>(&WI::getAllRunCoefficients)),
            "Every coefficient of a built-in group at the hadronic scale, one order's term, in the basis given.");
    cls.def("get_all_full_matching_coefficient",
            guarded(static_cast<PerCoef (WI::*)(WGroup, QCDOrder, CT)>(&WI::getAllFullMatchingCoefficients)),
            "Every coefficient of a built-in group at the matching scale, summed over the orders up to one.");
    cls.def("get_all_full_run_coefficient",
            guarded(static_cast<PerCoef (WI::*)(WGroup, QCDOrder, CT, WilsonBasis)>(&WI::getAllFullRunCoefficients)),
            "Every coefficient of a built-in group at the hadronic scale, summed over the orders up to one.");

    fast_method::Door<ExactTypeRead<S, run_enum, run_id>, 0>::install(cls, "get_run_coefficient");
    fast_method::Door<ExactTypeRead<S, run_enum, run_id>, 1>::install(cls, "get_R");
    fast_method::Door<ExactTypeRead<S, full_run_enum, full_run_id>, 0>::install(cls, "get_full_run_coefficient");
    fast_method::Door<ExactTypeRead<S, full_run_enum, full_run_id>, 1>::install(cls, "get_FR");
}

}  // namespace bind_wilson_interface_detail

void bind_wilson_interface(py::module_& m) {
    bind_custom_wilson_configs(m);
    bind_wilson_interface_detail::bind_facade(m);
}
