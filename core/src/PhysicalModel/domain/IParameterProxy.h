#pragma once

#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/domain/PreparedBlockName.h"

#include <cstddef>
#include <optional>
#include <span>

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
    // The central value of each entry of `ids` into `out` (as long), zero for
    // an absent block or entry. A proxy that can read the prepared name faster
    // than by its text does so, and finds the block once for all the entries.
    virtual void values_or_zero(const PreparedBlockName& block, std::span<const EntryKey> ids,
                                std::span<scalar_t> out) const {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            out[i] = find(block.name, ids[i]).value_or(scalar_t(0.0, 0.0));
        }
    }
    // values_or_zero(), and true when the read saw the block stand at its end,
    // so that a zero among the values needs no second look for the block.
    // False means unknown: a proxy that cannot tell answers so.
    virtual bool values_or_zero_in_standing_block(const PreparedBlockName& block, std::span<const EntryKey> ids,
                                                  std::span<scalar_t> out) const {
        values_or_zero(block, ids, out);
        return false;
    }
    scalar_t value_or_zero(const PreparedBlockName& block, const EntryKey& id) const {
        scalar_t value;
        values_or_zero(block, std::span<const EntryKey>(&id, 1), std::span<scalar_t>(&value, 1));
        return value;
    }
    // Whether the type's parameters hold the block. A proxy without blocks of
    // its own answers yes: only one that reads a database can tell.
    virtual bool has_block(const BlockKey& block) const {
        (void)block;
        return true;
    }
    // has_block() of the name as given, read by its normal form where the
    // proxy can: a check made on every zero value read must not rebuild it.
    virtual bool has_prepared_block(const PreparedBlockName& block) const { return has_block(block.name); }
    // The renormalisation scale stored with the block.
    virtual double get_scale(const BlockKey& block) const = 0;

protected:
    ~IParameterProxy() = default;
};
