#pragma once

#include "Common/Mapper/Model.h"
#include "Core/domain/ExternalFlag.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// Configuration of one run, given to init and switch_lha. A script may
// replace `flags` with a map that lacks some flags; nothing fills them in.
struct TolvarinConfig {
    std::map<ExternalFlag, bool> flags{
        {ExternalFlag::IS_LHA_SPECTRUM, false},
        {ExternalFlag::HAS_WILSON_INPUT, false},
        {ExternalFlag::HAS_TH_OBSERVABLE_INPUT, false},
        {ExternalFlag::TOL_AS_SM_MARTY, false},
    };
    Model model = Model::SM;
    std::optional<std::string> mty_model_name;
    std::optional<std::filesystem::path> mty_model_path;
    std::optional<std::filesystem::path> mty_bsm_mapping_path;
};
