#pragma once

#include <cstdint>
#include <string>

// Every path of the library. LHA_PATH is held by the parameter database;
// the others are answered by its paths provider.
enum class APIPath : std::int32_t {
    LHA_PATH             = 0,
    ASSETS_ROOT          = 1,
    DEFAULT_PARAM_VALUES = 2,
    DEFAULT_OBS_VALUES   = 3,
    DEFAULT_PARAM_CORR   = 4,
    DEFAULT_OBS_CORR     = 5,
    DEFAULT_NUISANCES    = 6,
    USER_SM_PARAMS       = 7,
    USER_FLAVOR_PARAMS   = 8,
    USER_DECAY_PARAMS    = 9,
    USER_OBS_VALUES      = 10,
    USER_PARAM_CORR      = 11,
    USER_OBS_CORR        = 12,
    USER_NUISANCES       = 13,
    PARAM_MAPPING_DIR    = 14,
    TEMPLATE_DIR         = 15,
    SPECTRUM_DIR         = 16,
    MARTY_TEMP_DIR       = 17,
};

// The enumerator's own name, "UNKNOWN_API_PATH" for any other value.
std::string api_path_name(APIPath which);
