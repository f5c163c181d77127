#include "Common/Mapper/WCoefMapper.h"

#include <stdexcept>

namespace {

// The scalar operators without a lepton flavour are stored under the codes of
// their muon counterparts.
WCoef stored_as(WCoef coef) {
    switch (coef) {
        case WCoef::CQ1: return WCoef::CQ1_MU;
        case WCoef::CQ2: return WCoef::CQ2_MU;
        case WCoef::CPQ1: return WCoef::CPQ1_MU;
        case WCoef::CPQ2: return WCoef::CPQ2_MU;
        default: return coef;
    }
}

LhaID full_id(const WCoefMapper::FlhaKey& key, QCDOrder order, ContributionType type) {
    return LhaID{key.first, key.second, static_cast<std::int64_t>(order) - 1, static_cast<std::int64_t>(type)};
}

// Scripts may use the coefficient names from any thread once the library is
// loaded; enter the built-in names before that.
[[maybe_unused]] const bool wcoef_builtins_entered = (WCoefMapper::ensure_builtin_registered(), true);

}  // namespace

WCoefMapper::FlhaKey WCoefMapper::flha_base(WCoef coef) { return wcoef_flha_mapping().at(stored_as(coef)); }

WCoefMapper::FlhaKey WCoefMapper::flha_base(const Id& id) {
    if (auto coef = enum_of(id)) {
        const auto& table = wcoef_flha_mapping();
        if (auto it = table.find(stored_as(*coef)); it != table.end()) {
            return it->second;
        }
    }
    if (auto key = external_of(id)) {
        return *key;
    }
    throw std::runtime_error("No FLHA key for " + id.name);
}

LhaID WCoefMapper::flha_full(WCoef coef, QCDOrder order, ContributionType type) {
    return full_id(flha_base(coef), order, type);
}

LhaID WCoefMapper::flha_full(const Id& id, QCDOrder order, ContributionType type) {
    return full_id(flha_base(id), order, type);
}
