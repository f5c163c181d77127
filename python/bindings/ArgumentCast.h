#pragma once

#include <pybind11/pybind11.h>

#include <string>

// `value`, an argument a binding converts itself (a part of an identifier,
// a seed, a key of a callable's result), converted to T as pybind11
// converts it. A value it cannot convert fails with pybind11's error, which
// names the Python and the C++ type, followed by the argument it was given
// for.
template <class T>
T cast_argument(pybind11::handle value, const std::string& argument) {
    try {
        return value.cast<T>();
    } catch (const pybind11::cast_error& e) {
        throw pybind11::cast_error(std::string(e.what()) + " (argument " + argument + ")");
    }
}
