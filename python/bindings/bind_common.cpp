// pytolvarin.common: the enumerations, mappers, identifiers and records that
// every later submodule names in its signatures. Everything is bound in one
// pass, in dependency order, so that signatures and defaults can refer to
// the types bound before them.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "BindEnum.h"
#include "ArgumentCast.h"
#include "CallConversions.h"
#include "Common/ClosestNames.h"
#include "CommonEnums.h"
#include "CommonOpaque.h"
#include "CheckedArgument.h"
#include "CopiedProperty.h"
#include "Submodules.h"

#include "Common/BlockName.h"
#include "Common/DependenciesHelper.h"
#include "Common/LhaID.h"
#include "Common/LhaParamsHelper.h"
#include "Common/Logger.h"
#include "Common/Mapper/ContributionTypeMapper.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/MassTypeMapper.h"
#include "Common/Mapper/ModelMapper.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/Mapper/OrderMapper.h"
#include "Common/Mapper/ParameterTypeMapper.h"
#include "Common/Mapper/ScaleTypeMapper.h"
#include "Common/Mapper/UncertaintyType.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/Mapper/WilsonBasisMapper.h"
#include "Common/ParamId.h"
#include "Core/domain/AbstractConfig.h"
#include "Core/domain/AlphasConfig.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/MassConfig.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WilsonBuildConfig.h"
#include "PhysicalModel/domain/WilsonRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A set of groups assigned to WilsonBuildConfig.groups.
template <>
struct FieldTakes<std::unordered_set<SymbolId<WGroupTag>>> {
    // Wording for what WilsonBuildConfig.groups accepts, with an example a script can paste. The
    // specialisation sits at global scope, ahead of the unnamed namespace, so it spells out
    // SymbolId<WGroupTag> where later code writes WGroupId; keep it above bind_wilson_records,
    // which instantiates the checked assignment for this field.
    static std::string text() { return "a set of WGroupId (for instance {WGroupId(\"BCoefficients\")})"; }
};

namespace py = pybind11;

namespace {

using ObservableId = SymbolId<ObservableTag>;
using DecayId = SymbolId<DecayTag>;
using WGroupId = SymbolId<WGroupTag>;
using WCoefId = SymbolId<WCoefTag>;
using Aliases = std::vector<std::string>;

// One observable of a custom decay, as a script describes it.
struct CustomObservableSpec {
    // Name the observable is registered under; register_custom_decay passes it to ObservableMapper
    // together with the identifier of the new decay.
    std::string canonical;
    Aliases aliases;
    // Empty when the script gave None: the observable is then registered without an FLHA code.
    std::optional<LhaID> ext;
};

// The optional FLHA identifier of the registration calls: None or an LhaID.
// No conversion from integers, texts or lists: anything else is the caster's
// error, raised before anything is registered.
std::optional<LhaID> to_optional_lha(const py::object& ext) {
    // None becomes an empty optional here, so the registries get a plain "no code" and never see a
    // Python object. The callers run this before their registry call, which is why a wrong
    // argument type leaves the registry as it was.
    if (ext.is_none()) return std::nullopt;
    // The second argument is the parameter name "ext", under which the error can point at the
    // argument the script got wrong.
    return cast_argument<LhaID>(ext, "ext");
}

// Mappers are namespaces of static methods: no constructor, shared holder.
template <class Mapper>
using MapperClass = py::class_<Mapper, std::shared_ptr<Mapper>>;

// The name-table methods every mapper has, over its enumeration.
template <class Mapper, class Enum>
void def_name_table(MapperClass<Mapper>& cls, const char* value_arg) {
    // str and enum_elt go through lambdas with a fixed argument type, so a mapper whose C++
    // functions are overloaded or take another string type still binds one clear signature. The
    // three list functions are bound by address, which compiles only while they have a single
    // overload. value_arg is the keyword name scripts use, so changing it breaks calls by keyword.
    cls.def_static("str", [](Enum value) { return Mapper::str(value); }, py::arg(value_arg), "The member's name.")
        .def_static("enum_elt", [](const std::string& name) { return Mapper::enum_elt(name); }, py::arg("name"),
                    "The member of this name, in any letter case.")
        .def_static("get_str", &Mapper::get_str, "The members' names, in value order.")
        .def_static("get_enum", &Mapper::get_enum, "The members, in value order.")
        .def_static("get_str_all", &Mapper::get_str_all, "Every known name.");
}

// For mappers whose whole Python surface is the name table. A mapper with more methods calls
// def_name_table itself and goes on adding to the same class object, as bind_wcoef_mapper and
// bind_scale_type_mapper do.
template <class Mapper, class Enum>
void bind_plain_mapper(py::module_& m, const char* name) {
    // A named object, since def_name_table takes the class by non-const reference.
    MapperClass<Mapper> cls(m, name);
    def_name_table<Mapper, Enum>(cls, "value");
}

// hash() of an identifier, as the bound __hash__ gives it, without a call
// through pybind11's dispatcher: every dict of results keyed by identifiers
// hashes each key, and that call cost more than building the key. Only an
// initialised instance of exactly the bound class takes this way; anything
// else (a Python subclass, an instance whose constructor never ran) goes to
// the slot Python made for __hash__, so errors stay as they were.
template <class Tag>
struct SymbolHashSlot {
    // The bound Python class, a borrowed pointer compared by identity in hash(). Being a static of
    // a template, each Tag has its own pair, so the four identifier classes do not disturb one
    // another.
    static inline PyTypeObject* bound = nullptr;
    // The slot that was in place before install(): it looks up __hash__ on the object, so
    // overrides in Python subclasses keep working.
    static inline hashfunc through_method = nullptr;

    // Follows CPython's slot contract: a result of -1 means failure with a Python error set, so no
    // successful path may return -1. The size check and the detour through a Python int see to
    // that.
    static Py_hash_t hash(PyObject* self) {
        // Identity rather than a subclass test: a Python subclass inherits this slot, and its own
        // __hash__ would be passed over if it took the short way.
        if (Py_TYPE(self) == bound) {
            auto* instance = reinterpret_cast<py::detail::instance*>(self);
            // The value pointer is null for an object made by __new__ alone. Reading through it
            // would crash, so such an object falls through to the method, whose dispatcher raises
            // the error.
            if (const void* held = instance->get_value_and_holder().value_ptr()) {
                // The same std::hash that the bound __hash__ calls. The two must stay equal, or
                // hash(x) and x.__hash__() would disagree, and a subclass instance equal to a
                // plain one would land in another bucket.
                const std::size_t h = std::hash<SymbolId<Tag>>{}(*static_cast<const SymbolId<Tag>*>(held));
                // As Python turns the integer __hash__ returned into a hash:
                // a value beyond Py_ssize_t is hashed as a Python int.
                if (h <= static_cast<std::size_t>(PY_SSIZE_T_MAX)) return static_cast<Py_hash_t>(h);
                // On a 64-bit build a value of 2^63 does not fit Py_ssize_t; Python reduces
                // integers modulo 2^61 - 1, so its hash is 4. A plain cast would give a negative
                // number instead. reinterpret_steal takes over the new reference, so it is
                // released on return.
                const py::object as_int = py::reinterpret_steal<py::object>(PyLong_FromSize_t(h));
                // Creation fails only with a Python error already set, which the -1 hands on.
                if (!as_int) return -1;
                return PyLong_Type.tp_hash(as_int.ptr());
            }
        }
        // Reached by subclasses and by instances without a value.
        return through_method(self);
    }

