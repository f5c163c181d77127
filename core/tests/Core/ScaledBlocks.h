#pragma once

#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/Parameter.h"

#include <memory>
#include <string>

// Small chains of blocks for the tests of dependent blocks and of what
// readers keep from them.
namespace scaled_blocks {

// A plain block whose entry 1 is v.
inline std::shared_ptr<Block> plain_block(const std::string& name, double v) {
    auto block = std::make_shared<Block>();
    block->set_name(name);
    block->store(1, std::make_shared<Parameter>(ParamId(ParameterType::SM, name, 1), v, 0.0, 0.0));
    return block;
}

// A block whose entry 1 is factor times entry 1 of its source `from`;
// counts its recomputations in `calls` when given.
inline std::shared_ptr<DependentBlock> scaled_block(const std::string& name, const std::shared_ptr<Block>& from,
                                                    const std::string& from_name, double factor,
                                                    int* calls = nullptr) {
    auto block = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{from_name, from}},
        [name, from_name, factor, calls](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            if (calls != nullptr) ++*calls;
            self->store_or_assign(
                1, std::make_shared<Parameter>(ParamId(ParameterType::SM, name, 1), factor * src.get_val(from_name, 1),
                                               0.0, 0.0));
        });
    block->set_name(name);
    block->init();
    block->update();
    return block;
}

}  // namespace scaled_blocks
