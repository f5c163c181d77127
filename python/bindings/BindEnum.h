#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Made from an integer, a bound enumeration takes only the values of its
// members: any other would reach the library as a value no code handles
// (ValueError). Called once its members are bound.
template <class Enum>
void accept_members_only(pybind11::enum_<Enum> bound, const std::string& name) {
    using Scalar = std::underlying_type_t<Enum>;
    std::vector<Scalar> values;
    for (const auto& [member, value] : pybind11::dict(bound.attr("__members__"))) {
        values.push_back(static_cast<Scalar>(value.template cast<Enum>()));
    }
    pybind11::delattr(bound, "__init__");
    bound.def(pybind11::init([values, name](Scalar value) {
                  if (std::find(values.begin(), values.end(), value) == values.end()) {
                      throw pybind11::value_error(std::to_string(value) + " is not a valid " + name);
                  }
                  return static_cast<Enum>(value);
              }),
              pybind11::arg("value"));
}

// Binds a classic enumeration with its members in the order given, then
// copies the members into the module (a later copy of the same name wins);
// made from an integer, it takes only the values of its members.
template <class Enum>
void bind_enum(pybind11::module_& m, const char* name,
               std::initializer_list<std::pair<const char*, Enum>> members) {
    pybind11::enum_<Enum> bound(m, name);
    for (const auto& [member, value] : members) bound.value(member, value);
    bound.export_values();
    accept_members_only(bound, name);
}
