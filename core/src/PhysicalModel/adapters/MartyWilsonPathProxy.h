#pragma once

#include "PhysicalModel/domain/IMartyWilsonPathProxy.h"

// The MARTY directory of the run (the database's paths provider: the user's
// cache root followed by "MartyTemp" unless overridden), created on demand
// and private to the user (ensure_private_directory), and the table of
// computed coefficients of a model inside it. Stateless.
class MartyWilsonPathProxy : public IMartyWilsonPathProxy {
public:
    std::filesystem::path marty_temp_dir() const override;
    std::filesystem::path wilson_csv_path(const std::string& model_name) const override;
};
