#include "PhysicalModel/domain/WilsonEntryKey.h"

#include "Common/Logger.h"
#include "Common/Mapper/PairHash.h"
#include "Common/Mapper/WCoefMapper.h"

#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>

WilsonEntryKey lha_wilson_deserialize(const LhaID& id) {
    const auto& parts = id.parts();
    if (parts.size() != 4) {
        throw std::invalid_argument("A stored Wilson coefficient key has four parts, got '" + id.to_string() + "'");
    }
    WCoefMapper::ensure_builtin_registered();
    const std::pair<int, int> codes(static_cast<int>(parts[0]), static_cast<int>(parts[1]));
    // Every run reads back every key of its matching block: the coefficients
    // found are kept per thread while no registration changed the registry.
    // The generation is taken before resolving, so a registration meanwhile
    // only empties the memo at the next read.
    // A block's keys come in order, a coefficient's orders and contributions
    // one after the other: the last one found is looked at first.
    struct Resolved {
        std::uint64_t generation = 0;
        std::unordered_map<std::pair<int, int>, SymbolId<WCoefTag>, PairHash> coefficients;
        std::pair<int, int> last_codes;
        const SymbolId<WCoefTag>* last = nullptr;
    };
    thread_local Resolved resolved;
    const std::uint64_t generation = WCoefMapper::registry().generation();
    if (resolved.generation != generation) {
        resolved.coefficients.clear();
        resolved.last = nullptr;
        resolved.generation = generation;
    }
    if (resolved.last == nullptr || resolved.last_codes != codes) {
        auto known = resolved.coefficients.find(codes);
        if (known == resolved.coefficients.end()) {
            const auto coefficient = WCoefMapper::from_external(codes);
            if (!coefficient) {
                TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                              "bad lha id for wilson conversion (unknown custom/base key)");
            }
            known = resolved.coefficients.emplace(codes, *coefficient).first;
        }
        // Elements of the map keep their place when it grows.
        resolved.last = &known->second;
        resolved.last_codes = codes;
    }
    WilsonEntryKey key{*resolved.last};
    key.order = parts[2] == 0 ? QCDOrder::LO : parts[2] == 1 ? QCDOrder::NLO : QCDOrder::NNLO;
    key.contribution = parts[3] == 0 ? ContributionType::SM
                       : parts[3] == 1 ? ContributionType::BSM
                                       : ContributionType::TOTAL;
    return key;
}
