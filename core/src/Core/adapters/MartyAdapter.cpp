/*
 * Answers MARTY lookups from the MemoryManager singleton through two helpers: one runs
 * check_if_ready before configuration or flags are read, the other fetches a path without that
 * step. Settings that are absent become std::logic_error, except that get_optional_path can report
 * a missing BSM mapping as empty.
 */
#include "Core/adapters/MartyAdapter.h"

#include "Core/domain/MemoryManager.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

MemoryManager& marty_ready_database() {
    MemoryManager* database = MemoryManager::GetInstance();
    database->check_if_ready();
    return *database;
}

// Makes no readiness check of its own, unlike the helper above.
fs::path database_path(APIPath which) { return MemoryManager::GetInstance()->get_path(which); }

}  // namespace

bool MartyAdapter::check_flag(InternalFlag flag) { return marty_ready_database().get_internal_flags().at(flag); }

std::string MartyAdapter::get_marty_model_name() const {
    const std::optional<std::string>& name = marty_ready_database().get_config().mty_model_name;
    if (!name) throw std::logic_error("MARTY model name is not defined in TolvarinConfig::mty_model_name.");
    return *name;
}

fs::path MartyAdapter::get_path(MartyPath which) {
    switch (which) {
        case MartyPath::MODEL_FILE: {
            const std::optional<fs::path>& model = marty_ready_database().get_config().mty_model_path;
            if (!model) throw std::logic_error("MARTY model path is not defined in TolvarinConfig::mty_model_path.");
            return *model;
        }
        case MartyPath::SM_MODEL_FILE: {
            const fs::path header = database_path(APIPath::ASSETS_ROOT) / "input_files" / "marty_model" / "sm.h";
            // The one path whose existence is tested before it is returned; the other cases hand
            // theirs back unchecked.
            if (!fs::is_regular_file(header)) {
                throw std::runtime_error("Packaged MARTY SM model header is missing: " + header.native());
            }
            return header;
        }
        case MartyPath::TEMPLATE_DIR:
            return database_path(APIPath::TEMPLATE_DIR) / "MARTY";
        case MartyPath::PARAM_MAPPING_DIR:
            return database_path(APIPath::PARAM_MAPPING_DIR);
        case MartyPath::SM_MAPPING_FILE:
            return database_path(APIPath::PARAM_MAPPING_DIR) / "sm.json";
        case MartyPath::BSM_MAPPING_FILE: {
            // get_optional_path answers this key straight from the configuration and does not call
            // get_path for it, so the two methods cannot call each other endlessly.
            const std::optional<fs::path> mapping = get_optional_path(MartyPath::BSM_MAPPING_FILE);
            if (!mapping) {
                throw std::logic_error(
                    "MARTY BSM mapping path is not defined in TolvarinConfig::mty_bsm_mapping_path.");
            }
            return *mapping;
        }
        case MartyPath::MARTY_TEMP_DIR:
            // The cache root may be relative; programs started inside the
            // cache must still find what is named there.
            return fs::absolute(database_path(APIPath::MARTY_TEMP_DIR)).lexically_normal();
    }
    // Reached by a value that matches no case. Without a default label, compilers can warn when a
    // new enumerator is left out of the switch.
    throw std::logic_error("Unknown MartyPath.");
}

std::optional<fs::path> MartyAdapter::get_optional_path(MartyPath which) {
    // Only this key can come back empty. An unset MODEL_FILE still throws, because it goes through
    // get_path.
    if (which == MartyPath::BSM_MAPPING_FILE) return marty_ready_database().get_config().mty_bsm_mapping_path;
    return get_path(which);
}
