/*
 * Copies the blocks of an accessor into a tree, each under its own name with one node per
 * parameter. Values that stand for "not set" are left out, so that ParamBlockLoader reads them
 * back as absent. Names without a usable block are skipped with a warning.
 */
#include "Core/adapters/ParamBlockWriter.h"

#include <map>
#include <stdexcept>

#include "Common/Logger.h"

void ParamBlockWriter::write(std::shared_ptr<DBNode> dest, std::shared_ptr<BlockAccessor> src) {
    if (!dest) {
        TOLVARIN_FAIL(std::invalid_argument, "ParamBlockWriter", "dest is null");
    }
    if (!src) {
        TOLVARIN_FAIL(std::invalid_argument, "ParamBlockWriter", "src is null");
    }
    for (const BlockName& name : src->get_block_names()) {
        if (!src->contains(name)) {
            TOLVARIN_LOG(WARN, "", "ParamBlockWriter", "Block not found in accessor:", name);
            continue;
        }
        const std::shared_ptr<Block> block = src->at(name);
        if (!block) {
            TOLVARIN_LOG(WARN, "", "ParamBlockWriter", "Null block pointer for:", name);
            continue;
        }
        std::map<BlockName, DBValue> entries;
        if (block->has_scale()) {
            entries[BlockName("scale")] = block->get_scale();
        }
        for (const auto& [id, parameter] : block->getItems()) {
            if (!parameter) {
                continue;
            }
            auto node = std::make_shared<DBNode>();
            const scalar_t value = parameter->get_val();
            node->set(real(value), "central_value");
            // A zero imaginary part is omitted, since the loader takes a missing one as 0.0; a NaN
            // is written.
            if (imag(value) != 0.0 || imag(value) != imag(value)) {
                node->set(imag(value), "imaginary_value");
            }
            const auto [stat, syst] = parameter->get_std();
            node->set(static_cast<double>(stat), "stat_error");
            node->set(static_cast<double>(syst), "syst_error");
            if (parameter->get_scale() != -1.0) {
                node->set(parameter->get_scale(), "scale");
            }
            const auto [low, high] = parameter->get_bin();
            // One edge other than -1.0 is enough to write both, because the loader fails on a lone
            // edge.
            if (low != -1.0 || high != -1.0) {
                node->set(low, "bin_low");
                node->set(high, "bin_high");
            }
            // The text of the id becomes the key, from which the loader builds the LhaID again.
            entries[BlockName(id.to_string())] = node;
        }
        dest->setGroup({name}, entries);
    }
}
