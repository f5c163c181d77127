#pragma once

#include <cstddef>
#include <memory>

class BlockAccessor;

// A stack of snapshots of a parameter database's input.
class IDBMemento {
public:
    virtual ~IDBMemento() = default;
    virtual void takeSnapshot(std::shared_ptr<BlockAccessor> blocks) = 0;
    virtual void restore(std::size_t n) = 0;
    virtual void print_snapshot_content(std::size_t n) = 0;
    virtual std::size_t stack_size() = 0;
};
