#pragma once

#include "Core/domain/APIPath.h"
#include "Core/domain/TolvarinConfig.h"

#include <filesystem>
#include <functional>
#include <string>

class MemoryManager;

// The start-up banner on standard output: product and version, then the
// model, the LHA input, every input file, the cache directories and, when
// MARTY is involved, its inputs, as aligned key/value rows. Reads no file and
// creates no directory. Static members only.
class TolvarinBanner {
public:
    // How the banner asks where a path lies; it may throw when it cannot
    // tell. The library asks the parameter database; tests may ask a double.
    using PathQuery = std::function<std::filesystem::path(APIPath)>;

    TolvarinBanner() = delete;

    // 92 copies of c and a newline.
    static void print_rule(char c);
    // Two spaces, key left-aligned in 24 columns, " : ", value, newline.
    static void print_kv(const std::string& key, const std::string& value);
    // The answer of query for which, or "<unavailable: reason>" when it fails.
    static std::string get_path(const PathQuery& query, APIPath which);
    static std::string get_path(MemoryManager* database, APIPath which);
    // MARTY_TEMP_DIR/<model name or SM>_wilson.csv.
    static std::string marty_wilson_csv_path(const PathQuery& query, const TolvarinConfig& config);
    static std::string marty_wilson_csv_path(MemoryManager* database, const TolvarinConfig& config);
    // The banner with the paths of the process-wide parameter database.
    static void print_startup(const std::string& lha_path, const TolvarinConfig& config);
    static void print_startup(const std::string& lha_path, const TolvarinConfig& config,
                              const PathQuery& query);

private:
    static PathQuery query_of(MemoryManager* database);
};
