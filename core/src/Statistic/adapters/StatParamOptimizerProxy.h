#pragma once

#include "Core/adapters/ParamOptimizerAdapter.h"
#include "Statistic/domain/IStatParamOptimizerProxy.h"

// Batched edits over the SM, FLAVOR, DECAY and WILSON parameters current on
// the constructing thread (its runtime context when one is installed), so a
// Monte Carlo worker's proxy edits only the worker's copies. A block must
// belong to exactly one of the four types; the commit names one that does not.
// Used from one thread at a time.
class StatParamOptimizerProxy : public IStatParamOptimizerProxy {
public:
    StatParamOptimizerProxy();
    void set_value(const BlockName& block, const LhaID& id, scalar_t value) override;
    void set_param(const BlockName& block, const LhaID& id, std::shared_ptr<Parameter> param) override;
    void remove(const BlockName& block, const LhaID& id) override;
    void commit(bool coalesce) override;
    void clear() override;
    bool holds_value(const BlockName& block, const LhaID& id, scalar_t value) const override;

private:
    ParamOptimizerAdapter adapter;
};
