#pragma once

#include <filesystem>
#include <memory>

#include "DataBase/domain/IDBNodeProvider.h"

// The tree of a JSON or YAML file.
class DictDBNodeProvider : public IDBNodeProvider {
public:
    explicit DictDBNodeProvider(std::filesystem::path path);
    std::shared_ptr<DBNode> provide_db_as_node() override;

private:
    const std::filesystem::path path;
};
