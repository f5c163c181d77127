#pragma once

#include "BusinessLogic/domain/IObsCoreAPI.h"
#include "BusinessLogic/domain/IObsParameterProxy.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonBuilder.h"
#include "BusinessLogic/domain/IWilsonFreezer.h"
#include "BusinessLogic/domain/ObsWilsonHelper.h"
#include "Common/LhaID.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"

#include <memory>
#include <string>

using ObsParameterPort = IObsParameterProxy<ParamId, DataType, std::string, LhaID>;
using ObsWilsonFreezerPort = IWilsonFreezer<SymbolId<WGroupTag>>;

// The seven services through which one facade's decays reach the rest of the
// library. Copies share the service objects, so every decay of a facade
// builds through one Wilson builder and keeps one record of built groups.
struct ObservablePortsConfig {
    std::shared_ptr<IObsWilsonBuilder> wilson_builder;
    std::shared_ptr<ObsParameterPort> sm_parameter_proxy;
    std::shared_ptr<ObsParameterPort> flavor_parameter_proxy;
    std::shared_ptr<IObsQCDProxy> qcd_proxy;
    std::shared_ptr<IObsCoreAPI<bool>> use_marty;
    std::shared_ptr<ObsWilsonFreezerPort> wilson_freezer;
    std::shared_ptr<ObsWilsonHelper> wilson_group_state;

    // Keeps each pointer as given, empty ones included, except that an empty
    // group record is replaced by a new one.
    ObservablePortsConfig(std::shared_ptr<IObsWilsonBuilder> wilson_builder,
                          std::shared_ptr<ObsParameterPort> sm_parameter_proxy,
                          std::shared_ptr<ObsParameterPort> flavor_parameter_proxy,
                          std::shared_ptr<IObsQCDProxy> qcd_proxy, std::shared_ptr<IObsCoreAPI<bool>> use_marty,
                          std::shared_ptr<ObsWilsonFreezerPort> wilson_freezer,
                          std::shared_ptr<ObsWilsonHelper> wilson_group_state);
};
