#pragma once

// The instance a chaining method is called on and hands back (add_observable,
// set_decay_config, ...): the very Python object, so that calls chain and no
// second wrapper is made, shown in the generated signature as its class
// instead of "object". An argument of another type does not load, so the
// overload is not taken.

#include <pybind11/pybind11.h>

template <class Cpp>
class ChainedSelf : public pybind11::object {
public:
    static int is_instance(PyObject* candidate) {
        return pybind11::isinstance<Cpp>(pybind11::handle(candidate)) ? 1 : 0;
    }
    PYBIND11_OBJECT_DEFAULT(ChainedSelf, pybind11::object, is_instance)

    Cpp& get() const { return cast<Cpp&>(); }
};

namespace pybind11::detail {
template <class Cpp>
struct handle_type_name<ChainedSelf<Cpp>> {
    static constexpr auto name = const_name<Cpp>();
};
}  // namespace pybind11::detail
