#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <utility>

// Binds a classic enumeration with its members in the order given, then
// copies the members into the module (a later copy of the same name wins).
template <class Enum>
void bind_enum(pybind11::module_& m, const char* name,
               std::initializer_list<std::pair<const char*, Enum>> members) {
    pybind11::enum_<Enum> bound(m, name);
    for (const auto& [member, value] : members) bound.value(member, value);
    bound.export_values();
}
