#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class Block;
class Parameter;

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
