#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/WilsonCoefficient.h"

#include <memory>
#include <string>

// A member of a group defined at run time: named by its identifier text,
// keyed by its FLHA codes, with the formulas its definition gives and zero
// at every other order.
class CustomWilson : public WilsonCoefficient {
public:
    // Every order starts without sources and computing zero.
    // std::runtime_error "No FLHA key for <name>" when `id` has no codes.
    CustomWilson(const SymbolId<WCoefTag>& id, const std::string& storage_block, ContributionType contribution);
    CustomWilson(const CustomWilson& other) = default;

    std::shared_ptr<WilsonCoefficient> clone() const override;

    // Replaces one order's record.
    void set_order(QCDOrder order, const MatchingInfo& info) { matching[order] = info; }
};
