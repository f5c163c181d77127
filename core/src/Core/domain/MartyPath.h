#pragma once

#include <cstdint>

// The files and directories the MARTY code of the library needs, answered by
// IMartyPathAdapter from the run configuration and the paths provider.
enum class MartyPath : std::int32_t {
    MODEL_FILE        = 0,  // the configured model file (required)
    SM_MODEL_FILE     = 1,  // the packaged Standard-Model header
    TEMPLATE_DIR      = 2,  // the MARTY model templates
    PARAM_MAPPING_DIR = 3,
    SM_MAPPING_FILE   = 4,
    BSM_MAPPING_FILE  = 5,  // the configured BSM mapping file (optional)
    MARTY_TEMP_DIR    = 6,  // the MARTY cache
};
