/*
 * Screens and normalises the paths a caller wants to use in place of the built-in ones. Validation
 * sorts the key into a group (cache directory, other directory, JSON default, YAML user file) and
 * applies that group's rule, throwing at the first breach. Cache directories are created before
 * the general existence check, so a missing one passes it. Normalisation is a separate step meant
 * to follow a successful validation, when the path is known to exist.
 */
#include "Core/adapters/PathOverrides.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/infrastructure/PrivateDirectory.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Keys whose override has to be a directory; they skip the file and extension rules.
bool is_directory_key(APIPath key) {
    return key == APIPath::ASSETS_ROOT || key == APIPath::PARAM_MAPPING_DIR ||
           key == APIPath::TEMPLATE_DIR || key == APIPath::SPECTRUM_DIR ||
           key == APIPath::MARTY_TEMP_DIR;
}

// Compares enumerator numbers with both ends included, so it relies on the order in APIPath:
// DEFAULT_PARAM_VALUES to DEFAULT_NUISANCES covers 2 to 6.
bool in_range(APIPath key, APIPath first, APIPath last) {
    return static_cast<std::int32_t>(key) >= static_cast<std::int32_t>(first) &&
           static_cast<std::int32_t>(key) <= static_cast<std::int32_t>(last);
}

std::string lower_extension(const fs::path& p) {
    std::string extension = p.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may be. ".JSON" becomes ".json".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

void validate_pre_init_path_override(APIPath key, const std::string& text) {
    const std::string name = api_path_name(key);
    // Comes before any filesystem call, since the system would read the path only up to an
    // embedded NUL.
    require_path_without_nul(text, "Override of " + name);
    const fs::path p = text;
    if (key == APIPath::LHA_PATH) {
        TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster",
                      "LHA_PATH is provided through init()/switch_lha() and cannot be overridden "
                      "through pre_init_set_paths.");
    }
    // An existing MARTY_TEMP_DIR falls through to the next branch, where create_directories leaves
    // a directory that is already there as it is.
    if (std::error_code missing; key == APIPath::MARTY_TEMP_DIR && !fs::exists(p, missing)) {
        // Generated code is built and run there: it is made the user's alone.
        ensure_private_directory(p);
    } else if (key == APIPath::SPECTRUM_DIR || key == APIPath::MARTY_TEMP_DIR) {
        std::error_code error;
        fs::create_directories(p, error);
        if (error) {
            TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster", "Cannot create cache directory for",
                          name, ":", text, error.message());
        }
    }
    std::error_code error;
    // The error_code form reports trouble through the type instead of throwing: none when the
    // status could not be read, not_found when nothing is there. Symbolic links are followed, so a
    // link to a directory counts as one.
    const fs::file_status status = fs::status(p, error);
    if (status.type() == fs::file_type::none || status.type() == fs::file_type::not_found) {
        TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster", "Path override for", name,
                      "does not exist:", text);
    }
    if (is_directory_key(key)) {
        if (!fs::is_directory(status)) {
            TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster", "Path override for", name,
                          "must be an existing directory:", text);
        }
        return;
    }
    if (!fs::is_regular_file(status)) {
        TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster", "Path override for", name,
                      "must be an existing file:", text);
    }
    if (in_range(key, APIPath::DEFAULT_PARAM_VALUES, APIPath::DEFAULT_NUISANCES)) {
        if (lower_extension(p) != ".json") {
            TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster", "Path override for", name,
                          "must use the .json extension:", text);
        }
        TOLVARIN_LOG(WARN, "", "TolvarinMaster",
                     "Overriding a Tolvarin default path is not the expected runtime behavior. "
                     "Make sure you know what you are doing:",
                     name);
        return;
    }
    // Numbers 7 to 13, the user inputs, are YAML. Unlike the defaults above they are accepted
    // without a warning.
    if (in_range(key, APIPath::USER_SM_PARAMS, APIPath::USER_NUISANCES)) {
        const std::string extension = lower_extension(p);
        if (extension != ".yaml" && extension != ".yml") {
            TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster", "Path override for", name,
                          "must use the .yaml or .yml extension:", text);
        }
        return;
    }
    // Each enumerator has been dealt with above, so only a number cast from outside APIPath
    // arrives here.
    TOLVARIN_FAIL(std::runtime_error, "TolvarinMaster", "Unsupported APIPath override:", name);
}

fs::path normalize_path_override(const std::string& text) {
    std::error_code error;
    // Resolves symbolic links and dots. If that fails, the path is only made absolute, and that
    // call may throw.
    fs::path normalized = fs::weakly_canonical(text, error);
    return error ? fs::absolute(text) : normalized;
}
