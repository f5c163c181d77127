#pragma once

// An argument taken as it was passed and converted in the function body, as
// pybind11 would convert it, so that one that does not convert is reported
// by its name and what it takes ("argument 'code' takes a ...") instead of by
// pybind11's page of every accepted signature. The signature shown is T's,
// so help() reads as it would with T itself.

#include <pybind11/pybind11.h>

#include <string>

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
