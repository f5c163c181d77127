#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

// The source views handed to formula callbacks (ParamSrc, BlockSrc) point at
// a map owned by the computation that calls the formula; a script may keep
// the view after the call, when that map may be gone. Python therefore gets
// a view over its own copy of the map. The copy holds the same shared
// parameters (or blocks), so the view keeps reading live values, and it is
// freed with the Python object.
template <class View>
pybind11::object owned_view(const View& view) {
    using Map = typename View::Map;
    auto sources = std::make_unique<Map>(view.raw());
    pybind11::object python_view =
        pybind11::cast(View(*sources, view.context_text()), pybind11::return_value_policy::move);
    pybind11::capsule owner(sources.release(), [](void* map) { delete static_cast<Map*>(map); });
    pybind11::detail::keep_alive_impl(python_view, owner);
    return python_view;
}
