/*
 * Answers questions about the blocks of one parameter type by fetching that type's Parameters
 * instance on each call. Nothing is kept between calls, so two calls in a row may see different
 * contents.
 */
#include "Core/adapters/BlockProvider.h"

#include "Common/BlockName.h"
#include "Common/Logger.h"
#include "Core/domain/Parameters.h"

#include <algorithm>

namespace {

std::unordered_set<BlockName> block_names(ParameterType type) {
    return Parameters::GetInstance(type)->get_blocks_list();
}

} // namespace

bool BlockProvider::exists(const std::string& name, ParameterType type) const {
    const auto names = block_names(type);
    // Block names are equal when they share an alias, which a hash lookup cannot find, so the
    // names are compared one by one.
    return std::any_of(names.begin(), names.end(), [&](const BlockName& block) { return block == name; });
}

void BlockProvider::log_all_blocks(ParameterType type) const {
    Logger::getInstance()->log(Logger::INFO, __FILE__, __LINE__, "log_all_blocks", "", Parameters::GetInstance(type));
}

void BlockProvider::log_block(ParameterType type, const std::string& name) const {
    Parameters::GetInstance(type)->print_block(name);
}

std::map<LhaID, scalar_t> BlockProvider::get_block(ParameterType type, const std::string& name) const {
    return Parameters::GetInstance(type)->get_block_infos(BlockName(name));
}

std::unordered_set<std::string> BlockProvider::get_all_blocks(ParameterType type) const {
    std::unordered_set<std::string> canonical;
    for (const BlockName& block : block_names(type)) {
        // An entry gives its canonical name alone; its other aliases are not listed.
        canonical.insert(block.to_string());
    }
    return canonical;
}
