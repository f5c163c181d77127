#pragma once

#include <pybind11/pybind11.h>

#include <utility>

// A read-write property whose reads give Python a copy of the field. pybind11's
// def_readwrite hands out a reference into the record for a class-typed field
// (and references to the elements of a container field): assigning the field
// again, or emptying an optional, then frees what the Python object still
// points to.
template <class Class, class... Options, class Field>
void def_copied_property(pybind11::class_<Class, Options...>& cls, const char* name, Field Class::*field) {
    cls.def_property(
        name, [field](const Class& self) { return Field(self.*field); },
        [field](Class& self, Field value) { self.*field = std::move(value); });
}
