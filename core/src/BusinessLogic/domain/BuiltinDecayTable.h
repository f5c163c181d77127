#pragma once

#include "Common/Mapper/Decays.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WGroup.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class DecayParent;
struct ObservablePortsConfig;

// Creates one built-in decay at the manager's two scales (GeV) with order
// NONE. The decay reads no parameter when it is created.
using BuiltinDecayConstructor = std::shared_ptr<DecayParent> (*)(SymbolId<DecayTag> id, double matching_scale,
                                                                 double hadronic_scale, ObservablePortsConfig& ports);

// One built-in decay as the observable manager registers it. The manager
// gives the decay the row's groups, highest order and binned flag; the
// decay's own class answers thread support and sets its starting
// configuration, which the row records for the decay's tests.
struct BuiltinDecayRow {
    Decays decay;
    std::vector<WGroup> groups;
    QCDOrder max_order;
    bool binned;
    // supports_thread_config() of the decay, starting with one thread.
    bool threads;
    // Type of the configuration record (DecayConfig for decays without
    // options) and its starting fields as (field, value) in source form.
    std::string config_type;
    std::vector<std::pair<std::string, std::string>> starting_configuration;
    // Empty until the decay's class exists; a row without it is not
    // registered.
    BuiltinDecayConstructor make = nullptr;
};

// The 17 built-in decays in registration order.
const std::vector<BuiltinDecayRow>& builtin_decay_table();

// The constructor slot of a decay class built from the usual five arguments.
template <class Decay>
std::shared_ptr<DecayParent> construct_builtin_decay(SymbolId<DecayTag> id, double matching_scale,
                                                     double hadronic_scale, ObservablePortsConfig& ports) {
    return std::make_shared<Decay>(std::move(id), matching_scale, hadronic_scale, QCDOrder::NONE, ports);
}

// The same for the library's own decays, whose loads read nothing but the
// parameter databases: each may keep a load while none of their numbers
// moved (DecayParent::keep_loads).
template <class Decay>
std::shared_ptr<DecayParent> construct_keeping_decay(SymbolId<DecayTag> id, double matching_scale,
                                                     double hadronic_scale, ObservablePortsConfig& ports) {
    auto decay = std::make_shared<Decay>(std::move(id), matching_scale, hadronic_scale, QCDOrder::NONE, ports);
    decay->keep_loads(true);
    return decay;
}
