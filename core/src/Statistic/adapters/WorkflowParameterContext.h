#pragma once

#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "Statistic/domain/MCEngine/IModel.h"

#include <functional>
#include <map>
#include <memory>

// The parameter database of one statistics workflow (a cache update, a fit,
// a scan, a contour, a propagation): a runtime context copied from what the
// calling thread sees when the workflow starts, installed on that thread for
// as long as the object lives. The workflow's trial points are written into
// this copy alone, so a facade computing on another thread meanwhile reads
// the shared database as it was, and nothing the workflow set stays behind
// when it ends. Its Monte Carlo workers copy this context.
//
// A model that computes over the copy keeps here the copy of its facade made
// for it (model_for); the copies are dropped first, while the context is
// still installed, since a facade takes its Wilson groups out of the database
// it composed them into. Owned by its thread; workflows nest.
class WorkflowParameterContext {
public:
    WorkflowParameterContext() : installed(context), outer(current_slot()) { current_slot() = this; }
    ~WorkflowParameterContext() {
        models.clear();
        current_slot() = outer;
    }
    WorkflowParameterContext(const WorkflowParameterContext&) = delete;
    WorkflowParameterContext& operator=(const WorkflowParameterContext&) = delete;

    // The workflow running on the calling thread; null outside one.
    static WorkflowParameterContext* current() { return current_slot(); }

    // The copy of `source` for this workflow, made by `make` at the first
    // request; a failing `make` keeps nothing.
    IModel& model_for(const void* source, const std::function<std::shared_ptr<IModel>()>& make) {
        auto found = models.find(source);
        if (found == models.end()) {
            std::shared_ptr<IModel> made = make();
            found = models.emplace(source, std::move(made)).first;
        }
        return *found->second;
    }

private:
    static WorkflowParameterContext*& current_slot() {
        static thread_local WorkflowParameterContext* slot = nullptr;
        return slot;
    }

    ParameterRuntimeContext context;
    ScopedParameterRuntimeContext installed;
    WorkflowParameterContext* outer;
    std::map<const void*, std::shared_ptr<IModel>> models;
};
