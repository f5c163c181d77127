#pragma once

#include "Math/domain/linalg/scalar.h"

#include <optional>

// Read port through which the physical model reads single entries of one
// parameter type. Used as IParameterProxy<std::string, LhaID>.
//
// No virtual destructor: proxies are made with std::make_shared and held by
// shared pointers, whose control block destroys the concrete object.
template <class BlockKey, class EntryKey>
class IParameterProxy {
public:
    // The central value of the entry.
    virtual scalar_t operator()(const BlockKey& block, const EntryKey& id) const = 0;
    virtual bool exist(const BlockKey& block, const EntryKey& id) const = 0;
    // The central value, or none when exist() says no. A proxy that can
    // answer both in one lookup overrides it: coefficient reads ask both.
    virtual std::optional<scalar_t> find(const BlockKey& block, const EntryKey& id) const {
        if (!exist(block, id)) {
            return std::nullopt;
        }
        return (*this)(block, id);
    }
    // The renormalisation scale stored with the block.
    virtual double get_scale(const BlockKey& block) const = 0;

protected:
    ~IParameterProxy() = default;
};
