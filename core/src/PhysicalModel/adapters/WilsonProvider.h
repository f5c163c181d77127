#pragma once

#include "PhysicalModel/domain/CoefficientManager.h"
#include "PhysicalModel/domain/IWilsonProvider.h"

#include <memory>

class WilsonBuilder;

// Answers WilsonRequests from the coefficient manager its builder held when
// the provider was made, for the provider's whole life: after the builder
// rebuilds, a new provider must be taken. Holds no mutable state; every read
// of the process-wide database holds the Wilson blocks' lock shared
// (WilsonBlocksLock::reading), so the observable and Wilson facades of all
// threads read together while no build or removal runs; a worker reading its
// private database copy takes no lock.
class WilsonProvider : public IWilsonProvider<WilsonBuilder> {
public:
    // Logged under "NullPointerError" when the builder has no manager.
    explicit WilsonProvider(std::shared_ptr<WilsonBuilder> builder);

    // `request` must be a WilsonRequest (std::invalid_argument otherwise) with
    // a contribution SM, BSM or TOTAL ("ValueError"). A hadronic request
    // without basis is answered in the standard basis. Fails with "Wilson
    // coefficients must be built again after switch_lha or init" once the
    // database dropped the parameters the builder composed into.
    scalar_t get(std::shared_ptr<AbstractConfig> request) override;
    scalar_t get_full_run_value(const std::string& group, const std::string& coefficient, QCDOrder order,
                                ContributionType contribution, WilsonBasis basis) override;
    // One check of the contribution and the build, and one hold of the lock,
    // for all the members.
    std::vector<scalar_t> get_full_run(const SymbolId<WGroupTag>& group,
                                       std::span<const SymbolId<WCoefTag>> coefficients, QCDOrder order,
                                       ContributionType contribution, WilsonBasis basis) override;
    bool reads_stand(const CoefficientReadRecord& record) override;
    std::unordered_set<WilsonBasis> get_bases(SymbolId<WGroupTag> group) override;
    std::set<QCDOrder> get_run_orders(SymbolId<WGroupTag> group, WilsonBasis basis) override;
    std::shared_ptr<WilsonBuilder> get_builder() override { return builder; }

private:
    std::shared_ptr<WilsonBuilder> builder;
    std::shared_ptr<CoefficientManager> manager;
};