    // Must run after __hash__ has been defined on the class: assigning that attribute makes Python
    // rewrite tp_hash, which would wipe out a slot installed earlier.
    static void install(py::class_<SymbolId<Tag>>& cls) {
        bound = reinterpret_cast<PyTypeObject*>(cls.ptr());
        // Saved before the next line overwrites it. Running install() twice for one Tag would save
        // hash itself here, and through_method would then call itself without end.
        through_method = bound->tp_hash;
        bound->tp_hash = &hash;
    }
};

// The case-insensitive name identifiers of observables, decays, groups and
// coefficients: the name keeps its case, comparison and hash ignore it.
template <class Tag>
py::class_<SymbolId<Tag>> bind_symbol_id(py::module_& m, const char* name) {
    using Id = SymbolId<Tag>;
    // Registers one Python class per tag. The C++ types differ by tag alone, so an identifier of a
    // decay is not accepted where one of an observable is expected unless a conversion is
    // registered.
    py::class_<Id> cls(m, name);
    // __hash__ has to be defined along with __eq__: pybind11 sets __hash__ to None on a class that
    // gets __eq__ alone, and the identifiers could then no longer be dict keys. is_operator makes
    // a comparison with a foreign type return NotImplemented, so Python answers False rather than
    // raising TypeError.
    cls.def(py::init<>())
        .def(py::init<std::string>(), py::arg("name"))
        .def_property_readonly("name", [](const Id& id) { return id.name; }, "The name, in the letter case it was given.")
        .def("str", [](const Id& id) { return id.name; }, "The name, in the letter case it was given.")
        .def("__str__", [](const Id& id) { return id.name; })
        .def("__repr__",
             [](const py::object& self) {
                 // Read from the object at call time, so a subclass shows its own name. An
                 // identifier of the group class prints as <_CppWGroupId 'BCoefficients'>, even
                 // when the script made it through the alias WGroupId.
                 const std::string type_name = py::str(py::type::of(self).attr("__name__"));
                 return "<" + type_name + " '" + self.cast<const Id&>().name + "'>";
             })
        .def("__hash__", [](const Id& id) { return std::hash<Id>{}(id); })
        .def("__eq__", [](const Id& a, const Id& b) { return a == b; }, py::is_operator());
    // Last step, once __hash__ is in place, since install() saves the slot that this definition
    // created.
    SymbolHashSlot<Tag>::install(cls);
    // Returned so that bind_identifiers can publish the class under a second name.
    return cls;
}

// Each item converted to a long integer; the caster's error for one that
// does not convert.
std::vector<std::int64_t> long_parts(const py::iterable& items) {
    // Keeps the order in which the iterable yields its items, which is the order of the parts in
    // the identifier. An empty iterable gives no part.
    std::vector<std::int64_t> parts;
    // A tuple of ints (LhaID(531, 1), built at every set_param of a scan) is
    // read in place; a part that is no int, or does not fit, and any other
    // iterable go through the caster and its errors.
    if (PyTuple_CheckExact(items.ptr())) {
        // The unchecked tuple macros are allowed here because the exact type was tested just
        // above; the items they return are borrowed and stay alive as long as the tuple does.
        const Py_ssize_t size = PyTuple_GET_SIZE(items.ptr());
        parts.reserve(static_cast<std::size_t>(size));
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject* const item = PyTuple_GET_ITEM(items.ptr(), i);
            int overflow = 0;
            // The exact check sends bool and other subclasses of int to the caster. For an integer
            // beyond 64 bits the call returns -1 and sets overflow to 1 or -1 without raising, so
            // the flag has to be looked at as well as the value.
            const long long value = PyLong_CheckExact(item) ? PyLong_AsLongLongAndOverflow(item, &overflow) : -1;
            // A value of -1 is ambiguous: it is both a valid part and the error mark. For (531,
            // -1) overflow is 0 and no error is pending, so -1 is taken as the part;
            // PyErr_Occurred is asked only in that case.
            if (!PyLong_CheckExact(item) || overflow != 0 || (value == -1 && PyErr_Occurred() != nullptr)) {
                // Leaves no pending Python error behind before the caster makes further calls into
                // Python and perhaps raises its own.
                PyErr_Clear();
                // Parts are counted from 0: for (531, "x") the text passed along is "part 1 of the
                // LhaID". An item the caster does accept is appended at its place, and the loop
                // goes on with the fast reading for the next one.
                parts.push_back(cast_argument<std::int64_t>(item, "part " + std::to_string(i) + " of the LhaID"));
            } else {
                parts.push_back(static_cast<std::int64_t>(value));
            }
        }
        return parts;
    }
    // Works for generators and other iterables without a length, so nothing is reserved. An
    // exception raised while iterating comes out as the script's own error.
    for (const py::handle item : items) {
        // The number of parts collected so far is the index of the current item, which gives the
        // same part numbers as the tuple branch.
        parts.push_back(cast_argument<std::int64_t>(item, "part " + std::to_string(parts.size()) + " of the LhaID"));
    }
    return parts;
}

// LhaID(531, 1) or LhaID(6): parts given one by one as plain ints, the form
// a scan builds at every set_param. Python constructs through the type's
// init slot, which calls the bound __init__, whose dispatcher tries the text,
// integer, iterable and copy overloads before the one that takes the parts
// one by one (or the integer one, for a single part): together more than the
// set_param that follows. Such a call is answered here with the value and
// the registration pybind11's constructor gives; any other call (a keyword,
// a part that is no plain int or does not fit 64 bits, no part at all, a
// Python subclass) goes to the slot Python made for __init__, unchanged.
struct LhaInitSlot {
    // The bound LhaID class; init() takes the short way for objects of exactly this type.
    static inline PyTypeObject* bound = nullptr;
    // The former tp_init, which runs the bound __init__ with all its overloads.
    static inline initproc through_method = nullptr;

    // CPython's contract for this slot: 0 on success, -1 with a Python error set. The object
    // already exists from __new__; this step gives it its C++ value.
    static int init(PyObject* self, PyObject* args, PyObject* kwargs) {
        const Py_ssize_t size = PyTuple_GET_SIZE(args);
        // Calls with nothing to gain leave first. kwargs is tested for being present, not for
        // being empty, and an argument list of size 0 is left to the overloads, so LhaID() behaves
        // as bound.
        if (Py_TYPE(self) != bound || kwargs != nullptr || size == 0) return through_method(self, args, kwargs);
        // Sized at once and filled by index. It is a local value, so giving up halfway through the
        // arguments leaves the Python object untouched.
        std::vector<std::int64_t> parts(static_cast<std::size_t>(size));
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject* const item = PyTuple_GET_ITEM(args, i);
            int overflow = 0;
            // The same reading as in long_parts, with another way out: there a difficult item
            // alone goes to the caster, here it sends the whole call to the overloads, since they
            // choose by the complete argument list. LhaID("531_1") leaves at the first item,
            // LhaID(531, "x") at the second.
            const long long value = PyLong_CheckExact(item) ? PyLong_AsLongLongAndOverflow(item, &overflow) : -1;
            if (!PyLong_CheckExact(item) || overflow != 0 || (value == -1 && PyErr_Occurred() != nullptr)) {
                // The slot called next must not start with an error pending, or Python would
                // report it against an unrelated call.
                PyErr_Clear();
                return through_method(self, args, kwargs);
            }
            parts[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(value);
        }
        auto* const instance = reinterpret_cast<py::detail::instance*>(self);
        // A view of the first and only C++ value slot of the instance, hence the two zeros: LhaID
        // is bound without a second C++ base. Constructing the view changes nothing.
        const py::detail::value_and_holder held(instance, &call_conversions::bound_info<LhaID>(), 0, 0);
        // As pybind11 does: __init__ called again on a made instance is ignored.
        if (held.instance_registered()) return 0;
        try {
            // The unique_ptr owns the new LhaID until adopt takes it, so an exception on the way
            // does not leak it. parts is moved from and must not be used afterwards.
            call_conversions::adopt(instance, std::make_unique<LhaID>(std::move(parts)));
        } catch (...) {
            // A C++ exception must not unwind through the interpreter's C frames. pybind11's
            // translators turn it into the Python error that the -1 announces, as they do for an
            // ordinary bound call.
            py::detail::try_translate_exceptions();
            return -1;
        }
        return 0;
    }

    // Must come after every __init__ overload of the class is defined, as a later definition may
    // make Python rewrite tp_init. It must also run once only: a second run would save init as its
    // own fallback.
    static void install(py::class_<LhaID>& cls) {
        bound = reinterpret_cast<PyTypeObject*>(cls.ptr());
        // Kept before it is replaced; init() has no other way to reach the overloads.
        through_method = bound->tp_init;
        bound->tp_init = &init;
    }
};

