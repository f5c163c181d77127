#pragma once

// A method a Monte Carlo, a scan or a fit calls thousands of times, with a
// door of its own in front of pybind11's dispatcher. A call whose positional
// arguments all have exactly the types the door knows, and no keyword, is
// served at once; every other call goes on, with the same arguments, to the
// function pybind11 made, so that what Python accepts, refuses and reports
// stays that function's. The door wears the function's name, text, module
// and owner record, and sits in the class as pybind11 puts a method there (an
// instancemethod), so that help(), the signature and every attribute Python
// shows read as before. What pybind11 spends before the method runs (a call
// record, a loader per argument, overloads tried and refused) cost more than
// the calls that the library keeps warm.

#include <pybind11/pybind11.h>

#include "CallConversions.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <optional>
#include <string>
#include <string_view>

namespace fast_method {

// One door. `Serve` is a class with a static member
//   std::optional<pybind11::object> serve(PyObject* const* args, Py_ssize_t nargs)
// that answers a call it knows (args[0] is the instance) and returns nothing
// for any other, before it has changed anything. The door exists once per
// process, as the module it belongs to; `Name` tells apart the doors of the
// names under which one method is bound twice.
template <class Serve, int Name = 0>
class Door {
public:
    // Puts the door in front of cls.<name>. Call it after the last overload
    // of that name is defined.
    static void install(pybind11::handle cls, const char* name) {
        PyObject* const method = PyDict_GetItemString(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict, name);
        if (method == nullptr || !PyInstanceMethod_Check(method)) {
            pybind11::pybind11_fail(std::string("fast_method: no bound method ") + name);
        }
        PyObject* const function = PyInstanceMethod_GET_FUNCTION(method);
        if (!PyCFunction_Check(function)) pybind11::pybind11_fail(std::string("fast_method: ") + name);
        // Kept for the life of the process, as the module's own functions are.
        behind = pybind11::reinterpret_borrow<pybind11::object>(function).release().ptr();
        const PyMethodDef* const original = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
        definition.ml_name = original->ml_name;
        definition.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call));
        definition.ml_flags = METH_FASTCALL | METH_KEYWORDS;
        // A copy of its own: pybind11 frees and replaces the text of a
        // function it adds an overload to.
        definition.ml_doc = original->ml_doc == nullptr ? nullptr : strdup(original->ml_doc);
        auto door = pybind11::reinterpret_steal<pybind11::object>(
            PyCFunction_NewEx(&definition, PyCFunction_GET_SELF(function), reinterpret_cast<PyCFunctionObject*>(function)->m_module));
        if (!door) throw pybind11::error_already_set();
        auto bound = pybind11::reinterpret_steal<pybind11::object>(PyInstanceMethod_New(door.ptr()));
        if (!bound) throw pybind11::error_already_set();
        pybind11::setattr(cls, name, bound);
    }

private:
    static PyObject* call(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        if (kwnames == nullptr) {
            // As pybind11's dispatcher turns a C++ exception into a Python one.
            try {
                if (std::optional<pybind11::object> result = Serve::serve(args, nargs)) return result->release().ptr();
            } catch (pybind11::error_already_set& e) {
                e.restore();
                return nullptr;
            } catch (abi::__forced_unwind&) {
                throw;
            } catch (...) {
                pybind11::detail::try_translate_exceptions();
                return nullptr;
            }
        }
        return PyObject_Vectorcall(behind, args, static_cast<std::size_t>(nargs), kwnames);
    }

    // The function pybind11 made; it takes every call the door does not.
    static inline PyObject* behind = nullptr;
    static inline PyMethodDef definition{};
};

// The value an initialised instance of exactly the bound class of T holds,
// or null: a Python subclass, another type, or an instance whose constructor
// never ran (which pybind11 refuses with its own message).
template <class T>
T* exact(PyObject* object) {
    if (Py_TYPE(object) != call_conversions::bound_info<T>().type) return nullptr;
    return static_cast<T*>(call_conversions::held_pointer(object));
}

// The UTF-8 text of exactly a str, or nothing (a str subclass, another type,
// a str that UTF-8 cannot encode: pybind11 reports each its own way).
inline std::optional<std::string_view> exact_text(PyObject* object) {
    if (!PyUnicode_CheckExact(object)) return std::nullopt;
    Py_ssize_t size = 0;
    const char* const text = PyUnicode_AsUTF8AndSize(object, &size);
    if (text == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string_view(text, static_cast<std::size_t>(size));
}

// The value of exactly a float, or nothing (an int, a float subclass or any
// other number converts through pybind11).
inline std::optional<double> exact_float(PyObject* object) {
    if (!PyFloat_CheckExact(object)) return std::nullopt;
    return PyFloat_AS_DOUBLE(object);
}

}  // namespace fast_method
