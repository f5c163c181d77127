/*
 * Looks a path's extension up in the parser extension tables and hands the path to a new provider
 * for that family; reading is left to the provider.
 */
#include "DataBase/adapters/DBNodeProviderFactory.h"

#include <stdexcept>
#include <utility>

#include "Common/Logger.h"
#include "DataBase/adapters/DictDBNodeProvider.h"
#include "DataBase/adapters/LhaDBNodeProvider.h"
#include "DataBase/domain/ParserFactory.h"

std::shared_ptr<IDBNodeProvider> DBNodeProviderFactory::createDBNodeProvider(std::filesystem::path path) {
    // The extension keeps its leading dot: "a.b.json" gives ".json", and a name without a dot
    // gives an empty text.
    const std::string extension = path.extension().string();
    const bool dictionary = PARSER_EXTENSIONS.at(ParserFactory::JSON).count(extension) != 0 ||
                            PARSER_EXTENSIONS.at(ParserFactory::YAML).count(extension) != 0;
    if (dictionary) {
        return std::make_shared<DictDBNodeProvider>(std::move(path));
    }
    if (PARSER_EXTENSIONS.at(ParserFactory::LHA).count(extension) != 0) {
        return std::make_shared<LhaDBNodeProvider>(std::move(path));
    }
    TOLVARIN_FAIL(std::runtime_error, "FileError", "Cannot read file with extension", extension);
}
