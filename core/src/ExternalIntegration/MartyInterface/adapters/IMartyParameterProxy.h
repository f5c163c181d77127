#pragma once

#include "Math/domain/linalg/scalar.h"

// The central value of one parameter-database entry, addressed by block and
// index, for the parameter type the proxy was made for.
template <class Block, class Index>
class IMartyParameterProxy {
public:
    virtual ~IMartyParameterProxy() = default;
    virtual scalar_t operator()(const Block& block, const Index& id) const = 0;
};