// The one text form behind both the repr and the hash: the parts 531 and 1 give "531_1".
std::string join_parts(const LhaID& id) { return id.to_string(); }

// Goes through the stream operator, so the reprs show a block the way the library prints it
// elsewhere.
std::string alias_text(const BlockName& block) {
    std::ostringstream out;
    out << block;
    return out.str();
}

// Gives <LhaID: 531_1> for the parts 531 and 1.
std::string lha_repr(const LhaID& id) { return "<LhaID: " + join_parts(id) + ">"; }

// Python hashes an entry id by its text form (1_2 for the parts 1 and 2),
// not by the integer mix the library's own lookups use: a script's hash of an
// id stays the same whatever the library chooses for its tables.
std::size_t lha_hash(const LhaID& id) { return std::hash<std::string>{}(join_parts(id)); }

// Built from the same parts that a property write can replace, with the code hashed as lha_hash
// does, so the id part of this hash agrees with hash(pid.code). The shifts by 0, 1 and 2 keep the
// parts apart: without them a block and a code with equal hashes would cancel to 0.
std::size_t param_hash(const ParamId& id) {
    const std::uint64_t block = std::hash<BlockName>{}(id.block());
    const std::uint64_t code = lha_hash(id.id());
    std::uint64_t type = 0;
    // Without a type the contribution is 0, the same as for an enumerator of value 0. Two such
    // identifiers may share a bucket, which is harmless since __eq__ decides. Shifting the
    // unsigned value is well defined for any enumerator; a value of 3 contributes 12.
    if (id.parameter_type()) type = static_cast<std::uint64_t>(static_cast<std::int64_t>(*id.parameter_type())) << 2;
    return static_cast<std::size_t>(block ^ (code << 1) ^ type);
}

// Angle brackets mark the text as a description: it is not a constructor call that could be pasted
// back.
std::string block_repr(const BlockName& block) { return "<BlockName: " + alias_text(block) + ">"; }

// Shows the three parts as block, code and type. The type appears as the enumerator's integer, not
// its name, and as None when the identifier has none.
std::string param_repr(const ParamId& id) {
    std::string text = "<ParamId: " + alias_text(id.block()) + ":" + join_parts(id.id()) + ", type=";
    // A reference to the optional inside id: testing it tells "no type" apart from a type whose
    // value is 0.
    const auto& type = id.parameter_type();
    text += type ? std::to_string(static_cast<std::int64_t>(*type)) : std::string("None");
    return text + ">";
}

// ParamId keeps its parts behind accessors: a property write rebuilds the
// value with the one part replaced and the type kept as it was.
ParamId rebuilt(const std::optional<ParameterType>& type, const BlockName& block, const LhaID& code) {
    // Two constructors are needed because an identifier without a type must stay without one. The
    // result is a complete new value, so the setters can pass references into the very object they
    // then assign to: those parts are read before the assignment overwrites them.
    return type ? ParamId(*type, block, code) : ParamId(block, code);
}

