/*
 * Checks the arguments of a read and passes it to the coefficient manager taken from the builder
 * at construction. The value reads go through the same steps: the order's name is looked up, the
 * contribution is checked, the builder confirms through check_current that its build still holds,
 * and only then is the manager read inside WilsonBlocksLock::reading. A rejected argument
 * therefore fails before the manager is touched. The queries of bases, run orders and recorded
 * reads go straight to the locked part.
 */
#include "PhysicalModel/adapters/WilsonProvider.h"

#include "Common/Logger.h"
#include "Common/Mapper/OrderMapper.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "Core/domain/WilsonBlocksLock.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/domain/WilsonRequest.h"

#include <stdexcept>
#include <string>

WilsonProvider::WilsonProvider(std::shared_ptr<WilsonBuilder> builder_) : builder(std::move(builder_)) {
    // A null builder counts as one without a manager, so both end in the failure below instead of
    // a null dereference here.
    manager = builder ? builder->get_coefficient_manager() : nullptr;
    if (!manager) {
        TOLVARIN_FAIL(std::runtime_error, "NullPointerError", "(WilsonProvider) CoefficientManager is null.");
    }
    // Only a bool leaves the lambda, so the log line is written after the lock's hold has ended.
    // An empty manager is accepted.
    const bool empty = WilsonBlocksLock::reading([&] { return manager->getGroups().empty(); });
    if (empty) {
        TOLVARIN_LOG(DEBUG, "", "(WilsonProvider) CoefficientManager does not contain any coefficient groups.");
    }
}

namespace wilson_provider {

// An enum can carry a number outside its named values, so each accepted value is compared and the
// message gives the number, not a name.
void check_contribution(ContributionType contribution) {
    if (contribution != ContributionType::SM && contribution != ContributionType::BSM &&
        contribution != ContributionType::TOTAL) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "contribution must be SM, BSM or TOTAL, got",
                      std::to_string(static_cast<int>(contribution)));
    }
}

}  // namespace wilson_provider

scalar_t WilsonProvider::get(std::shared_ptr<AbstractConfig> config) {
    // The cast of a null pointer gives null, so a null request and one of another type share this
    // failure.
    const auto* request = dynamic_cast<const WilsonRequest*>(config.get());
    if (!request) {
        TOLVARIN_FAIL(std::invalid_argument, "Invalid argument", "(WilsonProvider) The request is no WilsonRequest.");
    }
    // These references point into the request, which `config` keeps alive until the read returns.
    const std::string& group = request->group.name;
    const std::string& coefficient = request->coefficient.name;
    const std::string& order = order_mapping().at(request->order);
    // Only the hadronic reads use the basis; a matching request ignores it.
    const WilsonBasis basis = request->basis.value_or(WilsonBasis::STANDARD);
    const ContributionType contribution = request->contribution;
    wilson_provider::check_contribution(contribution);
    if (request->scale_type != ScaleType::MATCHING && request->scale_type != ScaleType::HADRONIC) {
        TOLVARIN_FAIL(std::invalid_argument, "Invalid argument", "(WilsonProvider) Invalid scale type.");
    }
    builder->check_current();
    return WilsonBlocksLock::reading([&]() -> scalar_t {
        if (request->scale_type == ScaleType::MATCHING) {
            // With LO 1, NLO 4 and an expansion parameter of 0.01, an NLO request gives 1.04 when
            // summed and 4 when not.
            return request->sum_qcd_orders ? manager->getFullMatchingCoefficient(group, coefficient, order, contribution)
                                           : manager->getMatchingCoefficient(group, coefficient, order, contribution);
        }
        return request->sum_qcd_orders
                   ? manager->getFullRunCoefficient(group, coefficient, order, contribution, basis)
                   : manager->getRunCoefficient(group, coefficient, order, contribution, basis);
    });
}

scalar_t WilsonProvider::get_full_run_value(const std::string& group, const std::string& coefficient,
                                            QCDOrder order, ContributionType contribution, WilsonBasis basis) {
    // The checks of get, in its order; an order without a name fails there.
    (void)order_mapping().at(order);
    wilson_provider::check_contribution(contribution);
    builder->check_current();
    return WilsonBlocksLock::reading(
        [&]() -> scalar_t { return manager->getFullRunCoefficient(group, coefficient, order, contribution, basis); });
}

std::vector<scalar_t> WilsonProvider::get_full_run(const SymbolId<WGroupTag>& group,
                                                   std::span<const SymbolId<WCoefTag>> coefficients, QCDOrder order,
                                                   ContributionType contribution, WilsonBasis basis) {
    const std::string& order_name = order_mapping().at(order);
    wilson_provider::check_contribution(contribution);
    std::vector<const std::string*> names;
    names.reserve(coefficients.size());
    for (const SymbolId<WCoefTag>& coefficient : coefficients) {
        // Pointers to the caller's strings, not copies: the span must outlive the call.
        names.push_back(&coefficient.name);
    }
    builder->check_current();
    return WilsonBlocksLock::reading([&] {
        return manager->getFullRunCoefficients(group.name, names, order_name, contribution, basis);
    });
}

bool WilsonProvider::reads_stand(const CoefficientReadRecord& record) {
    return WilsonBlocksLock::reading([&] { return record.stands(); });
}

std::unordered_set<WilsonBasis> WilsonProvider::get_bases(SymbolId<WGroupTag> group) {
    return WilsonBlocksLock::reading([&] { return manager->getGroupBases(group); });
}

std::set<QCDOrder> WilsonProvider::get_run_orders(SymbolId<WGroupTag> group, WilsonBasis basis) {
    return WilsonBlocksLock::reading([&] { return manager->getGroupRunOrders(group, basis); });
}
