// `X.__new__(X)` makes an object of a bound class whose C++ value was never
// constructed, and pybind11 hands the methods of such an object storage
// that holds no value: reads of garbage, or a crash of the interpreter. Every
// class of the module refuses it with TypeError. An object is made by
// calling its class, which runs __init__; so is an object of a script's
// subclass of a bound class.
#include <pybind11/pybind11.h>

#include "Submodules.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace py = pybind11;

namespace unmade_instances {

// The class whose call (construction and __init__) runs on this thread.
thread_local PyTypeObject* constructing = nullptr;

ternaryfunc bound_call = nullptr;

// The allocation each bound class had before, by class.
std::unordered_map<PyTypeObject*, newfunc>& allocations() {
    static auto* const table = new std::unordered_map<PyTypeObject*, newfunc>();
    return *table;
}

// The call of a class: construction by its own __new__, then __init__.
PyObject* constructing_call(PyObject* type, PyObject* args, PyObject* kwargs) {
    PyTypeObject* const outer = constructing;
    constructing = reinterpret_cast<PyTypeObject*>(type);
    PyObject* const made = bound_call(type, args, kwargs);
    constructing = outer;
    return made;
}

newfunc allocation_of(PyTypeObject* type) {
    for (PyTypeObject* base = type; base != nullptr; base = base->tp_base) {
        if (const auto found = allocations().find(base); found != allocations().end()) {
            return found->second;
        }
    }
    return nullptr;
}

PyObject* new_only_when_called(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    const newfunc allocate = allocation_of(type);
    if (constructing != type || allocate == nullptr) {
        PyErr_Format(PyExc_TypeError,
                     "%s.__new__() makes no usable object: its value is made by its constructor; call %s(...)",
                     type->tp_name, type->tp_name);
        return nullptr;
    }
    constructing = nullptr;  // one allocation per call of the class
    return allocate(type, args, kwargs);
}

// `X.__new__(cls, ...)` as the class's dictionary answers it: the bound
// classes inherit pybind11's base's, which refuses a class whose allocation
// is not its own with a misleading message. A script's subclass finds this
// one too and allocates through it when it is being called.
PyObject* dictionary_new(PyObject*, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) < 1 || !PyType_Check(PyTuple_GET_ITEM(args, 0))) {
        PyErr_SetString(PyExc_TypeError, "__new__() takes the class as its first argument");
        return nullptr;
    }
    auto* const type = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(args, 0));
    PyObject* const rest = PyTuple_GetSlice(args, 1, PyTuple_GET_SIZE(args));
    if (rest == nullptr) return nullptr;
    PyObject* const made = new_only_when_called(type, rest, kwargs);
    Py_DECREF(rest);
    return made;
}

PyMethodDef dictionary_new_def = {"__new__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&dictionary_new)),
                                  METH_VARARGS | METH_KEYWORDS,
                                  "Refused: an object is made by calling its class, which runs its constructor."};

}  // namespace unmade_instances

void refuse_unmade_instances(py::module_& m) {
    using namespace unmade_instances;
    const std::string prefix = py::str(m.attr("__name__")).cast<std::string>() + ".";
    auto& internals = py::detail::get_internals();
    const py::object function = py::reinterpret_steal<py::object>(PyCFunction_New(&dictionary_new_def, nullptr));
    if (!function) throw py::error_already_set();
    const py::object entry = py::reinterpret_steal<py::object>(PyStaticMethod_New(function.ptr()));
    if (!entry) throw py::error_already_set();
    for (const auto& [type, infos] : internals.registered_types_py) {
        (void)infos;
        if (std::strncmp(type->tp_name, prefix.c_str(), prefix.size()) != 0 || type->tp_new == nullptr ||
            type->tp_new == &new_only_when_called) {
            continue;
        }
        allocations().emplace(type, type->tp_new);
        type->tp_new = &new_only_when_called;
        // Written into the dictionary itself: setting the attribute would
        // make the class allocate through this entry at every call.
        if (PyDict_SetItemString(type->tp_dict, "__new__", entry.ptr()) != 0) throw py::error_already_set();
        PyType_Modified(type);
    }
    PyTypeObject* const metaclass = internals.default_metaclass;
    if (metaclass->tp_call != &constructing_call) {
        bound_call = metaclass->tp_call;
        metaclass->tp_call = &constructing_call;
    }
}
