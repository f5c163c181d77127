#pragma once

#include "Core/domain/IMartyPathAdapter.h"
#include "ExternalIntegration/MartyInterface/adapters/IMartyPathProxy.h"

#include <memory>

// Forwards every key unchanged to the library facade's MARTY paths.
class MartyPathProxy : public IMartyPathProxy {
public:
    // std::invalid_argument "MartyPathProxy requires a non-null IMartyPathAdapter." for null.
    explicit MartyPathProxy(std::shared_ptr<IMartyPathAdapter> adapter);
    std::filesystem::path get_path(MartyPath key) const override;
    std::optional<std::filesystem::path> get_optional_path(MartyPath key) const override;

private:
    std::shared_ptr<IMartyPathAdapter> adapter;
};
