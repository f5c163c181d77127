#include "PhysicalModel/adapters/WilsonProvider.h"

#include "Common/Logger.h"
#include "Common/Mapper/OrderMapper.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/domain/WilsonRequest.h"

#include <stdexcept>

WilsonProvider::WilsonProvider(std::shared_ptr<WilsonBuilder> builder_) : builder(std::move(builder_)) {
    manager = builder ? builder->get_coefficient_manager() : nullptr;
    if (!manager) {
        TOLVARIN_FAIL(std::runtime_error, "NullPointerError", "(WilsonProvider) CoefficientManager is null.");
    }
    if (manager->getGroups().empty()) {
        TOLVARIN_LOG(DEBUG, "", "(WilsonProvider) CoefficientManager does not contain any coefficient groups.");
    }
}

scalar_t WilsonProvider::get(std::shared_ptr<AbstractConfig> config) {
    const auto* request = dynamic_cast<const WilsonRequest*>(config.get());
    if (!request) {
        TOLVARIN_FAIL(std::invalid_argument, "Invalid argument", "(WilsonProvider) The request is no WilsonRequest.");
    }
    const std::string& group = request->group.name;
    const std::string& coefficient = request->coefficient.name;
    const std::string& order = order_mapping().at(request->order);
    const WilsonBasis basis = request->basis.value_or(WilsonBasis::STANDARD);
    switch (request->scale_type) {
        case ScaleType::MATCHING:
            return request->sum_qcd_orders
                       ? manager->getFullMatchingCoefficient(group, coefficient, order, request->contribution)
                       : manager->getMatchingCoefficient(group, coefficient, order, request->contribution);
        case ScaleType::HADRONIC:
            return request->sum_qcd_orders
                       ? manager->getFullRunCoefficient(group, coefficient, order, request->contribution, basis)
                       : manager->getRunCoefficient(group, coefficient, order, request->contribution, basis);
    }
    TOLVARIN_FAIL(std::invalid_argument, "Invalid argument", "(WilsonProvider) Invalid scale type.");
}

std::unordered_set<WilsonBasis> WilsonProvider::get_bases(SymbolId<WGroupTag> group) {
    return manager->getGroupBases(group);
}
