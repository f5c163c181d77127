#include "Core/domain/DBMemento.h"

#include "Common/Logger.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"

#include <stdexcept>
#include <utility>
#include <vector>

void DBMemento::takeSnapshot(std::shared_ptr<BlockAccessor> blocks) {
    // A null snapshot would be dereferenced by the next restore or print.
    if (!blocks) {
        TOLVARIN_FAIL(std::invalid_argument, "LogicError", "Cannot take a snapshot of a null BlockAccessor.");
    }
    stack.push_back(std::move(blocks));
}

void DBMemento::restore(std::size_t n) {
    // The kept top and the n dropped below it must all exist; an unchecked
    // pop on a short stack is undefined behaviour.
    if (n == 0 || n >= stack.size()) {
        TOLVARIN_FAIL(std::out_of_range, "LogicError", "Cannot restore", n, "snapshots back with", stack.size(),
                      "stored: restore needs 1 <= n <= (number stored - 1).");
    }
    std::shared_ptr<BlockAccessor> current = stack.back();
    stack.pop_back();
    for (std::size_t i = 1; i < n; ++i) {
        stack.pop_back();
    }
    std::shared_ptr<BlockAccessor> base = stack.back();
    stack.pop_back();
    Overwrite(current, base);
    stack.push_back(std::move(current));
}

void DBMemento::check_position(std::size_t n) const {
    if (n >= stack.size()) {
        TOLVARIN_FAIL(std::out_of_range, "LogicError", "Please specify an existing snapshot (only", stack.size(),
                      "stored, asked", n);
    }
}

void DBMemento::print_snapshot_content(std::size_t n) {
    check_position(n);
    TOLVARIN_LOG(INFO, "", stack[stack.size() - 1 - n]);
}

const std::shared_ptr<BlockAccessor>& DBMemento::snapshot(std::size_t n) const {
    check_position(n);
    return stack[stack.size() - 1 - n];
}

void DBMemento::drop(std::size_t n) {
    if (n > stack.size()) {
        check_position(n);
    }
    stack.resize(stack.size() - n);
}

void DBMemento::Overwrite(std::shared_ptr<BlockAccessor>& target, std::shared_ptr<BlockAccessor> source) {
    for (const BlockName& name : target->get_block_names()) {
        if (!source->contains(name)) {
            target->erase_block(name);
            continue;
        }
        const std::shared_ptr<Block> block = target->at(name);
        bool replaced = false;
        for (const LhaID& id : block->getAllIDs()) {
            if (!source->has_param(name, id)) {
                target->remove_item(name, id);
                continue;
            }
            // Taken before the target's entry goes: target and source may
            // share the block, or be the same accessor pushed twice.
            std::shared_ptr<Parameter> kept = source->getParameter(name, id);
            if (block->entry(id) == kept) {
                continue;
            }
            // Swapped in place rather than removed: removing an entry tears
            // down every block computed from this one, and a snapshot put
            // back onto the live database would leave them empty.
            block->erase_local(id);
            block->store(id, std::move(kept));
            replaced = true;
        }
        // The blocks computed from this one follow the values put back.
        if (replaced) {
            block->notifyObservers();
        }
    }
}