// GCC 12 reports the empty optional<LhaID> handed to the registry as maybe
// uninitialised (a known false positive in the inlined vector move).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Creates the decay first and its observables after, since each observable is filed under the
// decay's identifier. It returns False for a refused name and True once the decay exists, whatever
// became of the individual observables.
bool register_custom_decay(const std::string& canonical, const std::vector<CustomObservableSpec>& observables,
                           const Aliases& aliases) {
    // Tested before the registry is touched, so this error leaves no half-made decay behind.
    // std::invalid_argument reaches Python as ValueError.
    if (observables.empty()) {
        throw std::invalid_argument("Cannot register custom decay '" + canonical + "' without observables");
    }
    // Puts the built-in decays in the table before the new name is tried, so that a clash with one
    // of them can be noticed.
    DecayMapper::ensure_builtin_registered();
    // A refused name returns here, before the loop, so none of its observables is registered. The
    // nullopt means the decay starts without an external code; DecayMapper.set_external can give
    // it one later.
    if (!DecayMapper::register_custom(canonical, aliases, std::nullopt)) return false;
    // Looked up only now, because the name is known to the mapper once the registration has
    // succeeded.
    const DecayId decay = DecayMapper::id_of(canonical);
    // The result of each registration is dropped on purpose: with three entries of which one names
    // a built-in observable, two are registered and the function still returns True. A script that
    // needs to know which were taken can ask get_observables_by_name.
    for (const CustomObservableSpec& entry : observables) {
        // An entry naming a built-in observable is refused by the
        // registry and skipped: the decay keeps the others.
        ObservableMapper::register_custom(entry.canonical, entry.aliases, entry.ext, decay);
    }
    return true;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The two enumerations that come first in the submodule. Each pair gives the Python member name
// and the C++ value; a member missing from a list has no name on the Python side, so a new
// enumerator has to be added here too.
void bind_small_enums_head(py::module_& m) {
    bind_enum<Model>(m, "Model",
                     {{"SM", Model::SM}, {"SUSY", Model::SUSY}, {"THDM", Model::THDM}, {"MARTY", Model::MARTY}});
    bind_enum<ParameterType>(m, "ParameterType",
                             {{"SM", ParameterType::SM},
                              {"BSM", ParameterType::BSM},
                              {"FLAVOR", ParameterType::FLAVOR},
                              {"WILSON", ParameterType::WILSON},
                              {"DECAY", ParameterType::DECAY},
                              {"PASSTHROUGH", ParameterType::PASSTHROUGH},
                              {"OBSERVABLE", ParameterType::OBSERVABLE}});
}

// Registers every enumeration before any mapper or record. Default arguments are converted to
// Python objects at the moment a function is bound, so WilsonBasis, the default basis in
// GroupMapper.str, has to be known by then.
void bind_enums(py::module_& m) {
    bind_small_enums_head(m);
    // This enumeration and those of decays, coefficients and groups have binders of their own,
    // called at their place in the sequence.
    bind_observables_enum(m);
    bind_decays_enum(m);
    bind_enum<QCDOrder>(m, "QCDOrder",
                        {{"NONE", QCDOrder::NONE}, {"LO", QCDOrder::LO}, {"NLO", QCDOrder::NLO}, {"NNLO", QCDOrder::NNLO}});
    bind_wcoef_enum(m);
    bind_wgroup_enum(m);
    bind_enum<WilsonBasis>(m, "WilsonBasis",
                           {{"STANDARD", WilsonBasis::STANDARD}, {"TRADITIONAL", WilsonBasis::TRADITIONAL}});
    // SM and BSM also occur as members of ParameterType, and SM of Model. They are separate Python
    // types, so a member of one does not select an overload written for another.
    bind_enum<ContributionType>(
        m, "ContributionType",
        {{"SM", ContributionType::SM}, {"BSM", ContributionType::BSM}, {"TOTAL", ContributionType::TOTAL}});
    bind_enum<MassType>(m, "MassType", {{"POLE", MassType::POLE}, {"MSBAR", MassType::MSBAR}});
    bind_enum<ScaleType>(m, "ScaleType", {{"MATCHING", ScaleType::MATCHING}, {"HADRONIC", ScaleType::HADRONIC}});
    bind_enum<DataType>(m, "DataType",
                        {{"VALUE", DataType::VALUE},
                         {"STD_STAT", DataType::STD_STAT},
                         {"STD_SYST", DataType::STD_SYST},
                         {"STD_COMBINED", DataType::STD_COMBINED}});
    bind_enum<UncertaintyType>(
        m, "UncertaintyType",
        {{"STAT", UncertaintyType::STAT}, {"SYST", UncertaintyType::SYST}, {"COMBINED", UncertaintyType::COMBINED}});
}

// Needs the enumerations from bind_enums, as the signatures of str and get_enum name them. All six
// use the keyword "value"; mappers with another keyword are bound separately.
void bind_plain_mappers(py::module_& m) {
    bind_plain_mapper<OrderMapper, QCDOrder>(m, "OrderMapper");
    bind_plain_mapper<ParameterTypeMapper, ParameterType>(m, "ParameterTypeMapper");
    bind_plain_mapper<ModelMapper, Model>(m, "ModelMapper");
    bind_plain_mapper<WilsonBasisMapper, WilsonBasis>(m, "WilsonBasisMapper");
    bind_plain_mapper<ContributionTypeMapper, ContributionType>(m, "ContributionTypeMapper");
    bind_plain_mapper<MassTypeMapper, MassType>(m, "MassTypeMapper");
}

// Runs before the mappers that take or return identifiers, so their signatures can show the Python
// class names.
void bind_identifiers(py::module_& m) {
    bind_symbol_id<ObservableTag>(m, "_CppObservableId");
    bind_symbol_id<DecayTag>(m, "_CppDecayId");
    auto group_id = bind_symbol_id<WGroupTag>(m, "_CppWGroupId");
    auto coef_id = bind_symbol_id<WCoefTag>(m, "_CppWCoefId");
    // A second name for the same class object, not a subclass: isinstance works with either name,
    // and the class still calls itself _CppWGroupId. The observable and decay classes get no such
    // alias here.
    m.attr("WGroupId") = group_id;
    m.attr("WCoefId") = coef_id;
}

// ObservableMapper::id_of, its "unknown" followed by what was looked for and
// the nearest known names: a typo otherwise leaves the user guessing.
ObservableId observable_id_of(const std::string& name) {
    // Only the lookup and its failure are handled here. A name that is found returns at once, so
    // the list of all known names is built for a failed lookup alone.
    try {
        return ObservableMapper::id_of(name);
    } catch (const std::runtime_error& e) {
        // Compares the text, not the pointers. Any other runtime error passes on unchanged through
        // the bare throw, which keeps its original type.
        if (std::string_view(e.what()) != "unknown") throw;
        // The new message still begins with "unknown" and is still a RuntimeError in Python, so
        // scripts that test for either keep working. The candidates come from get_str_all and
        // therefore include observables registered by scripts.
        throw std::runtime_error(e.what() + closest_names::unknown_name_detail("observable", name,
                                                                              ObservableMapper::get_str_all(),
                                                                              "ObservableMapper.get_str_all()"));
    }
}

// enum_elt and enum_elt_legacy run the same lookup of built-in members, while id_of and
// enum_elt_dynamic share the lookup that also knows registered names. A change to one of a pair
// belongs in the other as well.
void bind_observable_mapper(py::module_& m) {
    using M = ObservableMapper;
    // The temporary class object is enough: the module keeps the Python class alive. The three
    // register functions differ in how the parent decay is given and have separate Python names,
    // so no overload resolution is involved.
    MapperClass<M>(m, "ObservableMapper")
        .def_static("str", [](Observables obs) { return M::str(obs); }, py::arg("obs"),
                    "The observable's name (\"F_L_B0__K*0_mu_mu\" for F_L_B0__KSTAR0_MU_MU).")
        .def_static("enum_elt_legacy", [](const std::string& name) { return M::enum_elt_legacy(name); },
                    py::arg("name"), "The built-in member of this name, in any letter case.")
        .def_static("enum_elt", [](const std::string& name) { return M::enum_elt_legacy(name); }, py::arg("name"),
                    "The built-in member of this name, in any letter case.")
        .def_static("get_str", &M::get_str, "The built-in observables' names, in value order.")
        .def_static("get_enum", &M::get_enum, "The members of common.Observables, in value order.")
        .def_static("get_str_all", &M::get_str_all, "Every known observable name, built-in and registered.")
        .def_static("to_id", &M::to_id, py::arg("obs"), "The identifier (_CppObservableId) of a built-in member.")
        .def_static("id_of", &observable_id_of, py::arg("name"),
                    "The identifier of a built-in or registered observable, by name or alias in any letter case.\n\n"
                    "A name nothing is registered under raises RuntimeError \"unknown\", followed by the name and\n"
                    "the closest known names.")
        .def_static("enum_elt_dynamic", &observable_id_of, py::arg("name"), "The same as ``id_of``.")
        .def_static("canonical", &M::canonical, py::arg("id"), "The identifier's canonical name.")
        .def_static("from_flha", &M::from_flha, py::arg("lha"), "The observable of an FLHA code (an LhaID).")
        .def_static("flha", py::overload_cast<const ObservableId&>(&M::flha), py::arg("id"),
                    "The observable's FLHA code: parent, type, number of daughters, daughters.")
        .def_static("flha", py::overload_cast<const Observables&>(&M::flha), py::arg("obs"),
                    "The same, for a built-in member.")
        .def_static(
            "register_custom",
            [](const std::string& canonical, const std::string& parent_decay, const Aliases& aliases,
               const py::object& ext) {
                // Converted in a statement of its own, so an ext that is no LhaID raises before
                // the registry is called.
                auto flha = to_optional_lha(ext);
                // The string_view selects the overload that finds the parent decay by name. It
                // points into the parent_decay argument, which lives until the call returns.
                return M::register_custom(canonical, aliases, std::move(flha), std::string_view(parent_decay));
            },
            py::arg("canonical"), py::arg("parent_decay"), py::arg("aliases") = Aliases{}, py::arg("ext") = py::none(),
            "Register an observable of a script's own under a decay (by name), with aliases and an optional\n"
            "FLHA code; False when the name is a built-in one.")
        .def_static(
            "register_custom_with_decay_id",
            [](const std::string& canonical, const DecayId& parent_decay, const Aliases& aliases,
               const py::object& ext) {
                auto flha = to_optional_lha(ext);
                // The parent is already an identifier, which selects the overload that takes one
                // and skips the lookup by name.
                return M::register_custom(canonical, aliases, std::move(flha), parent_decay);
            },
            py::arg("canonical"), py::arg("parent_decay"), py::arg("aliases") = Aliases{}, py::arg("ext") = py::none(),
            "As register_custom, with the decay given by its identifier (DecayId).")
        .def_static(
            "register_custom_with_decay_enum",
            [](const std::string& canonical, Decays parent_decay, const Aliases& aliases, const py::object& ext) {
                auto flha = to_optional_lha(ext);
                // The enumerator selects the third overload; a decay registered by a script has no
                // enumerator and needs one of the other two forms.
                return M::register_custom(canonical, aliases, std::move(flha), parent_decay);
            },
            py::arg("canonical"), py::arg("parent_decay"), py::arg("aliases") = Aliases{},
            py::arg("ext") = py::none(), "As register_custom, with the decay given by its enumerator (Decays).");
}

// Coefficients can be addressed by enumerator or by identifier. Where both forms exist they are
// overloads under one Python name, so registered coefficients, which have no enumerator, go
// through the identifier form.
void bind_wcoef_mapper(py::module_& m) {
    using M = WCoefMapper;
    MapperClass<M> cls(m, "WCoefMapper");
    // The shared name table with the keyword "coef"; the methods added below extend the same
    // class.
    def_name_table<M, WCoef>(cls, "coef");
    cls.def_static("id_of", [](const std::string& name) { return M::id_of(name); }, py::arg("name"),
                   "The identifier of a coefficient by name or alias (RuntimeError \"unknown\" when none).")
        .def_static("to_id", &M::to_id, py::arg("name"), "The identifier (_CppWCoefId) of a built-in member.")
        .def_static("canonical", &M::canonical, py::arg("id"), "The identifier's canonical name.")
        .def_static("from_external", &M::from_external, py::arg("flha_pair"),
                    "The coefficient of an FLHA pair (operator code, coefficient code), or None.")
        .def_static("external_of", &M::external_of, py::arg("id"), "The FLHA pair of a coefficient, or None.")
        .def_static(
            "register_custom",
            [](const std::string& canonical, const Aliases& aliases, std::pair<int, int> flha) {
                // The FLHA pair is required although it follows the optional aliases. A script
                // that leaves out the aliases must name it: register_custom("X", flha=(1, 2)).
                // Given by position, the pair would be taken for the aliases and rejected.
                return M::register_custom(canonical, aliases, flha);
            },
            py::arg("canonical"), py::arg("aliases") = Aliases{}, py::arg("flha"),
            "Register a coefficient of a script's own with its FLHA pair; False when the name is built in.")
        .def_static("get_group", &M::get_group, py::arg("group"), "The coefficients of a built-in group.")
        .def_static("B_group", [] { return M::B_group(); }, "The coefficients of the group B.")
        .def_static("B_prime_group", [] { return M::B_prime_group(); }, "The coefficients of the group BPrime.")
        .def_static("B_scalar_group", [] { return M::B_scalar_group(); }, "The coefficients of the group BScalar.")
        .def_static("b_clnu_group", [] { return M::b_clnu_group(); }, "The coefficients of the b -> c l nu group.")
        .def_static("flha_base", py::overload_cast<WCoef>(&M::flha_base), py::arg("coef"),
                    "The coefficient's FLHA code without order and contribution.")
        .def_static("flha_base", py::overload_cast<const WCoefId&>(&M::flha_base), py::arg("id"),
                    "The same, by identifier.")
        .def_static("flha_full", py::overload_cast<WCoef, QCDOrder, ContributionType>(&M::flha_full),
                    py::arg("coef"), py::arg("order"), py::arg("type"),
                    "The FWCOEF code of a coefficient at an order and contribution (flha_full(C9, LO, BSM) is\n"
                    "3051313_4133_0_1): the entry a card's FWCOEF row gives and a fit of it names.")
        .def_static("flha_full", py::overload_cast<const WCoefId&, QCDOrder, ContributionType>(&M::flha_full),
                    py::arg("id"), py::arg("order"), py::arg("type"), "The same, by identifier.");
}

// Binds the name table by hand because str has two meanings, told apart by the number of
// arguments: str(group) is the group's name, str(group, scale) the name of a database block, with
// the STANDARD basis unless another is given. str_id does the latter for identifiers.
void bind_group_mapper(py::module_& m) {
    using M = GroupMapper;
    MapperClass<M>(m, "GroupMapper")
        .def_static("str", [](WGroup group) { return M::str(group); }, py::arg("group"), "The group's name.")
        .def_static("str", py::overload_cast<WGroup, ScaleType, WilsonBasis>(&M::str), py::arg("group"),
                    py::arg("scale"), py::arg("basis") = WilsonBasis::STANDARD,
                    "The name of the database block holding the group's values at a scale, in a basis.")
        .def_static("enum_elt", [](const std::string& name) { return M::enum_elt(name); }, py::arg("name"),
                    "The member of this name, in any letter case.")
        .def_static("get_str", &M::get_str, "The built-in groups' names, in value order.")
        .def_static("get_enum", &M::get_enum, "The members of common.WGroup, in value order.")
        .def_static("get_str_all", &M::get_str_all, "Every known group name, built-in and registered.")
        .def_static("to_id", &M::to_id, py::arg("name"), "The identifier (_CppWGroupId) of a built-in member.")
        .def_static("id_of", [](const std::string& name) { return M::id_of(name); }, py::arg("name"),
                    "The identifier of a group by name (RuntimeError \"unknown\" when none).")
        .def_static("canonical", &M::canonical, py::arg("id"), "The identifier's canonical name.")
        .def_static("str_id", &M::str_id, py::arg("id"), py::arg("scale"), py::arg("basis") = WilsonBasis::STANDARD,
                    "The block name of a group given by identifier, at a scale, in a basis.")
        .def_static(
            "register_custom",
            [](const std::string& canonical, const Aliases& aliases, const py::object& external) {
                // Stays empty for None, which registers the group without an external code.
                std::optional<std::string> code;
                // None is tested first, so only a real argument reaches the cast; a value of the
                // wrong type raises before the registry is called, with "external" as the
                // argument's name.
                if (!external.is_none()) code = cast_argument<std::string>(external, "external");
                return M::register_custom(canonical, aliases, std::move(code));
            },
            py::arg("canonical"), py::arg("aliases") = Aliases{}, py::arg("external") = py::none(),
            "Register a group of a script's own; False when the name is built in.");
}

// Builds on the shared name table like bind_wcoef_mapper, so bind_enums must have registered
// ScaleType by now.
void bind_scale_type_mapper(py::module_& m) {
    using M = ScaleTypeMapper;
    MapperClass<M> cls(m, "ScaleTypeMapper");
    // The keyword for the value is "type" here, matching the block method added below.
    def_name_table<M, ScaleType>(cls, "type");
    // The scale-type identifier has no Python class: id_of answers "unknown"
    // for a foreign name and cannot hand a known one to Python.
    cls.def_static("block", &M::block, py::arg("type"), "The scale part of a block name: the same text as str.")
        .def_static("id_of", [](const std::string& name) { return M::id_of(name); }, py::arg("name"))
        .def_static("canonical", &M::canonical, py::arg("id"));
}

// Runs before bind_decay_mapper, whose register_custom_with_observables takes a list of these
// records and names the class in its signature.
void bind_custom_observable_spec(py::module_& m) {
    // Two ways to build a record: empty, to be filled through the properties, or complete with the
    // name first. Nothing is registered by making one; the registries see the values only when a
    // decay is registered with it.
    py::class_<CustomObservableSpec>(m, "CustomObservableSpec")
        .def(py::init<>())
        .def(py::init([](std::string canonical, Aliases aliases, const py::object& ext) {
                 // The initialisers run from left to right, in the order of the struct's fields.
                 // An ext of the wrong type throws here, and the script gets the error instead of
                 // a record.
                 return CustomObservableSpec{std::move(canonical), std::move(aliases), to_optional_lha(ext)};
             }),
             py::arg("canonical"), py::arg("aliases") = Aliases{}, py::arg("ext") = py::none())
        .def_readwrite("canonical", &CustomObservableSpec::canonical,
                       "The observable's name.")
        .def_readwrite("aliases", &CustomObservableSpec::aliases,
                       "Further names of the observable.")
        .def_property("ext", copy_of(&CustomObservableSpec::ext), assign_to(&CustomObservableSpec::ext),
                      "Its FLHA identifier (LhaID), or None.");
}

// Decays can be given by enumerator, identifier or name. The by-name form of get_observables has
// its own Python name and resolves the text through id_of first, so an unknown decay fails there
// rather than yielding an empty list.
void bind_decay_mapper(py::module_& m) {
    using M = DecayMapper;
    // get_observables returns enumerators for a built-in decay given by enumerator and identifiers
    // for one given by identifier, so a script handling registered decays needs the second form.
    // The last method binds register_custom_decay, with its check for an empty list.
    MapperClass<M>(m, "DecayMapper")
        .def_static("str", [](Decays decay) { return M::str(decay); }, py::arg("decay"), "The decay's name.")
        .def_static("enum_elt_legacy", [](const std::string& name) { return M::enum_elt(name); }, py::arg("name"),
                    "The built-in member of this name, in any letter case.")
        .def_static("enum_elt", [](const std::string& name) { return M::enum_elt(name); }, py::arg("name"),
                    "The built-in member of this name, in any letter case.")
        .def_static("get_str", &M::get_str, "The built-in decays' names, in value order.")
        .def_static("get_enum", &M::get_enum, "The members of common.Decays, in value order.")
        .def_static("get_str_all", &M::get_str_all, "Every known decay name, built-in and registered.")
        .def_static("to_id", &M::to_id, py::arg("decay"), "The identifier (_CppDecayId) of a built-in member.")
        .def_static("id_of", [](const std::string& name) { return M::id_of(name); }, py::arg("name"),
                    "The identifier of a decay by name or alias (RuntimeError \"unknown\" when none).")
        .def_static("enum_elt_dynamic", [](const std::string& name) { return M::id_of(name); }, py::arg("name"),
                    "The same as ``id_of``.")
        .def_static("canonical", &M::canonical, py::arg("id"), "The identifier's canonical name.")
        .def_static("from_external", &M::from_external, py::arg("lha"), "The decay of an external code, or None.")
        .def_static("external_of", &M::external_of, py::arg("id"), "The external code of a decay, or None.")
        .def_static("set_external", &M::set_external, py::arg("id"), py::arg("lha"),
                    "Give a decay an external code.")
        .def_static("get_observables", py::overload_cast<Decays>(&M::get_observables), py::arg("decay"),
                    "The decay's observables, in value order.")
        .def_static("get_observables", py::overload_cast<const DecayId&>(&M::get_observables), py::arg("decay"),
                    "The observables (identifiers) of a decay given by identifier.")
        .def_static(
            "get_observables_by_name",
            [](const std::string& decay) { return M::get_observables(M::id_of(decay)); }, py::arg("decay"),
            "The observables (identifiers) of a decay given by name.")
        .def_static("get_observable_ids", &M::get_observable_ids, py::arg("decay"),
                    "The identifiers of a built-in decay's observables.")
        .def_static("get_decay", &M::get_decay, py::arg("observable"),
                    "The decay (common.Decays) that computes an observable.")
        .def_static("get_decay_id", py::overload_cast<const ObservableId&>(&M::get_decay_id), py::arg("observable"),
                    "The identifier of the decay that computes an observable, or None.")
        .def_static("get_decay_id", py::overload_cast<Observables>(&M::get_decay_id), py::arg("observable"),
                    "The same, for a built-in member.")
        .def_static("get_decay_id_or_throw", &M::get_decay_id_or_throw, py::arg("observable"),
                    "The identifier of the decay that computes an observable; RuntimeError when none does.")
        .def_static("has_observables", &M::has_observables, py::arg("decay"), "Whether the decay has observables.")
        .def_static("require_observables", &M::require_observables, py::arg("decay"),
                    "RuntimeError when the decay has no observable.")
        .def_static("register_custom_with_observables", &register_custom_decay, py::arg("canonical"),
                    py::arg("observables"), py::arg("aliases") = Aliases{},
                    "Register a decay of a script's own with its observables (a non-empty list of\n"
                    "CustomObservableSpec); False, with nothing registered, when the name is a built-in decay.");
}

// The overloads are tried in the order they are defined, and that order carries meaning: a str is
// itself iterable, so the text form stands before the iterable one, and the form taking any
// arguments stands last because it would match everything.
void bind_lha_id(py::module_& m) {
    // How calls are resolved: LhaID("531_1") takes the text form, LhaID([531, 1]) the iterable one
    // and LhaID(other) the copy. LhaID(531, 1) fits none of the one-argument forms and would reach
    // the last overload, but LhaInitSlot answers it sooner. Both tuple routes, LhaID((531, 1)) and
    // the last overload, end in long_parts.
    py::class_<LhaID> lha(m, "LhaID");
    // An empty text makes an identifier of no part, which names no entry of
    // any block: kept (an empty identifier has its uses), but said.
    lha.def(py::init([](const std::string& parts) {
                if (parts.empty()) {
                    TOLVARIN_LOG(WARN, "", "LhaID(\"\"): the text is empty, so the identifier has no part and names "
                                 "no entry of any block; give the entry's code, its parts joined by \"_\" "
                                 "(\"531_1\").");
                }
                return LhaID(parts);
            }),
            py::arg("parts"))
        .def(py::init([](std::int64_t id) { return LhaID(id); }), py::arg("id"))
        // Any iterable of integers: lists, tuples, sets, generators, dict
        // views. A str or bytes argument never gets here: the text overload
        // above takes both.
        .def(py::init([](const py::iterable& sub_ids) { return LhaID(long_parts(sub_ids)); }), py::arg("sub_ids"))
        .def(py::init<const LhaID&>())
        .def(py::init([](const py::args& args) { return LhaID(long_parts(args)); }),
             "Construct from multiple long arguments")
        .def("to_string", &LhaID::to_string, "The parts joined by \"_\" (\"531_1\").")
        .def("get_parts", [](const LhaID& id) { return id.parts(); }, "The parts, a list of int.")
        .def("__int__", [](const LhaID& id) { return static_cast<long>(id); })
        .def("__repr__", &lha_repr)
        .def("__eq__", [](const LhaID& a, const LhaID& b) { return a == b; }, py::is_operator())
        .def("__ne__", [](const LhaID& a, const LhaID& b) { return a != b; }, py::is_operator())
        .def("__lt__", [](const LhaID& a, const LhaID& b) { return a < b; }, py::is_operator())
        .def("__hash__", &lha_hash);
    // After the whole chain of definitions: the saved slot has to lead to all the overloads above.
    LhaInitSlot::install(lha);
}

// Equality accepts another BlockName or a plain text, and the hash below is matched to that, so
// the two definitions have to change together.
void bind_block_name(py::module_& m) {
    // add_alias returns the same block object, not a copy, and reference_internal ties the result
    // to it, so calls can be chained. With is_operator, a comparison with a type no overload takes
    // gives NotImplemented instead of an error.
    py::class_<BlockName>(m, "BlockName")
        .def(py::init<>())
        .def(py::init([](const std::string& name) {
                 // Warns without refusing, and does so before the block is built; the caller still
                 // gets its object.
                 if (name.empty()) {
                     TOLVARIN_LOG(WARN, "", "BlockName(\"\"): the name is empty and names no block of the "
                                  "database; give the block's name (\"SMINPUTS\").");
                 }
                 return BlockName(name);
             }),
             py::arg("name"))
        .def(py::init<const char*>(), py::arg("name"))
        .def(py::init<std::unordered_set<std::string>>(), py::arg("names"))
        .def("get_alias", &BlockName::get_alias, "The names this block goes by.")
        .def("canonical", &BlockName::canonical, "The block's canonical name.")
        .def("has_alias", &BlockName::hasAlias, py::arg("alias"), "Whether the block goes by this name too.")
        .def("add_alias", &BlockName::addAlias, py::arg("alias"), py::return_value_policy::reference_internal,
             "Add a name the block goes by; returns the block name.")
        .def("to_string", &BlockName::to_string, "The names joined by \"/\".")
        .def("to_upper", &BlockName::to_upper, "Write the names in capitals.")
        .def("__str__", &BlockName::to_string)
        .def("__repr__", &block_repr)
        .def("__eq__", [](const BlockName& a, const BlockName& b) { return a == b; }, py::is_operator())
        .def("__ne__", [](const BlockName& a, const BlockName& b) { return a != b; }, py::is_operator())
        .def("__lt__", [](const BlockName& a, const BlockName& b) { return a < b; }, py::is_operator())
        .def("__eq__", [](const BlockName& a, const std::string& b) { return a == b; }, py::is_operator())
        .def("__ne__", [](const BlockName& a, const std::string& b) { return a != b; }, py::is_operator())
        .def("__eq__", [](const std::string& a, const BlockName& b) { return b == a; }, py::is_operator())
        .def("__ne__", [](const std::string& a, const BlockName& b) { return b != a; }, py::is_operator())
        // As the text of the name's family representative: equal names hash
        // alike, and a name is found in a set or dict by that text too.
        .def("__hash__", [](const BlockName& block) -> py::ssize_t {
            // Python looks in a bucket by hash before it asks __eq__, so a dict keyed by blocks
            // answers to a text only if both hash alike; hashing the representative as a Python
            // str does that. A block without names has no representative to ask for and gets the
            // fixed hash 0. This is a different hash from the std::hash<BlockName> used in
            // param_hash.
            return block.aliases().empty() ? 0 : py::hash(py::str(block.hash_representative()));
        });
}

// Comes after bind_block_name and bind_lha_id, whose classes appear in the constructors and as the
// types of the properties.
void bind_param_id(py::module_& m) {
    // The block and code properties return references into the identifier, so a script can change
    // them in place, and reference_internal keeps the identifier alive while such a reference is
    // held. Any change alters the hash, so an identifier must not be modified while it is a dict
    // key or in a set. There is no __ne__: Python derives it from __eq__.
    py::class_<ParamId>(m, "ParamId")
        .def(py::init<>())
        .def(py::init<const BlockName&, const LhaID&>(), py::arg("block"), py::arg("code"))
        .def(py::init<ParameterType, const BlockName&, const LhaID&>(), py::arg("type"), py::arg("block"),
             py::arg("code"))
        .def_property(
            "type", [](const ParamId& id) { return id.parameter_type(); },
            [](ParamId& id, std::optional<ParameterType> type) { id = rebuilt(type, id.block(), id.id()); },
            "The parameter type (ParameterType), or None when the identifier has none.")
        .def_property(
            "block", [](ParamId& id) -> BlockName& { return const_cast<BlockName&>(id.block()); },
            [](ParamId& id, const BlockName& block) { id = rebuilt(id.parameter_type(), block, id.id()); },
            py::return_value_policy::reference_internal, "The block's name (BlockName).")
        .def_property(
            "code", [](ParamId& id) -> LhaID& { return const_cast<LhaID&>(id.id()); },
            [](ParamId& id, const LhaID& code) { id = rebuilt(id.parameter_type(), id.block(), code); },
            py::return_value_policy::reference_internal, "The entry's code within the block (LhaID).")
        .def("set_parameter_type", &ParamId::set_parameter_type, "Give the identifier a parameter type.")
        .def("__eq__", [](const ParamId& a, const ParamId& b) { return a == b; }, py::is_operator())
        .def("__lt__", [](const ParamId& a, const ParamId& b) { return a < b; }, py::is_operator())
        .def("__repr__", &param_repr)
        .def("__hash__", &param_hash);
}

constexpr const char* kParamSrcDoc = R"(
Read-only view passed to Python custom-Wilson matching callbacks.

A ``ParamSrc`` exposes the source parameters that the dependency engine
collected from the ``ParamId`` sources declared on a custom Wilson coefficient.
The object is non-owning and should only be used during the callback call.
)";

