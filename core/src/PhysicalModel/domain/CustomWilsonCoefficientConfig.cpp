#include "PhysicalModel/domain/CustomWilsonCoefficientConfig.h"

#include "Common/Mapper/WCoefMapper.h"

CustomWilsonCoefficientConfig& CustomWilsonCoefficientConfig::set_matching(QCDOrder order,
                                                                           std::unordered_set<ParamId> sources,
                                                                           MatchingInfo::Compute compute,
                                                                           ContributionType contribution) {
    const LhaID key = WCoefMapper::flha_full(id, order, contribution);
    MatchingInfo& info = matching[order];
    info.lhaid = key;
    info.compute = std::move(compute);
    info.sources = std::move(sources);
    return *this;
}
