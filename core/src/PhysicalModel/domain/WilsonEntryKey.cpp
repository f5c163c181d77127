#include "PhysicalModel/domain/WilsonEntryKey.h"

#include "Common/Logger.h"
#include "Common/Mapper/WCoefMapper.h"

#include <stdexcept>

WilsonEntryKey lha_wilson_deserialize(const LhaID& id) {
    const auto& parts = id.parts();
    if (parts.size() != 4) {
        throw std::invalid_argument("A stored Wilson coefficient key has four parts, got '" + id.to_string() + "'");
    }
    WCoefMapper::ensure_builtin_registered();
    const auto coefficient = WCoefMapper::from_external(
        std::pair<int, int>(static_cast<int>(parts[0]), static_cast<int>(parts[1])));
    if (!coefficient) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "bad lha id for wilson conversion (unknown custom/base key)");
    }
    WilsonEntryKey key{*coefficient};
    key.order = parts[2] == 0 ? QCDOrder::LO : parts[2] == 1 ? QCDOrder::NLO : QCDOrder::NNLO;
    key.contribution = parts[3] == 0 ? ContributionType::SM
                       : parts[3] == 1 ? ContributionType::BSM
                                       : ContributionType::TOTAL;
    return key;
}
