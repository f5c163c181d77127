/*
 * Works out where the table of values lies: the path proxy decides when set, the per-user default
 * otherwise.
 */
#include "PhysicalModel/domain/MartyWilsonConfig.h"

#include "Core/adapters/DefaultPathsProvider.h"

void MartyWilsonConfig::refresh_csv_path() {
    const std::string file = model_name + "_wilson.csv";
    if (path_proxy) {
        csv_path = path_proxy->wilson_csv_path(model_name).string();
        return;
    }
    csv_path = (DefaultPathsProvider().marty_temp_dir() / file).string();
}
