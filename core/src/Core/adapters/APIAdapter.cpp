#include "Core/adapters/APIAdapter.h"

#include "Core/domain/MemoryManager.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

#include <algorithm>

namespace {

MemoryManager& ready_database() {
    MemoryManager* database = MemoryManager::GetInstance();
    database->check_if_ready();
    return *database;
}

// The calling thread's parameters of a type. Without a runtime context they
// are the database's, which must be initialised first.
std::shared_ptr<Parameters> parameters_of(ParameterType type) {
    if (!ParameterServices::current_context()) MemoryManager::GetInstance()->check_if_ready();
    return Parameters::GetInstance(type);
}

}  // namespace

bool APIAdapter::check_flag(ExternalFlag flag) { return ready_database().get_config().flags.at(flag); }

std::filesystem::path APIAdapter::get_path(APIPath key) { return MemoryManager::GetInstance()->get_path(key); }

std::unordered_set<BlockName> APIAdapter::get_blocks_list(ParameterType type) {
    return parameters_of(type)->get_blocks_list();
}

std::map<LhaID, scalar_t> APIAdapter::get_block_infos(const BlockName& block, ParameterType type) {
    return parameters_of(type)->get_block_infos(block);
}

std::vector<ParameterType> APIAdapter::get_type_of_block(const BlockName& block) {
    std::vector<ParameterType> types;
    for (ParameterType type : ready_database().active_parameter_types()) {
        const std::unordered_set<BlockName> names = get_blocks_list(type);
        // Equality of block names is a shared alias, which hashing cannot
        // find: compare name by name.
        if (std::any_of(names.begin(), names.end(), [&](const BlockName& name) { return name == block; })) {
            types.push_back(type);
        }
    }
    return types;
}

std::unordered_set<BlockName> APIAdapter::get_all_blocks() {
    std::unordered_set<BlockName> all;
    for (ParameterType type : ready_database().active_parameter_types()) {
        for (const BlockName& name : get_blocks_list(type)) all.insert(name);
    }
    return all;
}
