/*
 * Resolves a computation's reads of its source blocks in three steps: the name finds a block in
 * the viewed map, the block yields the entry, and the entry yields its value. The other index
 * forms are first turned into an LhaID, so they share one lookup and its errors.
 */
#include "Core/domain/BlockSrc.h"

#include "Core/domain/Block.h"
#include "Core/domain/ParamSrc.h"

#include <stdexcept>
#include <vector>

// The match is exact, letter case included. The reference points into the viewed map, so it lasts
// only as long as that map entry.
const std::shared_ptr<Block>& BlockSrc::block(std::string_view name) const {
    const auto it = sources->find(std::string(name));
    if (it != sources->end()) {
        return it->second;
    }
    std::string message = "Missing source Block '" + std::string(name) + "'";
    if (!context.empty()) {
        message += " in " + context;
    }
    std::vector<std::string> available;
    available.reserve(sources->size());
    // Names are listed in the hash map's order, which is not sorted.
    for (const auto& source : *sources) {
        available.push_back(source.first);
    }
    message += ". Available blocks: [" + join(available) + "].";
    throw std::invalid_argument(message);
}

std::shared_ptr<Parameter> BlockSrc::get_param(std::string_view name, const LhaID& index) const {
    const std::shared_ptr<Block>& source = block(name);
    // A name may be registered with a null pointer, which block() returns as found, so it is
    // caught before the dereference.
    if (!source) {
        throw std::invalid_argument("Source Block '" + std::string(name) + "' holds no block.");
    }
    return source->retrieve(index);
}

std::shared_ptr<Parameter> BlockSrc::get_param(std::string_view name, int index) const {
    return get_param(name, lha_index(index));
}

std::shared_ptr<Parameter> BlockSrc::get_param(std::string_view name, std::pair<int, int> index) const {
    return get_param(name, lha_index(index));
}

scalar_t BlockSrc::get_val(std::string_view name, const LhaID& index) const {
    return get_param(name, index)->get_val();
}

scalar_t BlockSrc::get_val(std::string_view name, int index) const { return get_val(name, lha_index(index)); }

scalar_t BlockSrc::get_val(std::string_view name, std::pair<int, int> index) const {
    return get_val(name, lha_index(index));
}

// A braced {1, 2} lands here rather than in the pair overload, since its ints need no conversion.
scalar_t BlockSrc::get_val(std::string_view name, std::initializer_list<int> index) const {
    return get_val(name, lha_index(index));
}

scalar_t BlockSrc::get_val(std::string_view name, std::initializer_list<long> index) const {
    return get_val(name, lha_index(index));
}

scalar_t BlockSrc::get_val(std::string_view name, std::initializer_list<unsigned long> index) const {
    return get_val(name, lha_index(index));
}

// Only the map's address is kept, so a temporary map would be gone before the first read.
BlockSrc as_block_src(const BlockSrc::Map& sources, std::string context) {
    return BlockSrc(sources, std::move(context));
}
