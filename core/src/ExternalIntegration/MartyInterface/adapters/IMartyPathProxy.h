#pragma once

#include "Core/domain/MartyPath.h"

#include <filesystem>
#include <optional>

// Where the MARTY bridge finds its templates, mappings and cache.
class IMartyPathProxy {
public:
    virtual ~IMartyPathProxy() = default;
    virtual std::filesystem::path get_path(MartyPath key) const = 0;
    // Empty when an optional path is not configured.
    virtual std::optional<std::filesystem::path> get_optional_path(MartyPath key) const = 0;
};
