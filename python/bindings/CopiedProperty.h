#pragma once

#include <pybind11/pybind11.h>

#include <utility>

// A read-write property whose reads give Python a copy of the field. pybind11's
// def_readwrite hands out a reference into the record for a class-typed field
// (and references to the elements of a container field, the keys of a map
// among them): assigning the field again, or emptying an optional, then frees
// what the Python object still points to, and changing an element of a list
// read changes the record.
//
// The getter and the setter, for a property defined in a chain of calls:
// .def_property("name", copy_of(&Record::field), assign_to(&Record::field)).
template <class Class, class Field>
auto copy_of(Field Class::*field) {
    return [field](const Class& self) { return Field(self.*field); };
}

template <class Class, class Field>
auto assign_to(Field Class::*field) {
    return [field](Class& self, Field value) { self.*field = std::move(value); };
}

template <class Class, class... Options, class Field>
void def_copied_property(pybind11::class_<Class, Options...>& cls, const char* name, Field Class::*field) {
    cls.def_property(name, copy_of(field), assign_to(field));
}

template <class Class, class... Options, class Field>
void def_copied_property(pybind11::class_<Class, Options...>& cls, const char* name, Field Class::*field,
                         const char* doc) {
    cls.def_property(name, copy_of(field), assign_to(field), doc);
}
