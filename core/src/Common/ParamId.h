#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>

// One parameter of the database: an optional parameter type, the block and
// the entry. Printed as block ":" entry; the type is not printed.
class ParamId {
public:
    // Untyped, block "NULL", entry 0.
    ParamId();
    ParamId(ParameterType type, const BlockName& block, const LhaID& id);
    ParamId(const BlockName& block, const LhaID& id);

    void set_parameter_type(ParameterType type) { type_ = type; }
    const std::optional<ParameterType>& parameter_type() const { return type_; }
    const BlockName& block() const { return block_; }
    const LhaID& id() const { return id_; }

    // A strict weak order: untyped first, then by type, then by the ordering
    // of the blocks' sorted alias lists, then by entry. Blocks that merely
    // share an alias are different keys here although operator== calls such
    // identifiers equal; equality by a shared alias is not transitive and
    // cannot be part of a sort order.
    bool operator<(const ParamId& other) const;

private:
    std::optional<ParameterType> type_;
    BlockName block_;
    LhaID id_;
};

// Same typedness and type, blocks sharing an alias, same entry.
bool operator==(const ParamId& a, const ParamId& b);
inline bool operator!=(const ParamId& a, const ParamId& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& out, const ParamId& id);

template <>
struct std::hash<ParamId> {
    std::size_t operator()(const ParamId& id) const;
};
