#pragma once

#include <filesystem>
#include <memory>

#include "DataBase/domain/IDBNodeProvider.h"

// Chooses the node provider of a data file by its extension, exactly as
// written: JSON and YAML files get a DictDBNodeProvider, LHA-family files an
// LhaDBNodeProvider. The file itself is not touched.
class DBNodeProviderFactory {
public:
    // Fails with std::runtime_error "Cannot read file with extension <ext>"
    // ("FileError") for any other extension.
    static std::shared_ptr<IDBNodeProvider> createDBNodeProvider(std::filesystem::path path);
};
