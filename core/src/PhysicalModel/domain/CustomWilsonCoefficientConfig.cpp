/*
 * Fills in one QCD order of a run-time coefficient's matching. The order is checked first, then
 * the key is formed from the identifier and contribution, and only then is the map entry written.
 * Since the object itself is returned, the orders can be set in one chained statement.
 */
#include "PhysicalModel/domain/CustomWilsonCoefficientConfig.h"

#include "Common/Logger.h"
#include "Common/Mapper/WCoefMapper.h"

#include <stdexcept>

CustomWilsonCoefficientConfig& CustomWilsonCoefficientConfig::set_matching(QCDOrder order,
                                                                           std::unordered_set<ParamId> sources,
                                                                           MatchingInfo::Compute compute,
                                                                           ContributionType contribution) {
    // A term under any other order is stored under a key no read reaches:
    // its formula would never run, and the coefficient read as zero.
    if (order != QCDOrder::LO && order != QCDOrder::NLO && order != QCDOrder::NNLO) {
        // NONE is spelled out by name, while another unsupported order appears in the message as
        // its integer value.
        const std::string named =
            order == QCDOrder::NONE ? std::string("NONE") : std::to_string(static_cast<int>(order));
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "set_matching(): the matching term of", id.name,
                      "is given at the order", named + ", which is no perturbative order: a matching term is given",
                      "at LO, NLO or NNLO.");
    }
    // Formed before matching[order] is touched, because operator[] would otherwise leave an empty
    // entry behind when the key lookup throws.
    const LhaID key = WCoefMapper::flha_full(id, order, contribution);
    MatchingInfo& info = matching[order];
    info.lhaid = key;
    info.compute = std::move(compute);
    info.sources = std::move(sources);
    return *this;
}
