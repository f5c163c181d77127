#pragma once

// Argument and result conversions for the calls a Monte Carlo, a scan or a
// fit makes thousands of times from Python (compute an observable, set or
// read a parameter, read a Wilson coefficient). They accept and refuse what
// pybind11's own conversions accept and refuse (an instance whose
// constructor never ran aside, see the caster), and produce the same
// objects; they only skip the work that cannot change the answer:
// - an argument whose Python type is exactly the bound class is read in
//   place, without looking the C++ type up in pybind11's registry;
// - in the pass without implicit conversions, an argument that is an
//   instance of another class bound directly (not a Python subclass, not
//   module-local) is refused at once. pybind11 would refuse it too, but
//   only after asking its type for a cross-module loader attribute, whose
//   failed look-up costs more than a warm prediction: that was the price
//   an identifier paid before reaching its overload behind the enumeration
//   one;
// - a result is moved into a new Python object without searching the
//   registered instances for its address (a value just returned by the
//   library cannot be one of them).
// Everything else goes to pybind11's caster unchanged.

#include <pybind11/pybind11.h>

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

struct ObservableTag;
struct ObservableValue;
template <class Tag>
struct SymbolId;

namespace call_conversions {

namespace detail = pybind11::detail;

// The class pybind11 bound for T. Asked after the module registered it.
template <class T>
const detail::type_info& bound_info() {
    static const detail::type_info* const info = detail::get_type_info(typeid(T), /*throw_if_missing=*/true);
    return *info;
}

// The value an instance of exactly a bound class holds (null when its
// constructor never ran).
inline void* held_pointer(pybind11::handle object) {
    return reinterpret_cast<detail::instance*>(object.ptr())->get_value_and_holder().value_ptr();
}

// True when pybind11's loader, without implicit conversions, cannot take
// an object of this type as the class `target`: the type is bound itself,
// is no module-local class, and derives from no base that could be cast.
inline bool refused_without_conversion(PyTypeObject* type, PyTypeObject* target) {
    if (PyType_IsSubtype(type, target)) return false;
    const auto& registered = detail::get_internals().registered_types_py;
    const auto found = registered.find(type);
    if (found == registered.end() || found->second.size() != 1) return false;
    const detail::type_info* info = found->second.front();
    return info->type == type && !info->module_local;
}

// An argument of bound class T, read as described above. The function takes
// `Arg<T>` where it took `T&` or `const T&`; the signature shown to Python
// is T's.
template <class T>
struct Arg {
    T* value;
    T& operator*() const { return *value; }
    T* operator->() const { return value; }
};

// Whether a new object of T, made for a result, is left out of pybind11's
// registry of instances by address. That registry serves one purpose: a
// C++ pointer or reference handed back to Python finds the object already
// holding it. The values of a computation (an observable's values and the
// identifiers keying them in compute_all) are held by their Python objects
// alone; no call of the library returns a pointer or reference to one, so
// no look-up can ever ask for them, and each object spared an insertion now
// and an erasure when it dies. An object left out is marked unregistered,
// which is how pybind11's deallocation knows not to erase it.
template <class T>
struct result_left_unregistered : std::false_type {};
template <>
struct result_left_unregistered<ObservableValue> : std::true_type {};
template <>
struct result_left_unregistered<SymbolId<ObservableTag>> : std::true_type {};

// Hands `value` to `wrapper`, a new instance of exactly T's bound class that
// holds nothing yet, as pybind11's constructors do: the instance owns the
// value, is registered under its address (but see above) and holds it in
// its holder. For a class held by std::unique_ptr in the simple layout (the
// classes of the results, LhaID), that is done here with the class's record
// at hand; pybind11's own init_instance looks the record up again by the
// C++ type's name, at every object. Any other class goes through
// init_instance.
template <class T>
void adopt(detail::instance* wrapper, std::unique_ptr<T> value) {
    const detail::type_info& info = bound_info<T>();
    if (!wrapper->simple_layout || info.holder_enum_v != detail::holder_enum_t::std_unique_ptr) {
        detail::values_and_holders(wrapper).begin()->value_ptr() = value.release();
        info.init_instance(wrapper, nullptr);
        return;
    }
    detail::value_and_holder held(wrapper, &info, 0, 0);
    if constexpr (!result_left_unregistered<T>::value) {
        // Registered first: should that fail, the instance holds nothing and
        // `value` is freed once.
        detail::register_instance(wrapper, value.get(), &info);
        held.set_instance_registered();
    }
    held.value_ptr() = value.get();
    new (std::addressof(held.template holder<std::unique_ptr<T>>())) std::unique_ptr<T>(std::move(value));
    held.set_holder_constructed();
}

// A new Python object of T's bound class owning `value`, as pybind11 makes
// one for a result returned by value.
template <class T>
pybind11::object new_instance(T&& value) {
    using Value = std::decay_t<T>;
    auto owned = std::make_unique<Value>(std::forward<T>(value));
    auto made = pybind11::reinterpret_steal<pybind11::object>(detail::make_new_instance(bound_info<Value>().type));
    auto* wrapper = reinterpret_cast<detail::instance*>(made.ptr());
    wrapper->owned = true;
    adopt(wrapper, std::move(owned));
    return made;
}

template <class T>
pybind11::object to_python(T&& result);

// A list of new objects, one per element, moved out of `values`.
template <class T>
pybind11::list new_list(std::vector<T>&& values) {
    pybind11::list list(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), to_python(std::move(values[i])).release().ptr());
    }
    return list;
}

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class K, class V>
struct is_map<std::map<K, V>> : std::true_type {};

