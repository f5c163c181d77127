#include "BusinessLogic/domain/DecayParent.h"

#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"

DecayParent::DecayParent(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                         ObservablePortsConfig& ports)
    : ports(ports),
      use_marty(ports.use_marty),
      sm_parameters(ports.sm_parameter_proxy),
      qcd(ports.qcd_proxy),
      wilson_freezer(ports.wilson_freezer),
      wilson_helper(ports.wilson_group_state) {
    bind_wilson_builder(this->ports.wilson_builder);
    name = std::move(id.name);
    wilson_config.matching_scale = matching_scale;
    wilson_config.hadronic_scale = hadronic_scale;
    wilson_config.order = check_max_order(order);
}

std::any DecayParent::get_config() const { return {}; }

void DecayParent::set_n_threads(std::size_t n) {
    TOLVARIN_LOG(WARN, "", "Thread configuration is not implemented for decay", name, ". Requested", n, "threads.");
}

std::size_t DecayParent::get_n_threads() const { return 1; }

bool DecayParent::supports_thread_config() const { return false; }

bool DecayParent::is_observable_binned(SymbolId<ObservableTag>) const { return binned; }

bool DecayParent::is_observable_binned(Observables observable) const {
    return is_observable_binned(SymbolId<ObservableTag>(observable_mapping().at(observable)));
}

void DecayParent::enable() {
    if (enabled) {
        // Another decay enabled since (evaluate_all enables every decay in
        // turn) froze this decay's groups: release them before reloading, or
        // the load would read coefficients that no longer follow their inputs.
        // Nothing is built when the groups are there at their signature.
        wilson_helper->build(wilson_config, wilson_builder, wilson_freezer);
        load_params();
        return;
    }
    if (!wilson_helper) {
        wilson_helper = std::make_shared<ObsWilsonHelper>();
    }
    wilson_helper->build(wilson_config, wilson_builder, wilson_freezer);
    wilson_proxy = wilson_builder->get_proxy();
    wilson_proxy->set_basis(WilsonBasis::STANDARD);
    load_params();
    enabled = true;
}

void DecayParent::disable() { enabled = false; }

QCDOrder DecayParent::set_order(QCDOrder order) {
    const bool marty = use_marty && use_marty->get();
    if (order > QCDOrder::LO && marty) {
        TOLVARIN_LOG(WARN, "", "Using MARTY defaults all calculations to LO in QCD.");
        order = QCDOrder::LO;
    }
    const QCDOrder effective = check_max_order(order);
    if (effective == wilson_config.order) {
        return effective;
    }
    if (enabled) {
        TOLVARIN_LOG(WARN, "", "Changing QCD order for enabled decay", name, "from",
                     order_mapping().at(wilson_config.order), "to", order_mapping().at(effective),
                     ": cached parameters are invalidated.");
        disable();
    }
    wilson_config.order = effective;
    return effective;
}

QCDOrder DecayParent::check_max_order(QCDOrder order) const {
    if (order <= max_order) {
        return order;
    }
    TOLVARIN_LOG(WARN, "", "QCD order for decay cannot be higher than", order_mapping().at(max_order));
    return max_order;
}

namespace decay_parent_bins {

void warn_if_inverted(const std::pair<double, double>& bin) {
    if (bin.first > bin.second) {
        TOLVARIN_LOG(WARN, "", "Found inverted bin [", bin.first, ",", bin.second, "].");
    }
}

}  // namespace decay_parent_bins

void DecayParent::set_bins(Bins new_bins) {
    for (const auto& bin : new_bins) {
        decay_parent_bins::warn_if_inverted(bin);
    }
    bins = std::move(new_bins);
}

void DecayParent::add_bin(std::pair<double, double> bin) {
    decay_parent_bins::warn_if_inverted(bin);
    if (!bins) {
        bins = Bins{bin};
        return;
    }
    for (const auto& held : *bins) {
        if (held.first == bin.first && held.second == bin.second) {
            return;
        }
    }
    bins->push_back(bin);
}

std::optional<DecayParent::Bins> DecayParent::get_bins() const { return bins; }

void DecayParent::bind_wilson_builder(std::shared_ptr<IObsWilsonBuilder>& builder) { wilson_builder = builder; }
