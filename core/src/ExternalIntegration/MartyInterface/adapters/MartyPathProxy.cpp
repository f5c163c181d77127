/*
 * Passes each path lookup on to the shared adapter taken at construction, where null is refused,
 * so both lookups can dereference it without a test of their own.
 */
#include "ExternalIntegration/MartyInterface/adapters/MartyPathProxy.h"

#include <stdexcept>
#include <utility>

MartyPathProxy::MartyPathProxy(std::shared_ptr<IMartyPathAdapter> adapter) : adapter(std::move(adapter)) {
    // The parameter has already been moved from and is null here, so the test has to read the
    // member.
    if (!this->adapter) {
        throw std::invalid_argument("MartyPathProxy requires a non-null IMartyPathAdapter.");
    }
}

std::filesystem::path MartyPathProxy::get_path(MartyPath key) const { return adapter->get_path(key); }

std::optional<std::filesystem::path> MartyPathProxy::get_optional_path(MartyPath key) const {
    return adapter->get_optional_path(key);
}
