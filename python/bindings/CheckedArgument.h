#pragma once

// An argument taken as it was passed and converted in the function body, as
// pybind11 would convert it, so that one that does not convert is reported
// by its name and what it takes ("argument 'code' takes a ...") instead of by
// pybind11's page of every accepted signature. The signature shown is T's,
// so help() reads as it would with T itself.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

template <class T>
struct CheckedArgument {
    pybind11::handle object;
};

namespace pybind11::detail {
template <class T>
struct type_caster<CheckedArgument<T>> {
    PYBIND11_TYPE_CASTER(CheckedArgument<T>, make_caster<T>::name);
    bool load(handle source, bool /*convert*/) {
        if (!source) return false;
        value.object = source;
        return true;
    }
    static handle cast(const CheckedArgument<T>& src, return_value_policy, handle) {
        return src.object.inc_ref();
    }
};
}  // namespace pybind11::detail

// The converter of one checked argument: holds what pybind11's caster made
// of it, for as long as the call needs it.
template <class T>
class CheckedConversion {
public:
    // `function` and `argument` name the call and the parameter; `takes`
    // says what the parameter takes. `hint` (may be empty) is added after
    // the message: what to write instead, worked out from the value given.
    CheckedConversion(const CheckedArgument<T>& given, const char* function, const char* argument,
                      const std::string& takes, const std::string& hint = "") {
        if (!converts(given.object)) {
            std::string message = std::string(function) + "(): argument '" + argument + "' takes " + takes +
                                  ", not " +
                                  pybind11::cast<std::string>(pybind11::type::handle_of(given.object).attr("__name__")) +
                                  " " + pybind11::cast<std::string>(pybind11::repr(given.object));
            if (!hint.empty()) message += ": " + hint;
            throw pybind11::type_error(message);
        }
    }

    decltype(auto) operator*() { return pybind11::detail::cast_op<T>(caster); }

private:
    // A bound class's caster takes None as a null pointer, which the value
    // then refuses: that is no conversion either.
    bool converts(pybind11::handle object) {
        if (!caster.load(object, /*convert=*/true)) return false;
        try {
            (void)pybind11::detail::cast_op<T>(caster);
        } catch (const pybind11::reference_cast_error&) {
            return false;
        }
        return true;
    }

    pybind11::detail::make_caster<T> caster;
};

// --- fields of a record assigned from Python

// What a field of type T takes, in Python's words.
template <class T>
struct FieldTakes {
    static std::string text() {
        const auto* info = pybind11::detail::get_type_info(typeid(T));
        if (info == nullptr) return "a value of the field's type";
        return "a " + pybind11::cast<std::string>(
                          pybind11::handle(reinterpret_cast<PyObject*>(info->type)).attr("__name__"));
    }
};
template <class T>
struct FieldTakes<std::shared_ptr<T>> {
    static std::string text() { return FieldTakes<T>::text() + " or None"; }
};
template <>
struct FieldTakes<bool> {
    static std::string text() { return "a bool (True or False)"; }
};
template <>
struct FieldTakes<double> {
    static std::string text() { return "a float"; }
};
template <>
struct FieldTakes<std::string> {
    static std::string text() { return "a str"; }
};
template <>
struct FieldTakes<std::uint64_t> {
    static std::string text() { return "an int from 0 to 2**64 - 1"; }
};
template <>
struct FieldTakes<std::uint32_t> {
    static std::string text() { return "an int from 0 to 2**32 - 1"; }
};
template <>
struct FieldTakes<std::int32_t> {
    static std::string text() { return "an int from -2**31 to 2**31 - 1"; }
};
template <class T>
struct FieldTakes<std::optional<T>> {
    static std::string text() { return FieldTakes<T>::text() + " or None"; }
};

template <class T>
constexpr bool counts_whole_numbers =
    std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <class T>
constexpr bool counts_whole_numbers<std::optional<T>> = counts_whole_numbers<T>;

// `object` converted to a field of type T as pybind11 converts it, refused
// by the field's name (`field`, "StatisticConfig.MC_draws") and what it
// takes. A bool is no count (True would be read as 1), and a flag takes a
// bool only (pybind11 would read None as False).
template <class T>
T field_value(pybind11::handle object, const char* field) {
    const bool bool_for_count = counts_whole_numbers<T> && PyBool_Check(object.ptr());
    pybind11::detail::make_caster<T> caster;
    if (!bool_for_count && caster.load(object, /*convert=*/!std::is_same_v<T, bool>)) {
        try {
            return pybind11::detail::cast_op<T>(std::move(caster));
        } catch (const pybind11::reference_cast_error&) {
        }
    }
    throw pybind11::type_error(
        std::string(field) + " takes " + FieldTakes<T>::text() + ", not " +
        pybind11::cast<std::string>(pybind11::type::handle_of(object).attr("__name__")) + " " +
        pybind11::cast<std::string>(pybind11::repr(object)));
}

// The setter of a property defined in a chain of calls, whose wrong value is
// refused by field_value: .def_property("MC_draws", &read, checked_assign_to(&S::MC_draws, "StatisticConfig.MC_draws")).
template <class Class, class Field>
auto checked_assign_to(Field Class::*member, const char* field) {
    return [member, field](Class& self, CheckedArgument<Field> value) {
        self.*member = field_value<Field>(value.object, field);
    };
}
