/*
 * Turns a path key into its printable name, with the enumerator's number as table index.
 */
#include "Core/domain/APIPath.h"

#include <array>

std::string api_path_name(APIPath which) {
    // Has to follow the enumerator order of APIPath: index 14 is PARAM_MAPPING_DIR. A new
    // enumerator needs its name at the matching place.
    static const std::array<const char*, 18> names = {
        "LHA_PATH",           "ASSETS_ROOT",        "DEFAULT_PARAM_VALUES", "DEFAULT_OBS_VALUES",
        "DEFAULT_PARAM_CORR", "DEFAULT_OBS_CORR",   "DEFAULT_NUISANCES",    "USER_SM_PARAMS",
        "USER_FLAVOR_PARAMS", "USER_DECAY_PARAMS",  "USER_OBS_VALUES",      "USER_PARAM_CORR",
        "USER_OBS_CORR",      "USER_NUISANCES",     "PARAM_MAPPING_DIR",    "TEMPLATE_DIR",
        "SPECTRUM_DIR",       "MARTY_TEMP_DIR",
    };
    const auto index = static_cast<std::int32_t>(which);
    if (index < 0 || index >= static_cast<std::int32_t>(names.size())) {
        return "UNKNOWN_API_PATH";
    }
    return names[static_cast<std::size_t>(index)];
}
