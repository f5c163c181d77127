/*
 * Reads block entries through identifiers kept in atomic slots, without a lock. Both read
 * functions choose a slot and let kept fill it on first use; the destructor frees what the slots
 * own.
 */
#include "PhysicalModel/domain/WCoef/SourceIds.h"

#include "Common/LhaID.h"

#include <memory>

// name is built from the member block, which must stay declared before it.
SourceIds::SourceIds(ParameterType type_, const char* block_) : type(type_), block(block_), name(block) {}

// Empty slots hold null, which delete accepts. No read may still be running, as kept hands out
// references to these objects.
SourceIds::~SourceIds() {
    for (std::atomic<const ParamId*>& slot : one_part) {
        delete slot.load(std::memory_order_acquire);
    }
    for (std::atomic<const ParamId*>& slot : two_parts) {
        delete slot.load(std::memory_order_acquire);
    }
}

template <class MakeKey>
const ParamId& SourceIds::kept(std::atomic<const ParamId*>& slot, MakeKey make_key) const {
    if (const ParamId* held = slot.load(std::memory_order_acquire)) {
        return *held;
    }
    auto made = std::make_unique<const ParamId>(type, name, make_key());
    const ParamId* expected = nullptr;
    // On success the slot takes ownership, hence the release. On failure expected receives the
    // winner's pointer and made frees the duplicate.
    if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        return *made.release();
    }
    return *expected;
}

scalar_t SourceIds::read(const ParamSrc& src, long entry) const {
    if (entry >= 0 && entry < kOnePart) {
        return src.get_val(kept(one_part[static_cast<std::size_t>(entry)], [entry] { return lha_index(static_cast<int>(entry)); }));
    }
    return src.get_val(type, block, static_cast<int>(entry));
}

scalar_t SourceIds::read(const ParamSrc& src, long entry, long sub) const {
    // Both parts need the range check, or (0, 9) would share slot 9 with (1, 1).
    if (entry >= 0 && entry < kTwoParts && sub >= 0 && sub < kTwoParts) {
        return src.get_val(kept(two_parts[static_cast<std::size_t>(entry * kTwoParts + sub)],
                                    [entry, sub] { return lha_index({entry, sub}); }));
    }
    return src.get_val(type, block, {entry, sub});
}