// A result of the library moved into new Python objects: a bound class, a
// vector of them as a list, an ordered map as a dict in the map's order.
template <class T>
pybind11::object to_python(T&& result) {
    if constexpr (is_vector<T>::value) {
        return new_list(std::move(result));
    } else if constexpr (is_map<T>::value) {
        pybind11::dict dict;
        for (auto& [key, value] : result) {
            const pybind11::object k = new_instance(typename T::key_type(key));
            const pybind11::object v = to_python(std::move(value));
            if (PyDict_SetItem(dict.ptr(), k.ptr(), v.ptr()) != 0) throw pybind11::error_already_set();
        }
        return dict;
    } else {
        return new_instance(std::move(result));
    }
}

// What a bound function returns to have its result converted by
// `to_python`; the signature shown to Python is T's.
template <class T>
struct Fresh {
    T value;
};

template <class T>
Fresh<std::decay_t<T>> fresh(T&& result) {
    return {std::forward<T>(result)};
}

}  // namespace call_conversions

namespace pybind11::detail {

template <class T>
struct type_caster<call_conversions::Fresh<T>> {
    static constexpr auto name = make_caster<T>::name;
    static handle cast(call_conversions::Fresh<T>&& result, return_value_policy, handle) {
        return call_conversions::to_python(std::move(result.value)).release();
    }
};

template <class T>
struct type_caster<call_conversions::Arg<T>> {
    static constexpr auto name = make_caster<T>::name;
    template <class U>
    using cast_op_type = call_conversions::Arg<T>;

    bool load(handle source, bool convert) {
        if (!source) return false;
        PyTypeObject* const type = Py_TYPE(source.ptr());
        PyTypeObject* const target = call_conversions::bound_info<T>().type;
        if (type == target) {
            value = static_cast<T*>(call_conversions::held_pointer(source));
            return true;
        }
        if (!convert && call_conversions::refused_without_conversion(type, target)) return false;
        standard.emplace();
        if (!standard->load(source, convert)) return false;
        value = static_cast<T*>(*standard);
        return true;
    }

    // An instance whose constructor never ran holds no value: the overload
    // fails and the next one is tried (pybind11's own caster would hand the
    // function uninitialised storage).
    operator call_conversions::Arg<T>() const {
        if (value == nullptr) throw reference_cast_error();
        return {value};
    }

private:
    T* value = nullptr;
    std::optional<make_caster<T>> standard;
};

}  // namespace pybind11::detail
