/*
 * Passes the observable side's Wilson requests to one shared WilsonBuilder and chooses between a
 * first build and an extension by whether a coefficient manager exists yet. Custom groups and
 * matching patches need that manager, so each makes a small build first when there is none.
 * Readers handed out here ask the same builder's provider.
 */
#include "BusinessLogic/adapters/ObsWilsonBuilder.h"

#include "BusinessLogic/adapters/ObsParameterProxy.h"
#include "BusinessLogic/adapters/ObsWilsonProxy.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Logger.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/adapters/WilsonProvider.h"

#include <stdexcept>
#include <utility>

ObsWilsonBuilder::ObsWilsonBuilder(std::shared_ptr<WilsonBuilder> builder) : builder(std::move(builder)) {}

bool ObsWilsonBuilder::built() const { return builder->get_coefficient_manager() != nullptr; }

// Before the first build there is nothing that could be out of date, so this does nothing.
void ObsWilsonBuilder::check_current() const {
    if (built()) {
        builder->check_current();
    }
}

void ObsWilsonBuilder::build(std::shared_ptr<AbstractConfig> config) {
    WilsonBuildConfig request;
    {
        // A null config fails this cast too and is refused like a record of another type.
        const auto requested = std::dynamic_pointer_cast<WilsonBuildConfig>(config);
        if (!requested) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "ObsWilsonBuilder::build expects a WilsonBuildConfig.");
        }
        request = *requested;
    }
    if (built()) {
        builder->add(std::move(request));
    } else {
        builder->build(std::move(request));
    }
}

void ObsWilsonBuilder::add_custom_group(const CustomWilsonGroupConfig& group) {
    if (!built()) {
        WilsonBuildConfig first;
        // The build that creates the manager uses the group's own scales and order, so both steps
        // agree.
        first.matching_scale = group.matching_scale;
        first.hadronic_scale = group.hadronic_scale;
        first.order = group.order;
        builder->build(std::move(first));
    }
    builder->add_custom_group(group);
}

void ObsWilsonBuilder::add_matching_patch(const WilsonMatchingPatch& patch) {
    if (!built()) {
        // A build writes its scales into the database's scale entries: it
        // takes the ones the database holds, so that nothing moves.
        ObsParameterProxy parameters(ParameterType::SM);
        WilsonBuildConfig first;
        first.matching_scale = ObsManager::read_scale(parameters, "EW_SCALE");
        first.hadronic_scale = ObsManager::read_scale(parameters, "B_SCALE");
        // A patch of order NONE builds to LO; an NLO patch builds to NLO.
        first.order = patch.order == QCDOrder::NONE ? QCDOrder::LO : patch.order;
        builder->build(std::move(first));
    }
    builder->add_matching_patch(patch);
}

std::shared_ptr<IObsWilsonProxy> ObsWilsonBuilder::get_proxy() {
    return std::make_shared<ObsWilsonProxy>(builder->get_wilson_provider());
}
