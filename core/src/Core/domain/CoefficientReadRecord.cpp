#include "Core/domain/CoefficientReadRecord.h"

#include "Common/Logger.h"
#include "Core/domain/Block.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/Parameter.h"

#include <algorithm>
#include <typeinfo>

CoefficientReadRecord::Recording::Recording(CoefficientReadRecord& record) : previous(current()) {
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

CoefficientReadRecord::Recording::~Recording() { current() = previous; }

void CoefficientReadRecord::note_entries(const std::shared_ptr<Block>& block,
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

void CoefficientReadRecord::note_unfollowed() {
    if (CoefficientReadRecord* record = current()) {
        record->followed = false;
    }
}

void CoefficientReadRecord::note_read_begun() {
    if (CoefficientReadRecord* record = current()) {
        ++record->begun;
    }
}

void CoefficientReadRecord::note_read_answered() {
    if (CoefficientReadRecord* record = current()) {
        ++record->answered;
    }
}

void CoefficientReadRecord::add(const std::shared_ptr<Block>& block) {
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

bool CoefficientReadRecord::complete() const {
    return followed && begun > 0 && answered == begun && structure == DatabaseChanges::structure();
}

bool CoefficientReadRecord::stands() const {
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
