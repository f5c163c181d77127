#include "PhysicalModel/domain/WCoef/SourceIds.h"

#include "Common/BlockName.h"
#include "Common/LhaID.h"

#include <cstdint>

SourceIds::SourceIds(ParameterType type_, const char* block_) : type(type_), block(block_) {
    const BlockName name(block);
    for (long entry = 0; entry < kOnePart; ++entry) {
        one_part[static_cast<std::size_t>(entry)] = ParamId(type, name, lha_index(static_cast<int>(entry)));
    }
    for (long entry = 0; entry < kTwoParts; ++entry) {
        for (long sub = 0; sub < kTwoParts; ++sub) {
            two_parts[static_cast<std::size_t>(entry * kTwoParts + sub)] = ParamId(type, name, lha_index({entry, sub}));
        }
    }
}

scalar_t SourceIds::read(const ParamSrc& src, long entry) const {
    if (entry >= 0 && entry < kOnePart) return src.get_val(one_part[static_cast<std::size_t>(entry)]);
    return src.get_val(type, block, static_cast<int>(entry));
}

scalar_t SourceIds::read(const ParamSrc& src, long entry, long sub) const {
    if (entry >= 0 && entry < kTwoParts && sub >= 0 && sub < kTwoParts) {
        return src.get_val(two_parts[static_cast<std::size_t>(entry * kTwoParts + sub)]);
    }
    return src.get_val(type, block, {entry, sub});
}
