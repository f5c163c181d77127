/*
 * Stores only the path; each provide_db_as_node call asks a fresh DBManager to read it.
 */
#include "DataBase/adapters/DictDBNodeProvider.h"

#include <utility>

#include "DataBase/domain/DBManager.h"

DictDBNodeProvider::DictDBNodeProvider(std::filesystem::path path) : path(std::move(path)) {}

std::shared_ptr<DBNode> DictDBNodeProvider::provide_db_as_node() {
    return DBManager().read_from_file(path);
}
