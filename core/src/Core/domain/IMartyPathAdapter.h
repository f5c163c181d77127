#pragma once

#include "Core/domain/MartyPath.h"

#include <filesystem>
#include <optional>

// Where the MARTY code finds its model files, mappings, templates and cache.
class IMartyPathAdapter {
public:
    virtual ~IMartyPathAdapter() = default;
    // The path, or a failure when it cannot be given.
    virtual std::filesystem::path get_path(MartyPath which) = 0;
    // Empty when an optional path is not configured; required paths fail as
    // get_path does.
    virtual std::optional<std::filesystem::path> get_optional_path(MartyPath which) = 0;
};