constexpr const char* kBlockSrcDoc = R"(
Read-only view passed to Python custom-Wilson running callbacks.

A ``BlockSrc`` exposes dependent and input blocks needed by a running lambda.
The object is non-owning and should only be used during the callback call.
)";

// Neither class gets a constructor, so a script can only receive these views from C++ code that
// calls it. They offer reading methods alone.
void bind_views(py::module_& m) {
    // The two get_val overloads differ by argument count: one full ParamId, or type, block text
    // and integer code. const_ picks the const member function, which a read-only view needs.
    py::class_<ParamSrc>(m, "ParamSrc", kParamSrcDoc)
        .def("has", &ParamSrc::has, py::arg("pid"), "Return whether the requested parameter is available.")
        .def("get_val", py::overload_cast<const ParamId&>(&ParamSrc::get_val, py::const_), py::arg("pid"),
             "Return a parameter value by full ``ParamId``.")
        .def(
            "get_val",
            [](const ParamSrc& src, ParameterType type, const std::string& block, int code) {
                // Passes the block as text and the code as a plain integer, which spares the
                // script building a ParamId; an entry with several parts needs the other overload.
                return src.get_val(type, block, code);
            },
            py::arg("type"), py::arg("block"), py::arg("code"), "Return a typed parameter value by block and integer code.")
        .def("size", [](const ParamSrc& src) { return src.raw().size(); }, "Number of parameters in this callback view.");
    // Both get_val overloads take a block and a code. pybind11 first tries all of them without
    // conversions, so an LhaID finds the second one and is not squeezed into an int through its
    // __int__, although the int overload is listed first.
    py::class_<BlockSrc>(m, "BlockSrc", kBlockSrcDoc)
        .def("has_block", [](const BlockSrc& src, const std::string& block) { return src.has_block(block); },
             py::arg("block"), "Return whether a source block is present.")
        .def(
            "get_val", [](const BlockSrc& src, const std::string& block, int code) { return src.get_val(block, code); },
            py::arg("block"), py::arg("code"), "Return a block value by integer code.")
        .def(
            "get_val",
            [](const BlockSrc& src, const std::string& block, const LhaID& code) { return src.get_val(block, code); },
            py::arg("block"), py::arg("code"), "Return a block value by full ``LhaID``.")
        .def("size", [](const BlockSrc& src) { return src.raw().size(); }, "Number of source blocks in this callback view.");
}

