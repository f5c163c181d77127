#pragma once

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Statistic/domain/IStatParamOptimizerProxy.h"
#include "Statistic/domain/MCEngine/IModel.h"

#include <memory>

// The observable facade as the statistics layer's model: a prediction
// queues the parameter values on the batched-edit port, commits them at once
// and evaluates the whole selection. The edits stay in the parameters the
// port serves. Used by one thread at a time; a worker uses a clone made on
// its own thread.
//
// The facade and the port are made for the database they were built on.
// While a statistics workflow runs on the calling thread in a database of
// its own (WorkflowParameterContext), every call that computes or edits goes
// to the copy of this proxy made for that workflow, so that no trial point
// reaches the shared database.
class ObservableInterfaceProxy : public IModel {
public:
    ObservableInterfaceProxy(std::shared_ptr<ObservableInterface> observables,
                             std::shared_ptr<IStatParamOptimizerProxy> optimizer);

    // A new facade cloned from this one and a new port bound to the calling
    // thread's parameters; empty without a facade.
    std::shared_ptr<IModel> clone_for_worker() const override;
    bool can_clone_for_worker() const override { return true; }
    std::unique_ptr<IModelThreadGuard> force_decay_threads(unsigned long n) override;
    void prepare_for_prediction() override;
    ObservablePrediction predict_optimized(const std::map<ParamId, double>& fixed,
                                           const std::map<ParamId, double>& draw) override;
    std::size_t n_observables() const override;
    std::unordered_set<ParamId> get_obs_deps(SymbolId<ObservableTag> id) override;
    std::vector<BinnedObservableId> get_obs_ids() override;
    void compute_observables() const override;
    // Puts the entries back through this proxy's port, read before the
    // first edit from the calling thread's SM, FLAVOR, DECAY and WILSON
    // parameters.
    std::unique_ptr<IModelEditGuard> guard_parameter_edits() override;

private:
    // The copy for the workflow running on the calling thread, made at its
    // first use; null outside a workflow and for a copy itself.
    IModel* workflow_copy() const;

    std::shared_ptr<ObservableInterface> observables;
    std::shared_ptr<IStatParamOptimizerProxy> optimizer;
    bool made_for_workflow = false;  // set once, before the copy is used
};
