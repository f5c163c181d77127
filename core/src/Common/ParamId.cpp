/*
 * Orders, compares, prints and hashes parameter identifiers made of an optional type, a block and
 * an entry. Sorted containers rely on the ordering and hashed ones on equality together with the
 * hash, so a new field would have to enter all three.
 */
#include "Common/ParamId.h"

#include <cstdint>

ParamId::ParamId() : block_("NULL"), id_(0) {}

ParamId::ParamId(ParameterType type, const BlockName& block, const LhaID& id)
    : type_(type), block_(block), id_(id) {}

ParamId::ParamId(const BlockName& block, const LhaID& id) : block_(block), id_(id) {}

bool ParamId::operator<(const ParamId& other) const {
    if (type_.has_value() != other.type_.has_value()) {
        return !type_.has_value();
    }
    if (type_ && *type_ != *other.type_) {
        return static_cast<std::int32_t>(*type_) < static_cast<std::int32_t>(*other.type_);
    }
    if (block_ < other.block_) {
        return true;
    }
    if (other.block_ < block_) {
        return false;
    }
    return id_ < other.id_;
}

bool operator==(const ParamId& a, const ParamId& b) {
    return a.parameter_type() == b.parameter_type() && a.block() == b.block() && a.id() == b.id();
}

std::ostream& operator<<(std::ostream& out, const ParamId& id) {
    return out << id.block() << ':' << id.id();
}

std::size_t std::hash<ParamId>::operator()(const ParamId& id) const {
    const std::uint64_t hb = std::hash<BlockName>{}(id.block());
    const std::uint64_t s = std::hash<LhaID>{}(id.id());
    std::uint64_t t = 0;
    // An untyped identifier adds 0, as does a type whose value is 0; they may collide, and
    // equality then separates them.
    if (id.parameter_type()) {
        t = static_cast<std::uint64_t>(static_cast<std::int64_t>(*id.parameter_type())) << 2;
    }
    return static_cast<std::size_t>(hb ^ (s << 1) ^ t);
}
