#pragma once

#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/ObservableValue.h"
#include "Common/LhaID.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "PhysicalModel/domain/CustomWilsonGroupConfig.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class LambdaDecay;

// One observable of a decay defined at run time: its names, FLHA identifier
// (under which its measured values are stored), the parameters it depends
// on, and the function that computes it for the decay.
struct LambdaObservableConfig {
    using Compute = std::function<std::vector<ObservableValue>(LambdaDecay&, SymbolId<ObservableTag>)>;

    std::string canonical;
    std::vector<std::string> aliases;
    std::optional<LhaID> flha;
    std::unordered_set<ParamId> dependencies;
    // Must be set.
    Compute compute;

    // One value without a bin.
    static LambdaObservableConfig scalar(std::string canonical,
                                         std::function<double(LambdaDecay&, SymbolId<ObservableTag>)> f);
    // One value per bin of the decay, or one value without a bin when the
    // decay has none, computed at (0, 0).
    static LambdaObservableConfig binned_scalar(
        std::string canonical,
        std::function<double(LambdaDecay&, std::pair<double, double>, SymbolId<ObservableTag>)> f);
};

// A decay defined at run time: its names, scales (GeV), orders, the Wilson
// groups it needs (built-in ones and groups defined with it) and its
// observables.
struct LambdaDecayConfig {
    std::string canonical;
    std::vector<std::string> aliases;
    double matching_scale = 81.0;
    double hadronic_scale = 4.8;
    // Requested at construction and used when the observables are selected.
    QCDOrder order = QCDOrder::LO;
    QCDOrder max_order = QCDOrder::NNLO;
    std::unordered_set<SymbolId<WGroupTag>> wilson_groups;
    std::vector<CustomWilsonGroupConfig> custom_wilson_groups;
    // Must not be empty.
    std::vector<LambdaObservableConfig> observables;
    // Kept with the definition; nothing reads it.
    bool propagate_custom_wilson_dependencies = true;
    // Called by load_params.
    std::function<void(LambdaDecay&)> load_params_hook;
    // Called by set_config with the configuration it stored.
    std::function<void(LambdaDecay&, const std::any&)> config_hook;
};

// A decay whose observables are callbacks. The decay itself is the context
// handed to each callback, which reads coefficients through W(), parameters
// through the SM and FLAVOR ports and the bins through get_bins. It caches
// nothing and supports no worker threads.
class LambdaDecay : public DecayParent {
public:
    // Fails, naming the observable, for a definition without compute.
    LambdaDecay(SymbolId<DecayTag> id, LambdaDecayConfig config, ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;
    void set_config(std::any config) override;

    // The decay's Wilson coefficient reader; fails before the first enable.
    IObsWilsonProxy& W();

    const LambdaDecayConfig definition;
    std::any current_config;
    // Letter case ignored.
    std::unordered_map<SymbolId<ObservableTag>, LambdaObservableConfig::Compute> computes;
};
