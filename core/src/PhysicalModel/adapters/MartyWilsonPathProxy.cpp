#include "PhysicalModel/adapters/MartyWilsonPathProxy.h"

#include "Core/adapters/MartyAdapter.h"
#include "Core/infrastructure/PrivateDirectory.h"

std::filesystem::path MartyWilsonPathProxy::marty_temp_dir() const {
    // Generated programs are built and run there: it must be the user's alone.
    return ensure_private_directory(MartyAdapter().get_path(MartyPath::MARTY_TEMP_DIR));
}

std::filesystem::path MartyWilsonPathProxy::wilson_csv_path(const std::string& model_name) const {
    const std::string file = model_name + "_wilson.csv";
    return marty_temp_dir() / file;
}
