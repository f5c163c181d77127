#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Math/domain/linalg/scalar.h"

#include <memory>

class Parameter;

// Batched edits of parameter entries, applied at once by commit.
class IStatParamOptimizerProxy {
public:
    virtual ~IStatParamOptimizerProxy() = default;
    virtual void set_value(const BlockName& block, const LhaID& id, scalar_t value) = 0;
    virtual void set_param(const BlockName& block, const LhaID& id, std::shared_ptr<Parameter> param) = 0;
    virtual void remove(const BlockName& block, const LhaID& id) = 0;
    virtual void commit(bool coalesce) = 0;
    virtual void clear() = 0;
    // Whether the entry already holds `value` bit for bit, so that setting it
    // would change no number; false when that is not known.
    virtual bool holds_value(const BlockName&, const LhaID&, scalar_t) const { return false; }
};
