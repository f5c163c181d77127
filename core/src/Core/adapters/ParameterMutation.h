#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

#include <string>

// What the setter, the shifter and the facades' set_param share.
namespace parameter_mutation {

// The id's type; an id without one fails under "LogicError", before
// anything is looked up or changed.
ParameterType type_of(const ParamId& id);

// Hands the mode to the calling thread's instance of the id's type.
void change_mode(const ParamId& id, ParameterMode mode);

// set: a user's write of one entry by block, code and parameter type (a
// facade's set_param, ParameterSetter), checked before it reaches
// the calling thread's instance of the type:
// - a block the type does not hold fails with std::invalid_argument "Block
//   not found <name>", followed by the types that do hold a block of that
//   name, if any;
// - a value that is not finite, and a Fermi constant (SMINPUTS 2) that is not
//   positive, fail with std::invalid_argument naming the entry;
// - an entry the block does not hold is created (a new entry may be meant)
//   with a WARN naming it and the block's closest entries.
void set(ParameterType type, const BlockName& block, LhaID id, scalar_t value);

// Fails as set does when the type holds no such block; returns otherwise.
void require_block(ParameterType type, const BlockName& block);

// "Block not found <name>", and the types that hold a block of the name.
std::string block_not_found(ParameterType type, const BlockName& block);

} // namespace parameter_mutation
