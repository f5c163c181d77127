#pragma once

#include "Core/domain/IDBMemento.h"

#include <cstddef>
#include <deque>
#include <memory>

class BlockAccessor;

// Snapshots of the parameter database's input: shared pointers to the very
// accessors pushed (never copies), the back of the deque being the most
// recent. Position n counts from the top: 0 is the most recent snapshot.
//
// No lock: one owner drives it from one thread.
class DBMemento : public IDBMemento {
public:
    // Pushes blocks itself, not a copy; a null pointer is refused under
    // "LogicError".
    void takeSnapshot(std::shared_ptr<BlockAccessor> blocks) override;
    // Goes back n snapshots: the top accessor object stays on top and takes
    // the content of the snapshot n places below it; that snapshot and the
    // ones in between are dropped. Needs 1 <= n <= stack_size() - 1; anything
    // else fails under "LogicError" and leaves the stack untouched.
    void restore(std::size_t n) override;
    // Logs snapshot n at INFO; the stack is unchanged.
    void print_snapshot_content(std::size_t n) override;
    std::size_t stack_size() override { return stack.size(); }
    std::size_t size() const { return stack.size(); }

    // Snapshot n (0 = most recent); fails like print_snapshot_content when
    // there is no such snapshot.
    const std::shared_ptr<BlockAccessor>& snapshot(std::size_t n) const;
    // Drops the n most recent snapshots.
    void drop(std::size_t n);

    // Rewrites target in place with source's entries: a block source lacks is
    // erased, an entry source lacks is removed, every other entry becomes
    // source's own Parameter object (an entry that already is that object is
    // left alone; one that is not is swapped in place and the blocks computed
    // from its block are told, so they stay and follow). Nothing only source
    // holds is added.
    static void Overwrite(std::shared_ptr<BlockAccessor>& target, std::shared_ptr<BlockAccessor> source);

private:
    void check_position(std::size_t n) const;

    std::deque<std::shared_ptr<BlockAccessor>> stack;
};
