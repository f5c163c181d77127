#pragma once

#include <filesystem>
#include <string>

// Where the MARTY cache lies and where a model's table of computed Wilson
// coefficients is written.
class IMartyWilsonPathProxy {
public:
    virtual ~IMartyWilsonPathProxy() = default;
    // The MARTY temporary directory, created with its parents when missing;
    // std::runtime_error when it cannot be made or is not the user's own.
    virtual std::filesystem::path marty_temp_dir() const = 0;
    // marty_temp_dir() / (model + "_wilson.csv").
    virtual std::filesystem::path wilson_csv_path(const std::string& model) const = 0;
};
