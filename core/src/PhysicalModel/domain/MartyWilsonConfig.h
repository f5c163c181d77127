#pragma once

#include "Common/LhaID.h"
#include "PhysicalModel/domain/IMartyWilsonPathProxy.h"
#include "PhysicalModel/domain/WilsonPortsFwd.h"

#include <filesystem>
#include <memory>
#include <string>

// Everything a coefficient computed by MARTY needs: which model to evaluate,
// which coefficient and contribution it stands for, where its value is
// stored, the generation flags, the services that evaluate it and the table
// of computed values on disk.
struct MartyWilsonConfig {
    // "SM" for the Standard-Model contribution; names the table of values.
    std::string model_name;
    std::string evaluation_model;
    bool sm_like = false;
    bool bsm_only = false;
    bool target = false;
    // {FLHA code 1, FLHA code 2, 0, contribution}.
    LhaID lhaid;
    // The build's group name followed by "_EW_SCALE".
    std::string storage_block;
    std::filesystem::path model_path;
    std::shared_ptr<IMartyWilsonProxy<InterpretedParam>> marty_proxy;
    // May be null.
    std::shared_ptr<IMartyWilsonPathProxy> path_proxy;
    std::string csv_path;

    // The path proxy's table of `model_name` when there is a proxy (which
    // creates the MARTY directory). Without one, the table lies in the MARTY
    // directory of the current user's cache root, never in the shared
    // temporary directory, where another user could plant the values read
    // back as coefficients. Nothing is created then.
    void refresh_csv_path();
};
