#pragma once

#include "Common/Logger.h"
#include "Core/domain/Block.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/Parameter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>

// What a read of coefficients found its numbers in: the dependent blocks it
// read entries of, each with its value revision once read, and whether every
// read was answered from such blocks alone. While the databases' structure
// stands and every block is still up to date at the same value revision, the
// same read would find the same numbers: a decay that keeps coefficients may
// keep them although an input moved that none of those blocks follows (a
// scan point's C10 leaves the scalar coefficients where they are).
//
// A record is filled on the thread that reads, while a Recording of it is in
// scope; reads made with no recording in scope record nothing. A record is
// read by stands() under the lock its blocks are read under.
class CoefficientReadRecord {
public:
    // Makes `record` the calling thread's record until the end of the scope,
    // emptied first. A recording opened inside another one leaves the outer
    // record incomplete: the inner one takes the reads the outer would need.
    class Recording {
    public:
        explicit Recording(CoefficientReadRecord& record);
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

    private:
        CoefficientReadRecord* previous;
    };

    // No record on the calling thread until the end of the scope: a
    // recomputation reads its own inputs, which the record needs not follow
    // (the block it writes moves its value revision when its numbers move).
    class Suspended {
    public:
        Suspended() : previous(current()) { current() = nullptr; }
        ~Suspended() { current() = previous; }
        Suspended(const Suspended&) = delete;
        Suspended& operator=(const Suspended&) = delete;

    private:
        CoefficientReadRecord* previous;
    };

    // The entries of `block` were read (once it was brought up to date),
    // null for an entry it does not hold. A block that is not a dependent
    // block, or an entry whose number may move while the block's value
    // revision stands (an entry of another block, a dependent or a shiftable
    // one), makes the record incomplete.
    static void note_entries(const std::shared_ptr<Block>& block, std::span<const Parameter* const> entries);
    // A read's numbers came from somewhere the record cannot follow.
    static void note_unfollowed();
    // A read of one coefficient began, and one was answered from the blocks
    // noted for it.
    static void note_read_begun();
    static void note_read_answered();

    // Whether every read begun was answered from noted blocks, the
    // databases' structure stood from the start of the recording, and no
    // read was noted after something was logged on the thread (a decay keeps
    // no read that logged: such a read is followed no further).
    bool complete() const;
    // Whether a complete record still describes what the reads would find:
    // the structure stands and every block is up to date at the value
    // revision it had when read.
    bool stands() const;

private:
    static constexpr std::size_t kMostBlocks = 8;
    struct Seen {
        std::weak_ptr<Block> block;
        const Block* address = nullptr;
        std::uint64_t value_revision = 0;
    };
    // Inline: a recomputation asks for it twice.
    static CoefficientReadRecord*& current() {
        static thread_local CoefficientReadRecord* record = nullptr;
        return record;
    }
    void add(const std::shared_ptr<Block>& block);

    // At most kMostBlocks, in place: a record is made at every read.
    std::array<Seen, kMostBlocks> seen;
    std::size_t seen_count = 0;
    std::uint64_t structure = 0;
    std::uint64_t messages = 0;
    std::size_t begun = 0;
    std::size_t answered = 0;
    bool followed = false;
};

inline CoefficientReadRecord::Recording::Recording(CoefficientReadRecord& record) : previous(current()) {
    if (previous != nullptr) {
        previous->followed = false;
    }
    record.seen_count = 0;
    record.structure = DatabaseChanges::structure();
    record.messages = Logger::messages_on_thread();
    record.begun = 0;
    record.answered = 0;
    record.followed = true;
    current() = &record;
}

inline CoefficientReadRecord::Recording::~Recording() { current() = previous; }

inline void CoefficientReadRecord::note_entries(const std::shared_ptr<Block>& block,
                                         std::span<const Parameter* const> entries) {
    CoefficientReadRecord* record = current();
    // A record already given up spends nothing more on reads.
    if (record == nullptr || !record->followed) {
        return;
    }
    if (Logger::messages_on_thread() != record->messages) {
        record->followed = false;
        return;
    }
    for (const Parameter* entry : entries) {
        if (entry != nullptr && (typeid(*entry) != typeid(Parameter) || !entry->belongs_to(block) ||
                                 entry->get_mode() != ParameterMode::FIXED)) {
            record->followed = false;
            return;
        }
    }
    record->add(block);
}

inline void CoefficientReadRecord::note_unfollowed() {
    if (CoefficientReadRecord* record = current()) {
        record->followed = false;
    }
}

inline void CoefficientReadRecord::note_read_begun() {
    if (CoefficientReadRecord* record = current()) {
        ++record->begun;
    }
}

inline void CoefficientReadRecord::note_read_answered() {
    if (CoefficientReadRecord* record = current()) {
        ++record->answered;
    }
}

inline void CoefficientReadRecord::add(const std::shared_ptr<Block>& block) {
    if (!block || block->as_dependent_block() == nullptr) {
        followed = false;
        return;
    }
    // Noted after its entries were read: the revision is the one of the
    // numbers read. A block read twice must have held the same numbers both
    // times, or no single later read could give what these reads gave.
    const auto end = seen.begin() + static_cast<std::ptrdiff_t>(seen_count);
    const auto same = [&](const Seen& s) { return s.address == block.get(); };
    if (auto it = std::find_if(seen.begin(), end, same); it != end) {
        if (it->value_revision != block->value_revision()) {
            followed = false;
        }
        return;
    }
    // A read of a few coefficients finds them in a few blocks; one that
    // read far more is not worth following.
    if (seen_count == kMostBlocks) {
        followed = false;
        return;
    }
    seen[seen_count++] = Seen{block, block.get(), block->value_revision()};
}

inline bool CoefficientReadRecord::complete() const {
    return followed && begun > 0 && answered == begun && structure == DatabaseChanges::structure();
}

inline bool CoefficientReadRecord::stands() const {
    if (!complete()) {
        return false;
    }
    for (std::size_t i = 0; i < seen_count; ++i) {
        const Seen& s = seen[i];
        const std::shared_ptr<Block> block = s.block.lock();
        if (!block || block.get() != s.address) {
            return false;
        }
        DependentBlock* dependent = block->as_dependent_block();
        if (dependent == nullptr || dependent->is_dirty() || dependent->value_revision() != s.value_revision) {
            return false;
        }
    }
    return true;
}
