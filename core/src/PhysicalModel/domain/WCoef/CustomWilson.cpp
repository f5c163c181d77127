/*
 * Builds a coefficient from an identifier given at run time. The base takes the LO key, then each
 * order gets a record with its own key.
 */
#include "PhysicalModel/domain/WCoef/CustomWilson.h"

#include "Common/Mapper/WCoefMapper.h"

CustomWilson::CustomWilson(const SymbolId<WCoefTag>& id, const std::string& storage_block,
                           ContributionType contribution)
    : WilsonCoefficient(WCoefMapper::flha_full(id, QCDOrder::LO, contribution), storage_block, contribution) {
    name = id.name;
    contribution_type = contribution;
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        matching[order] = MatchingInfo(WCoefMapper::flha_full(id, order, contribution));
    }
}

// The copy includes the records replaced through set_order.
std::shared_ptr<WilsonCoefficient> CustomWilson::clone() const { return std::make_shared<CustomWilson>(*this); }
