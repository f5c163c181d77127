#include "ObservableBindings.h"
#include "Submodules.h"

// Configurations first, then the classes of decays defined by callables:
// the methods of ObservableInterface take both as arguments.
void bind_observable_module(pybind11::module_& m) {
    bind_decay_configs(m);
    bind_lambda_decays(m);
    bind_observable_interface(m);
}
