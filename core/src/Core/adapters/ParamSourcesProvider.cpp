/*
 * Passes the ids to the MemoryManager instance and returns its set of source parameters unchanged.
 */
#include "Core/adapters/ParamSourcesProvider.h"

#include "Core/domain/MemoryManager.h"

std::unordered_set<ParamId> ParamSourcesProvider::get_all_leaf_sources(const std::unordered_set<ParamId>& ids) const {
    return MemoryManager::GetInstance()->get_all_source_parameters(ids);
}
