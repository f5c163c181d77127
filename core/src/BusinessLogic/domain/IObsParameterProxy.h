#pragma once

#include "Math/domain/linalg/scalar.h"

#include <memory>

class Parameter;

// How a decay reads the parameter database: by full identifier (whose type
// selects the instance), by block and entry of the port's own type, or the
// entry itself. Ports are always owned through a shared pointer made for the
// concrete class, never deleted through this interface.
template <typename Id, typename What, typename Block, typename Index>
class IObsParameterProxy {
public:
    virtual scalar_t operator()(const Id& id, What what) = 0;
    virtual scalar_t operator()(const Block& block, const Index& index, What what) const = 0;
    virtual std::shared_ptr<Parameter> get_parameter(const Id& id) const = 0;
    // Whether the database holds the entry, asked without a read and
    // without a message: for a caller that says itself what is missing.
    virtual bool holds(const Id& id) const = 0;

protected:
    IObsParameterProxy() = default;
    IObsParameterProxy(const IObsParameterProxy&) = default;
    IObsParameterProxy& operator=(const IObsParameterProxy&) = default;
    ~IObsParameterProxy() = default;
};