// The by-identifier functions have names of their own instead of being overloads, so a script
// chooses explicitly between an enumerator and an identifier.
void bind_helpers(py::module_& m) {
    MapperClass<DependenciesHelper>(m, "DependenciesHelper")
        .def_static("get_allowed_parameters", py::overload_cast<Observables>(&DependenciesHelper::get_allowed_parameters),
                    py::arg("obs"),
                    "The parameters (ParamId) the observable may depend on; empty, with a warning, for an\n"
                    "observable of no decay.")
        .def_static("get_allowed_parameters_from_id",
                    py::overload_cast<ObservableId>(&DependenciesHelper::get_allowed_parameters), py::arg("obs_id"),
                    "The same, by identifier; an observable of a decay registered at run time has no list and\n"
                    "fails.")
        .def_static("is_param_allowed", py::overload_cast<Observables, ParamId>(&DependenciesHelper::is_param_allowed),
                    py::arg("obs"), py::arg("param"),
                    "Whether the parameter is one the observable may depend on (same type, and a block that\n"
                    "matches through any alias).")
        .def_static("is_param_allowed_from_id",
                    py::overload_cast<ObservableId, ParamId>(&DependenciesHelper::is_param_allowed), py::arg("obs_id"),
                    py::arg("param"), "The same, by identifier.");
    // A namespace of static methods like the mappers, hence the same class template and no
    // constructor.
    MapperClass<LhaParamsHelper>(m, "LhaParamsHelper")
        .def_static("get_minimal_content", &LhaParamsHelper::get_minimal_content, py::arg("block_name"),
                    "The entries the block must hold at the least, in stored order; fails for an unknown block.");
}

