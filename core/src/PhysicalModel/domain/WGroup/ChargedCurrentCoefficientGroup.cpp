#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

#include "Common/Mapper/WCoefMapper.h"

CoefficientGroupSources::Values unchanged_at_lo(const std::vector<WCoef>& members,
                                                const CoefficientGroupSources::MatchedValues& matched) {
    // A copy: the list is walked while nothing else is read.
    const std::vector<WCoef> list = members;
    CoefficientGroupSources::Values out;
    for (WCoef member : list) {
        const auto& lo = matched.at(QCDOrder::LO);
        const SymbolId<WCoefTag> id = WCoefMapper::to_id(member);
        out[id] = lo.at(id);
    }
    return out;
}
