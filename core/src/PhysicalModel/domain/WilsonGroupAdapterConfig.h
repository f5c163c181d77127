#pragma once

#include "PhysicalModel/domain/ICoreAPI.h"
#include "PhysicalModel/domain/WilsonPortsFwd.h"

#include <filesystem>
#include <memory>
#include <string>

// The services every coefficient group of a build holds a copy of. Copies
// share the services.
struct WilsonGroupAdapterConfig {
    // The WILSON parameters; matched and run values are read through it.
    std::shared_ptr<WilsonParameterProxy> wilson_params;
    // Every order of every member becomes a dependent parameter through it.
    std::shared_ptr<IBlockComposer> composer;
    std::shared_ptr<ICoreAPI<bool>> use_marty;
    std::shared_ptr<ICoreAPI<std::string>> marty_model_name;
    std::shared_ptr<ICoreAPI<std::filesystem::path>> marty_model_path;
    // Null when MARTY was not in use at build time.
    std::shared_ptr<IMartyWilsonProxy<InterpretedParam>> marty_wilson;
    // MARTY's Standard-Model model file, the model path of Standard-Model
    // coefficients computed by MARTY.
    std::filesystem::path marty_sm_model_file;
};