// Needs the enumerations and the identifier classes, which both records use as field types and
// constructor arguments.
void bind_wilson_records(py::module_& m) {
    // The three checked setters carry the full name of their field, so a rejected assignment can
    // be traced to it; for groups the accepted form is worded by the FieldTakes specialisation at
    // the top. order is a plain enumerator field and is bound directly.
    py::class_<WilsonBuildConfig>(m, "WilsonBuildConfig")
        .def(py::init<>())
        .def_property("groups", copy_of(&WilsonBuildConfig::groups),
                      checked_assign_to(&WilsonBuildConfig::groups, "WilsonBuildConfig.groups"),
                      "The coefficient groups to build (WGroupId); default empty.")
        .def_property("matching_scale", copy_of(&WilsonBuildConfig::matching_scale),
                      checked_assign_to(&WilsonBuildConfig::matching_scale, "WilsonBuildConfig.matching_scale"),
                      "The matching scale, GeV; default 0.0.")
        .def_property("hadronic_scale", copy_of(&WilsonBuildConfig::hadronic_scale),
                      checked_assign_to(&WilsonBuildConfig::hadronic_scale, "WilsonBuildConfig.hadronic_scale"),
                      "The hadronic scale, GeV; default 0.0.")
        .def_readwrite("order", &WilsonBuildConfig::order,
                       "The highest QCD order; default LO.");
    // Two constructors with the same keywords: one takes enumerators and serves built-in groups
    // and coefficients, the other takes identifiers and also reaches those a script has
    // registered.
    py::class_<WilsonRequest>(m, "WilsonRequest")
        .def(py::init([](WGroup group, WCoef coefficient, QCDOrder order, ContributionType contribution,
                         ScaleType scale_type, bool sum_qcd_orders) {
                 // Enumerators are turned into identifiers at once, so the record has a single
                 // form and its fields read back as WGroupId and WCoefId, not as the enumerators
                 // passed in.
                 WCoefId coef = WCoefMapper::to_id(coefficient);
                 return WilsonRequest(GroupMapper::to_id(group), std::move(coef), order, contribution, scale_type,
                                      sum_qcd_orders);
             }),
             py::arg("group"), py::arg("coefficient"), py::arg("order"), py::arg("contribution"),
             py::arg("scale_type"), py::arg("sum_qcd_orders"))
        .def(py::init<WGroupId, WCoefId, QCDOrder, ContributionType, ScaleType, bool>(), py::arg("group"),
             py::arg("coefficient"), py::arg("order"), py::arg("contribution"), py::arg("scale_type"),
             py::arg("sum_qcd_orders"))
        .def_readwrite("group", &WilsonRequest::group,
                       "The coefficient group (WGroupId).")
        .def_readwrite("coefficient", &WilsonRequest::coefficient,
                       "The coefficient (WCoefId), the member name inside the group.")
        .def_readwrite("order", &WilsonRequest::order,
                       "The QCD order asked for; with sum_qcd_orders the highest order of the sum.")
        .def_readwrite("contribution", &WilsonRequest::contribution,
                       "Standard Model, beyond, or total (ContributionType).")
        .def_readwrite("scale_type", &WilsonRequest::scale_type,
                       "The value at the matching or at the hadronic scale (ScaleType).")
        .def_readwrite("sum_qcd_orders", &WilsonRequest::sum_qcd_orders,
                       "Whether the orders up to order are summed.");
}

