// Entry of the extension module. pybind11's module definition provides the
// multi-phase initialisation: the interpreter-version gate, the
// per-interpreter cache that makes a re-import return the same module, and
// the translation of failures into ImportError.
#include <pybind11/pybind11.h>

#include "PythonRunStop.h"
#include "Submodules.h"
#include "Version.h"

#include "Common/KeyLookupError.h"

namespace py = pybind11;

namespace {

struct SubmoduleRow {
    const char* name;
    const char* doc;
    void (*definer)(py::module_&);
};

constexpr SubmoduleRow kSubmodules[] = {
    {"common", "Common functionalities for tolvarin", &bind_common_module},
    {"math", "Math functions, type and matrix calculation for tolvarin", &bind_math_module},
    {"core", "Core functionalities for tolvarin", &bind_core_module},
    {"wilson", "Wilson coefficient management", &bind_wilson_module},
    {"observable", "Observable computation", &bind_observable_module},
    {"statistic", "Statistic computation", &bind_statistic_module},
};

// Registers "<parent>.<name>" in sys.modules (reusing an existing entry) so
// that `import pytolvarin.common` finds it, and hangs it on the parent.
py::module_ create_submodule(py::module_& parent, const SubmoduleRow& row) {
    const std::string full_name = py::str(parent.attr("__name__")).cast<std::string>() + "." + row.name;
    py::dict modules = py::module_::import("sys").attr("modules");
    py::module_ sub;
    if (modules.contains(full_name)) {
        sub = py::reinterpret_borrow<py::module_>(modules[full_name.c_str()]);
    } else {
        PyObject* raw = PyModule_New(full_name.c_str());
        if (raw == nullptr) throw py::error_already_set();
        sub = py::reinterpret_steal<py::module_>(raw);
        modules[full_name.c_str()] = sub;
    }
    sub.doc() = row.doc;
    if (PyObject* file = PyModule_GetFilenameObject(parent.ptr())) {
        sub.attr("__file__") = py::reinterpret_steal<py::object>(file);
    } else if (PyErr_ExceptionMatches(PyExc_SystemError)) {
        PyErr_Clear();  // a parent without __file__ (built-in or embedded) is fine
    } else {
        throw py::error_already_set();
    }
    parent.attr(row.name) = sub;
    return sub;
}

// The library's failed key lookups raise pytolvarin.KeyLookupError: a
// KeyError that callers catching the IndexError of earlier releases still
// catch, whose text is the library's message unquoted.
void register_key_lookup_error(py::module_& m) {
    py::dict attributes;
    attributes["__str__"] = py::module_::import("builtins").attr("BaseException").attr("__str__");
    const py::tuple bases = py::make_tuple(py::handle(PyExc_KeyError), py::handle(PyExc_IndexError));
    const std::string name = py::str(m.attr("__name__")).cast<std::string>() + ".KeyLookupError";
    PyObject* raw = PyErr_NewException(name.c_str(), bases.ptr(), attributes.ptr());
    if (raw == nullptr) throw py::error_already_set();
    m.attr("KeyLookupError") = py::reinterpret_borrow<py::object>(raw);
    // The module's reference and this one: the translator may run until the
    // interpreter ends.
    static PyObject* const type = raw;
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const KeyLookupError& e) {
            PyErr_SetString(type, e.what());
        }
    });
}

}  // namespace

PYBIND11_MODULE(pytolvarin, m) {
    m.doc() = "Python interface for TolVarin";
    m.attr("__version__") = tolvarin::kVersion;
    register_key_lookup_error(m);
    install_python_run_stop();
    for (const SubmoduleRow& row : kSubmodules) {
        py::module_ sub = create_submodule(m, row);
        row.definer(sub);
    }
    document_classes(m);
    refuse_unmade_instances(m);
}
