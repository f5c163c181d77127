#pragma once

#include "Core/domain/IMartyPathAdapter.h"
#include "Core/domain/IMonitor.h"
#include "Core/domain/IPathProvider.h"
#include "Core/domain/InternalFlag.h"
#include "Core/domain/MartyPath.h"

#include <filesystem>
#include <optional>
#include <string>

// The MARTY paths, the configured MARTY model name and the database's
// internal flags, read from the parameter database at every call: its run
// configuration and its paths provider. Holds nothing of its own.
class MartyAdapter : public IMonitor<InternalFlag>,
                     public IPathProvider<MartyPath>,
                     public IMartyPathAdapter {
public:
    bool check_flag(InternalFlag flag) override;
    std::filesystem::path get_path(MartyPath which) override;
    std::optional<std::filesystem::path> get_optional_path(MartyPath which) override;
    std::string get_marty_model_name() const;
};
