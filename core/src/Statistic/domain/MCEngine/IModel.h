#pragma once

#include "BusinessLogic/domain/ObservableValue.h"
#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

// Undoes, when dropped, what the model call that returned it changed (the
// decays' thread counts).
class IModelThreadGuard {
public:
    virtual ~IModelThreadGuard() = default;
};

// Puts back, when dropped, every parameter entry it was told about to the
// value it held when first told (an entry that did not exist is removed), so
// that a run's draws do not stay in the model's parameters.
class IModelEditGuard {
public:
    virtual ~IModelEditGuard() = default;
    // Notes the present value of each entry the map names, unless noted already.
    virtual void remember(const std::map<ParamId, double>& values) = 0;
};

using ObservablePrediction = std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>>;

// The statistics layer's view of the physics model.
class IModel {
public:
    virtual ~IModel() = default;
    // An independent model for the calling thread, or empty.
    virtual std::shared_ptr<IModel> clone_for_worker() const { return nullptr; }
    virtual bool can_clone_for_worker() const { return false; }
    // Sets the decays' internal thread count to n until the guard is dropped.
    virtual std::unique_ptr<IModelThreadGuard> force_decay_threads(unsigned long) { return nullptr; }
    virtual void prepare_for_prediction() {}
    // Every selected observable with the fixed values and then one draw applied.
    virtual ObservablePrediction predict_optimized(const std::map<ParamId, double>& fixed,
                                                   const std::map<ParamId, double>& draw) = 0;
    virtual std::size_t n_observables() const = 0;
    virtual std::unordered_set<ParamId> get_obs_deps(SymbolId<ObservableTag> id) = 0;
    virtual std::vector<BinnedObservableId> get_obs_ids() = 0;
    virtual void compute_observables() const = 0;
    // A guard over the parameter edits of predict_optimized; empty when the
    // model's predictions leave nothing behind.
    virtual std::unique_ptr<IModelEditGuard> guard_parameter_edits() { return nullptr; }
};
