/*
 * Builds the start-up banner line by line on std::cout. Each path shown is obtained through a
 * PathQuery, and a query that throws turns into placeholder text, so one unavailable path does not
 * stop the rest. The overloads taking a MemoryManager only wrap it in such a query and call the
 * query versions. The MARTY rows appear only when the configuration names that model or one of its
 * inputs.
 */
#include "Core/adapters/TolvarinBanner.h"

#include "Common/Utf8Text.h"

#include "Core/domain/MemoryManager.h"
#include "Version.h"

#include <exception>
#include <initializer_list>
#include <iomanip>
#include <iostream>

namespace fs = std::filesystem;

namespace {

constexpr int kRuleWidth = 92;
// The longest key in use, "observable correlations", has 23 characters. A key above 24 would not
// be cut but would push its colon out of line.
constexpr int kKeyWidth = 24;
constexpr const char* kCredits = "The pytolvarin developers, for the flavour-physics community";

struct PathRow {
    const char* key;
    APIPath path;
};

// A section of rows, each showing the path the query gives for its key.
void print_path_section(const char* name, std::initializer_list<PathRow> rows,
                        const TolvarinBanner::PathQuery& query) {
    std::cout << "\n[" << name << "]\n";
    for (const PathRow& row : rows) {
        TolvarinBanner::print_kv(row.key, TolvarinBanner::get_path(query, row.path));
    }
}

void print_section(const char* name) { std::cout << "\n[" << name << "]\n"; }

std::string model_text(Model model) {
    // There is no default case, so a compiler can warn when an enumerator is missing here. A value
    // matching none of the cases leaves the switch and is shown by its number.
    switch (model) {
        case Model::SM: return "SM";
        case Model::SUSY: return "SUSY";
        case Model::THDM: return "THDM";
        case Model::MARTY: return "MARTY";
    }
    return "Model(" + std::to_string(static_cast<std::int32_t>(model)) + ")";
}

std::string optional_text(const std::optional<fs::path>& path) {
    return path ? path->native() : "<not set>";
}

}  // namespace

void TolvarinBanner::print_rule(char c) { std::cout << std::string(kRuleWidth, c) << '\n'; }

// The width applies to the key alone, but std::left stays set on std::cout after the call.
void TolvarinBanner::print_kv(const std::string& key, const std::string& value) {
    // A path that is no valid UTF-8 is shown with its stray bytes escaped:
    // raw, they make the output unreadable to a reader of text.
    std::cout << "  " << std::left << std::setw(kKeyWidth) << key << " : " << escape_invalid_utf8(value) << '\n';
}

std::string TolvarinBanner::get_path(const PathQuery& query, APIPath which) {
    try {
        return query(which).native();
    } catch (const std::exception& e) {
        // The reason replaces the path in the row. The second handler is needed for exceptions
        // that do not derive from std::exception.
        return std::string("<unavailable: ") + e.what() + ">";
    } catch (...) {
        return "<unavailable>";
    }
}

// The pointer is captured without ownership or a null check, so the database has to outlive the
// query.
TolvarinBanner::PathQuery TolvarinBanner::query_of(MemoryManager* database) {
    return [database](APIPath which) { return database->get_path(which); };
}

std::string TolvarinBanner::get_path(MemoryManager* database, APIPath which) {
    return get_path(query_of(database), which);
}

std::string TolvarinBanner::marty_wilson_csv_path(MemoryManager* database, const TolvarinConfig& config) {
    return marty_wilson_csv_path(query_of(database), config);
}

// Takes the process-wide database, which must have been created by now; TolvarinMaster::init sees
// to that before it calls here.
void TolvarinBanner::print_startup(const std::string& lha_path, const TolvarinConfig& config) {
    print_startup(lha_path, config, query_of(MemoryManager::GetInstance()));
}

