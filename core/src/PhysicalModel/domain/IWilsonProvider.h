#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Core/domain/AbstractConfig.h"
#include "Math/domain/linalg/scalar.h"

#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

class CoefficientReadRecord;

// Answers one coefficient value per request.
template <class Builder>
class IWilsonProvider {
public:
    virtual ~IWilsonProvider() = default;
    virtual scalar_t get(std::shared_ptr<AbstractConfig> request) = 0;
    // What `get` answers for a request of the member `coefficient` of
    // `group` at the hadronic scale in `basis`, summed over the orders up to
    // `order`: the names are read where they stand, no request is made.
    virtual scalar_t get_full_run_value(const std::string& group, const std::string& coefficient, QCDOrder order,
                                        ContributionType contribution, WilsonBasis basis) = 0;
    // What `get` answers for each member named, at the hadronic scale in
    // `basis`, summed over the orders up to `order`, in the order named.
    virtual std::vector<scalar_t> get_full_run(const SymbolId<WGroupTag>& group,
                                               std::span<const SymbolId<WCoefTag>> coefficients, QCDOrder order,
                                               ContributionType contribution, WilsonBasis basis) = 0;
    // Whether the reads that filled `record` would find the same numbers
    // now (CoefficientReadRecord::stands), asked under the lock the reads
    // take. No by default: a provider that cannot tell reads again.
    virtual bool reads_stand(const CoefficientReadRecord& record) {
        (void)record;
        return false;
    }
    // The bases in which the group has run values.
    virtual std::unordered_set<WilsonBasis> get_bases(SymbolId<WGroupTag> group) = 0;
    // The orders at which the group is run in `basis`.
    virtual std::set<QCDOrder> get_run_orders(SymbolId<WGroupTag> group, WilsonBasis basis) = 0;
    virtual std::shared_ptr<Builder> get_builder() = 0;
};
