#pragma once

#include <memory>

class DBNode;

// The source of a data file's checked tree for the loaders of the parameter
// database. Every call reads the file anew.
class IDBNodeProvider {
public:
    virtual ~IDBNodeProvider() = default;
    virtual std::shared_ptr<DBNode> provide_db_as_node() = 0;
};
