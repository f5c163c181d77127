#pragma once

#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParent.h"

#include <any>

// Base of the built-in decays, fixing a decay's configuration type. A
// configuration arrives type-erased and is accepted only when it holds
// exactly `Config` (std::bad_any_cast otherwise, the decay unchanged).
template <class Config>
class DecayParentConfigurable : public DecayParent {
public:
    DecayParentConfigurable(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                            ObservablePortsConfig& ports)
        : DecayParent(std::move(id), matching_scale, hadronic_scale, order, ports) {}

    void set_config(std::any value) override {
        Config config = std::any_cast<Config>(value);
        forget_kept_load();
        set_config_spe(config);
        // A record carries its thread count unchecked; a decay with worker
        // threads puts it through the same bounds as set_n_threads.
        if (supports_thread_config()) {
            set_n_threads(get_n_threads());
        }
    }

    // Replaces the decay's whole configuration.
    virtual void set_config_spe(Config config) = 0;
};

// Decays without options accept any configuration and ignore it.
template <>
class DecayParentConfigurable<DecayConfig> : public DecayParent {
public:
    DecayParentConfigurable(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                            ObservablePortsConfig& ports)
        : DecayParent(std::move(id), matching_scale, hadronic_scale, order, ports) {}

    void set_config(std::any) override {}
};
