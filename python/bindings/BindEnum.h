#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Binds a classic enumeration with its members in the order given, then
// copies the members into the module (a later copy of the same name wins).
// Made from an integer, it takes only the values of its members: any other
// would reach the library as a value no code handles (ValueError).
template <class Enum>
void bind_enum(pybind11::module_& m, const char* name,
               std::initializer_list<std::pair<const char*, Enum>> members) {
    pybind11::enum_<Enum> bound(m, name);
    for (const auto& [member, value] : members) bound.value(member, value);
    bound.export_values();
    using Scalar = std::underlying_type_t<Enum>;
    std::vector<Scalar> values;
    for (const auto& [member, value] : members) values.push_back(static_cast<Scalar>(value));
    pybind11::delattr(bound, "__init__");
    bound.def(pybind11::init([values, type = std::string(name)](Scalar value) {
                  if (std::find(values.begin(), values.end(), value) == values.end()) {
                      throw pybind11::value_error(std::to_string(value) + " is not a valid " + type);
                  }
                  return static_cast<Enum>(value);
              }),
              pybind11::arg("value"));
}
