#include "Statistic/adapters/ObservableInterfaceProxy.h"

#include "Common/Logger.h"
#include "Core/adapters/BlockProvider.h"
#include "Core/adapters/ParameterProvider.h"
#include "Core/domain/WilsonBlocksLock.h"
#include "Statistic/adapters/StatParamOptimizerProxy.h"
#include "Statistic/adapters/WorkflowParameterContext.h"

#include <array>
#include <optional>
#include <set>
#include <utility>

namespace {

class ObservableInterfaceDecayThreadGuard : public IModelThreadGuard {
public:
    explicit ObservableInterfaceDecayThreadGuard(std::shared_ptr<ObservableInterface> facade)
        : observables(std::move(facade)) {}
    ~ObservableInterfaceDecayThreadGuard() override {
        if (observables) {
            observables->restore_decay_threads(snapshot);
        }
    }
    std::shared_ptr<ObservableInterface> observables;
    std::unordered_map<SymbolId<DecayTag>, std::size_t> snapshot;
};

// The parameter types whose blocks the batched-edit port serves.
constexpr std::array<ParameterType, 4> kEditedTypes = {ParameterType::SM, ParameterType::FLAVOR,
                                                       ParameterType::DECAY, ParameterType::WILSON};

class ObservableInterfaceEditGuard : public IModelEditGuard {
public:
    explicit ObservableInterfaceEditGuard(std::shared_ptr<IStatParamOptimizerProxy> port) : optimizer(std::move(port)) {}

    ~ObservableInterfaceEditGuard() override {
        if (noted.empty()) {
            return;
        }
        try {
            const WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
            optimizer->clear();
            for (const auto& [id, value] : noted) {
                if (value) {
                    optimizer->set_value(id.block(), id.id(), *value);
                } else {
                    optimizer->remove(id.block(), id.id());
                }
            }
            optimizer->commit(true);
        } catch (const std::exception& e) {
            TOLVARIN_LOG(WARN, "", "Could not restore the parameters edited by the Monte Carlo run:", e.what());
        }
    }

    void remember(const std::map<ParamId, double>& values) override {
        for (const auto& [id, value] : values) {
            const ParamId key(id.block(), id.id());
            if (noted.find(key) == noted.end()) {
                noted.emplace(key, present_value(key));
            }
        }
    }

private:
    // The entry's value in the one type holding its block; empty when the
    // block holds no such entry. A block the port cannot find is left to the
    // edit itself to report.
    static std::optional<scalar_t> present_value(const ParamId& id) {
        const std::string block = id.block().to_string();
        for (ParameterType type : kEditedTypes) {
            if (!BlockProvider().exists(block, type)) {
                continue;
            }
            const ParameterProvider provider(type);
            if (provider.exists(block, id.id())) {
                return provider(block, id.id(), DataType::VALUE);
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

    std::shared_ptr<IStatParamOptimizerProxy> optimizer;
    std::map<ParamId, std::optional<scalar_t>> noted;  // untyped ids
};

}  // namespace

ObservableInterfaceProxy::ObservableInterfaceProxy(std::shared_ptr<ObservableInterface> observables_,
                                                   std::shared_ptr<IStatParamOptimizerProxy> optimizer_)
    : observables(std::move(observables_)), optimizer(std::move(optimizer_)) {}

std::shared_ptr<IModel> ObservableInterfaceProxy::clone_for_worker() const {
    if (!observables) {
        return nullptr;
    }
    return std::make_shared<ObservableInterfaceProxy>(observables->clone_for_worker(),
                                                      std::make_shared<StatParamOptimizerProxy>());
}

IModel* ObservableInterfaceProxy::workflow_copy() const {
    WorkflowParameterContext* workflow = WorkflowParameterContext::current();
    if (!workflow || made_for_workflow || !observables) {
        return nullptr;
    }
    return &workflow->model_for(this, [this] {
        // Made with the workflow's context installed: the facade composes its
        // Wilson groups into the copy, and the port edits the copy.
        auto copy = std::make_shared<ObservableInterfaceProxy>(observables->clone_for_worker(),
                                                               std::make_shared<StatParamOptimizerProxy>());
        copy->made_for_workflow = true;
        return copy;
    });
}

std::unique_ptr<IModelThreadGuard> ObservableInterfaceProxy::force_decay_threads(unsigned long n) {
    if (IModel* own = workflow_copy()) {
        return own->force_decay_threads(n);
    }
    if (!observables) {
        return nullptr;
    }
    auto guard = std::make_unique<ObservableInterfaceDecayThreadGuard>(observables);
    guard->snapshot = observables->snapshot_decay_threads();
    observables->set_all_decay_threads(n);
    return guard;
}

void ObservableInterfaceProxy::prepare_for_prediction() {
    if (IModel* own = workflow_copy()) {
        own->prepare_for_prediction();
    } else if (observables) {
        observables->enable_obs();
    }
}

ObservablePrediction ObservableInterfaceProxy::predict_optimized(const std::map<ParamId, double>& fixed,
                                                                 const std::map<ParamId, double>& draw) {
    if (IModel* own = workflow_copy()) {
        return own->predict_optimized(fixed, draw);
    }
    // The value an entry takes: the draw's where both give one.
    std::map<ParamId, double> values;
    for (const auto* given : {&fixed, &draw}) {
        for (const auto& [id, value] : *given) {
            values[ParamId(id.block(), id.id())] = value;
        }
    }
    // The commit and the evaluation of what it changed exclude every other
    // reader and writer of the shared database (a worker's copy takes no lock).
    const WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    // An entry that holds its value already is not written again: a write,
    // even of the same number, makes every value computed from the entry
    // compute again, and a probe or a fit step moves one or two of the many
    // entries a prediction gives.
    for (const auto& [id, value] : values) {
        const scalar_t v(value, 0.0);
        if (!optimizer->holds_value(id.block(), id.id(), v)) {
            optimizer->set_value(id.block(), id.id(), v);
        }
    }
    optimizer->commit(true);
    return observables->compute_all();
}

std::size_t ObservableInterfaceProxy::n_observables() const { return observables->get_current_observables().size(); }

std::unordered_set<ParamId> ObservableInterfaceProxy::get_obs_deps(SymbolId<ObservableTag> id) {
    return observables->get_all_ops_deps(id);
}

std::vector<BinnedObservableId> ObservableInterfaceProxy::get_obs_ids() { return observables->get_current_observables(); }

void ObservableInterfaceProxy::compute_observables() const {
    if (IModel* own = workflow_copy()) {
        own->compute_observables();
    } else {
        observables->compute_all();
    }
}

std::unique_ptr<IModelEditGuard> ObservableInterfaceProxy::guard_parameter_edits() {
    if (IModel* own = workflow_copy()) {
        return own->guard_parameter_edits();
    }
    if (!optimizer) {
        return nullptr;
    }
    return std::make_unique<ObservableInterfaceEditGuard>(optimizer);
}