// The order of the three classes is fixed: pybind11 refuses a class whose declared base has not
// been registered yet.
void bind_coupling_records(py::module_& m) {
    // Has no constructor or members here; it serves as the common base in Python.
    py::class_<AbstractConfig>(m, "AbstractConfig");
    py::class_<AlphasConfig, AbstractConfig>(m, "AlphasConfig")
        .def(py::init<double, MassType, MassType>(), py::arg("scale"), py::arg("m_b_type"), py::arg("m_t_type"))
        .def_readwrite("scale", &AlphasConfig::scale,
                       "The renormalisation scale mu, GeV.")
        .def_readwrite("m_b_type", &AlphasConfig::m_b_type,
                       "The scheme of the bottom threshold (MassType).")
        .def_readwrite("m_t_type", &AlphasConfig::m_t_type,
                       "The scheme of the top threshold (MassType).");
    // Inherits scale, m_b_type and m_t_type from AlphasConfig, so only pdg_id is added, and a
    // MassConfig is accepted where an AlphasConfig is expected. The constructor takes the PDG code
    // first, ahead of the scale.
    py::class_<MassConfig, AlphasConfig>(m, "MassConfig")
        .def(py::init<int, double, MassType, MassType>(), py::arg("pdg_id"), py::arg("scale"), py::arg("m_b_type"),
             py::arg("m_t_type"))
        .def_readwrite("pdg_id", &MassConfig::pdg_id,
                       "The PDG code of the quark whose mass is requested.");
}

// Wraps the text of str() in the class name, so the repr and the printed form cannot drift apart.
std::string binned_repr(const BinnedObservableId& binned) { return "BinnedObservableId(" + binned.to_string() + ")"; }

void bind_observable_records(py::module_& m) {
    // Kept in a variable because __hash__ is added to the class further down, after the conversion
    // and the map type.
    py::class_<BinnedObservableId> binned(m, "BinnedObservableId");
    // Without a bin the two bounds keep the defaults of the C++ struct. The property p sets both
    // bounds together from one pair, so a script cannot leave a bin half changed; reading it makes
    // a new pair.
    binned.def(py::init<>())
        .def(py::init([](ObservableId id) { return BinnedObservableId{std::move(id)}; }), py::arg("id"))
        .def(py::init([](ObservableId id, std::pair<double, double> bin) {
                 // The pair is split into lower and upper bound in that order: a bin of (1.0, 6.0)
                 // gives q2_min 1.0 and q2_max 6.0. The values are stored as given, without a
                 // check of their order.
                 return BinnedObservableId{std::move(id), bin.first, bin.second};
             }),
             py::arg("id"), py::arg("bin"))
        .def_readwrite("s", &BinnedObservableId::id, "The observable (ObservableId).")
        .def_property(
            "p", [](const BinnedObservableId& b) { return std::make_pair(b.q2_min, b.q2_max); },
            [](BinnedObservableId& b, std::pair<double, double> bin) { std::tie(b.q2_min, b.q2_max) = bin; },
            "The bin (q2_min, q2_max).")
        .def("flha", &ObservableMapper::binned_flha_or_throw,
             "The binned FLHA code its measurements are filed under (the bin after parent and type).")
        .def_static("from_flha", &BinnedObservableId::from_flha, py::arg("id"),
                    "The binned observable of a binned FLHA code.")
        .def("str", &BinnedObservableId::to_string, "The name and the bin, as text.")
        .def("__str__", &BinnedObservableId::to_string)
        .def("__repr__", &binned_repr)
        .def("__eq__", [](const BinnedObservableId& a, const BinnedObservableId& b) { return a == b; },
             py::is_operator())
        .def("__lt__", [](const BinnedObservableId& a, const BinnedObservableId& b) { return a < b; },
             py::is_operator());
    // Lets a bare ObservableId stand in wherever a bound function expects a BinnedObservableId, as
    // in ExperimentObs("DEFAULT", obs_id). It works by calling the one-argument constructor above,
    // so removing that constructor would disable it. ObservableId must already be registered.
    py::implicitly_convertible<ObservableId, BinnedObservableId>();
    // Registered as a type only: no constructor or method is defined here.
    py::class_<BinnedObservableIdDoubleMap>(m, "BinnedObservableIdDoubleMap");
    // Replaces the None that pybind11 stored as __hash__ when __eq__ was defined without one;
    // until then the class is unhashable. It agrees with __eq__ only as long as std::hash covers
    // the fields that equality compares.
    binned.def("__hash__", [](const BinnedObservableId& b) { return std::hash<BinnedObservableId>{}(b); });
}

// Shared by str, __str__ and __repr__, so the separator is written in one place.
std::string measurement_text(const ExperimentObs& obs) { return obs.experiment + " :: " + obs.observable.to_string(); }

// Follows bind_observable_records, which supplies BinnedObservableId and the conversion that lets
// a script pass an identifier without a bin.
void bind_measurement(py::module_& m) {
    py::class_<ExperimentObs>(m, "ExperimentObs")
        // An empty name is no experiment's: kept (as an empty LhaID is), but said.
        .def(py::init([](std::string experiment, BinnedObservableId obs) {
                 // The check and its message come before the moves below: obs is still needed for
                 // the text of the warning and would be empty-handed afterwards.
                 if (experiment.empty()) {
                     TOLVARIN_LOG(WARN, "", "ExperimentObs(\"\", " + obs.to_string() +
                                                "): the experiment name is empty and names no measurement; give the "
                                                "experiment as the measurement files name it under FOBS (\"DEFAULT\").");
                 }
                 // Both arguments were taken by value, so moving them avoids a second copy and
                 // leaves the script's own objects untouched.
                 return ExperimentObs(std::move(experiment), std::move(obs));
             }),
             py::arg("experiment"), py::arg("obs"))
        .def_readwrite("experiment", &ExperimentObs::experiment, "The experiment's name.")
        .def_readwrite("obs", &ExperimentObs::observable, "The binned observable measured (BinnedObservableId).")
        .def("str", &measurement_text, "The experiment and the binned observable, as text.")
        .def("__str__", &measurement_text)
        .def("__repr__", [](const ExperimentObs& obs) { return "ExperimentObs(" + measurement_text(obs) + ")"; })
        .def("__hash__", [](const ExperimentObs& obs) { return std::hash<ExperimentObs>{}(obs); })
        .def("__eq__", [](const ExperimentObs& a, const ExperimentObs& b) { return a == b; }, py::is_operator())
        .def("__lt__", [](const ExperimentObs& a, const ExperimentObs& b) { return a < b; }, py::is_operator());
}

}  // namespace

// Runs once when the submodule is filled, and the sequence matters in three ways: defaults are
// converted while binding, bases must precede derived classes, and signatures show Python names
// for classes already registered. Arguments themselves are converted at call time, so a function
// may take a type that is bound further down.
void bind_common_module(py::module_& m) {
    bind_enums(m);
    bind_plain_mappers(m);
    // Before all mappers that handle identifiers, and before bind_observable_records, which
    // registers a conversion from ObservableId.
    bind_identifiers(m);
    bind_observable_mapper(m);
    bind_wcoef_mapper(m);
    bind_group_mapper(m);
    bind_scale_type_mapper(m);
    // Placed between the mappers because the decay mapper on the next line names this record.
    bind_custom_observable_spec(m);
    bind_decay_mapper(m);
    bind_lha_id(m);
    bind_block_name(m);
    bind_param_id(m);
    bind_views(m);
    bind_helpers(m);
    bind_wilson_records(m);
    bind_coupling_records(m);
    bind_observable_records(m);
    // Last, since a measurement combines an experiment name with the binned observable bound just
    // before.
    bind_measurement(m);
}
