/*
 * Gathers the shared services handed to the decays, taking over each pointer by move and making
 * sure that the group record exists.
 */
#include "BusinessLogic/domain/ObservablePortsConfig.h"

#include <utility>

// The parameters hide the members of the same name, so the last initialiser tests the argument,
// not the member. The condition is evaluated before either branch, so the pointer is moved from
// only after it was found non-empty.
ObservablePortsConfig::ObservablePortsConfig(std::shared_ptr<IObsWilsonBuilder> wilson_builder,
                                             std::shared_ptr<ObsParameterPort> sm_parameter_proxy,
                                             std::shared_ptr<ObsParameterPort> flavor_parameter_proxy,
                                             std::shared_ptr<IObsQCDProxy> qcd_proxy,
                                             std::shared_ptr<IObsCoreAPI<bool>> use_marty,
                                             std::shared_ptr<ObsWilsonFreezerPort> wilson_freezer,
                                             std::shared_ptr<ObsWilsonHelper> wilson_group_state)
    : wilson_builder(std::move(wilson_builder)),
      sm_parameter_proxy(std::move(sm_parameter_proxy)),
      flavor_parameter_proxy(std::move(flavor_parameter_proxy)),
      qcd_proxy(std::move(qcd_proxy)),
      use_marty(std::move(use_marty)),
      wilson_freezer(std::move(wilson_freezer)),
      wilson_group_state(wilson_group_state ? std::move(wilson_group_state) : std::make_shared<ObsWilsonHelper>()) {}
