/*
 * Runs a decay whose observables are callbacks supplied at run time. The two factories wrap plain
 * numeric functions into the common compute signature, the constructor checks the definition and
 * indexes those functions by observable identifier, and evaluation looks one up and calls it with
 * the decay itself as context. Callbacks that need Wilson coefficients can run only once the decay
 * has its proxy.
 */
#include "BusinessLogic/domain/LambdaDecay.h"

#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"

#include <stdexcept>

LambdaObservableConfig LambdaObservableConfig::scalar(std::string canonical,
                                                      std::function<double(LambdaDecay&, SymbolId<ObservableTag>)> f) {
    LambdaObservableConfig config;
    config.canonical = std::move(canonical);
    config.compute = [f = std::move(f)](LambdaDecay& decay, SymbolId<ObservableTag> id) {
        const double value = f(decay, id);
        // The callback received its own copy of the identifier, so moving it into the result is
        // fine only after that call.
        return std::vector<ObservableValue>{{std::move(id), value, std::nullopt}};
    };
    return config;
}

LambdaObservableConfig LambdaObservableConfig::binned_scalar(
    std::string canonical, std::function<double(LambdaDecay&, std::pair<double, double>, SymbolId<ObservableTag>)> f) {
    LambdaObservableConfig config;
    config.canonical = std::move(canonical);
    config.compute = [f = std::move(f)](LambdaDecay& decay, SymbolId<ObservableTag> id) {
        std::vector<ObservableValue> values;
        const std::optional<DecayParent::Bins> bins = decay.get_bins();
        if (bins && !bins->empty()) {
            // Values follow the order of the bins: bins (1, 6) and (15, 19) give two values, each
            // tagged with its bin.
            for (const auto& bin : *bins) values.push_back({id, f(decay, bin, id), bin});
        } else {
            // An unset bin list and an empty one both end here, so the callback must accept (0, 0)
            // as meaning no bin.
            values.push_back({id, f(decay, {0.0, 0.0}, id), std::nullopt});
        }
        return values;
    };
    return config;
}

namespace lambda_decay {

LambdaDecayConfig checked(LambdaDecayConfig config) {
    for (const LambdaObservableConfig& observable : config.observables) {
        if (!observable.compute) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Lambda observable", observable.canonical,
                          "has no compute function.");
        }
    }
    return config;
}

}  // namespace lambda_decay

// The base class is initialised first and reads the scales and order before the configuration is
// moved into the definition; the body must therefore use the definition, not the emptied argument.
// An observable without a compute function throws before anything is indexed.
LambdaDecay::LambdaDecay(SymbolId<DecayTag> id, LambdaDecayConfig config, ObservablePortsConfig& ports)
    : DecayParent(std::move(id), config.matching_scale, config.hadronic_scale, config.order, ports),
      definition(lambda_decay::checked(std::move(config))) {
    max_order = definition.max_order;
    wilson_config.groups = definition.wilson_groups;
    for (const CustomWilsonGroupConfig& group : definition.custom_wilson_groups) {
        wilson_config.groups.insert(group.group);
    }
    for (const LambdaObservableConfig& observable : definition.observables) {
        // If two observables map to the same identifier, the first one's function is kept.
        computes.emplace(ObservableMapper::id_of(observable.canonical), observable.compute);
    }
}

void LambdaDecay::load_params() {
    if (definition.load_params_hook) {
        definition.load_params_hook(*this);
    }
}

std::vector<ObservableValue> LambdaDecay::compute_observable(Observables observable) {
    return compute_observable(SymbolId<ObservableTag>(observable_mapping().at(observable)));
}

std::vector<ObservableValue> LambdaDecay::compute_observable(SymbolId<ObservableTag> observable) {
    const auto found = computes.find(observable);
    if (found == computes.end()) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Lambda decay", name, "does not contain observable",
                      observable.name);
    }
    return found->second(*this, std::move(observable));
}

void LambdaDecay::set_config(std::any config) {
    current_config = std::move(config);
    if (definition.config_hook) {
        // The hook sees the stored copy, already replaced when it runs.
        definition.config_hook(*this, current_config);
    }
}

IObsWilsonProxy& LambdaDecay::W() {
    if (!wilson_proxy) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Wilson proxy is not available before LambdaDecay is enabled.");
    }
    return *wilson_proxy;
}