// With /tmp/m as MARTY_TEMP_DIR and no model name set, the result is /tmp/m/SM_wilson.csv; with
// the name X it is /tmp/m/X_wilson.csv. The file is not looked up, only named.
std::string TolvarinBanner::marty_wilson_csv_path(const PathQuery& query,
                                                  const TolvarinConfig& config) {
    const std::string model = config.mty_model_name.value_or("SM");
    return (fs::path(get_path(query, APIPath::MARTY_TEMP_DIR)) / (model + "_wilson.csv")).native();
}

void TolvarinBanner::print_startup(const std::string& lha_path, const TolvarinConfig& config,
                                   const PathQuery& query) {
    // Asked for first because locating the LHA file needs the assets root as well.
    const std::string assets = get_path(query, APIPath::ASSETS_ROOT);
    // The file the database will read, by the same rule.
    const std::string shown_lha = MemoryManager::locate_lha_file(lha_path, assets).native();

    std::cout << '\n';
    print_rule('=');
    std::cout << "  T O L V A R I N   v" << tolvarin::kVersion << '\n';
    std::cout << "  High-energy flavour observables and Wilson coefficient engine\n";
    std::cout << "  Authors: " << kCredits << '\n';
    print_rule('-');

    print_section("Session");
    print_kv("Model", model_text(config.model));
    print_kv("LHA input", shown_lha);
    print_kv("Assets root", assets);

    // The rows keep the order given here. Each path is queried just before its row is printed, so
    // a provider's answers are those of this moment.
    print_path_section("Read-only defaults",
                       {{"parameters", APIPath::DEFAULT_PARAM_VALUES},
                        {"observables", APIPath::DEFAULT_OBS_VALUES},
                        {"parameter correlations", APIPath::DEFAULT_PARAM_CORR},
                        {"observable correlations", APIPath::DEFAULT_OBS_CORR},
                        {"nuisances", APIPath::DEFAULT_NUISANCES}},
                       query);
    print_path_section("Input overrides / packaged templates",
                       {{"SM parameters", APIPath::USER_SM_PARAMS},
                        {"flavour parameters", APIPath::USER_FLAVOR_PARAMS},
                        {"decay parameters", APIPath::USER_DECAY_PARAMS},
                        {"observables", APIPath::USER_OBS_VALUES},
                        {"parameter correlations", APIPath::USER_PARAM_CORR},
                        {"observable correlations", APIPath::USER_OBS_CORR},
                        {"nuisances", APIPath::USER_NUISANCES}},
                       query);
    print_path_section("Writable runtime directories",
                       {{"spectrum cache", APIPath::SPECTRUM_DIR},
                        {"MARTY temp/cache", APIPath::MARTY_TEMP_DIR}},
                       query);

    // TOL_AS_SM_MARTY alone does not open this section.
    if (config.model == Model::MARTY || config.mty_model_name || config.mty_model_path ||
        config.mty_bsm_mapping_path) {
        // Kept in a variable because two rows below use it.
        const std::string mapping_dir = get_path(query, APIPath::PARAM_MAPPING_DIR);
        print_section("MARTY backend");
        print_kv("model name", config.mty_model_name.value_or("<not set>"));
        print_kv("model file", optional_text(config.mty_model_path));
        print_kv("template dir", get_path(query, APIPath::TEMPLATE_DIR) + "/MARTY");
        print_kv("mapping dir", mapping_dir);
        // An empty mapping directory leaves the bare file name, without a directory part.
        print_kv("SM mapping",
                 mapping_dir.empty() ? "sm.json" : (fs::path(mapping_dir) / "sm.json").native());
        print_kv("BSM mapping", optional_text(config.mty_bsm_mapping_path));
        print_kv("Wilson CSV", marty_wilson_csv_path(query, config));
    }

    print_rule('=');
    // Flushed so that the banner is out before initialisation goes on, even if reading the inputs
    // then fails.
    std::cout << '\n' << std::flush;
}
