#include "Core/domain/ParameterRuntimeContext.h"

#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/MemoryManager.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ParametersFactory.h"
#include "Core/domain/WilsonBlocksLock.h"

std::mutex& ParameterRuntimeContext::clone_mutex() {
    static std::mutex mutex;
    return mutex;
}

ParameterRuntimeContext::ParameterRuntimeContext() { clone_current_database(types, database); }

ParameterRuntimeContext::ParameterRuntimeContext(const Snapshot& snapshot)
    : database(snapshot.database->deep_clone_plain_keeping_order()), types(snapshot.types) {}

std::shared_ptr<const ParameterRuntimeContext::Snapshot> ParameterRuntimeContext::take_snapshot() {
    std::shared_ptr<Snapshot> snapshot(new Snapshot());
    std::shared_ptr<BlockAccessor> database;
    clone_current_database(snapshot->types, database);
    snapshot->database = std::move(database);
    return snapshot;
}

void ParameterRuntimeContext::clone_current_database(std::vector<ParameterType>& types,
                                                     std::shared_ptr<BlockAccessor>& database) {
    if (const ParameterRuntimeContext* own = current()) {
        own->clone_own_database(types, database);
    } else {
        clone_shared_database(types, database);
    }
}

void ParameterRuntimeContext::clone_own_database(std::vector<ParameterType>& types_out,
                                                 std::shared_ptr<BlockAccessor>& copy) const {
    types_out = types;
    copy = database->deep_clone_plain_keeping_order();
    // The instances' plain blocks hold what this thread set since: they go
    // over the copy as the shared instances' blocks go over the input cache.
    for (const auto& [type, instance] : instances) {
        const std::shared_ptr<BlockAccessor>& blocks = instance->get_accessor();
        for (const BlockName& name : instance->get_blocks_list()) {
            if (instance->is_dependent_block(name) || !blocks->contains(name)) {
                continue;
            }
            copy->emplace(name, blocks->at(name)->deep_clone_plain());
        }
    }
}

void ParameterRuntimeContext::clone_shared_database(std::vector<ParameterType>& types,
                                                    std::shared_ptr<BlockAccessor>& database) {
    const std::lock_guard<std::mutex> lock(clone_mutex());
    MemoryManager* memory = MemoryManager::GetInstance();
    memory->check_if_ready();
    // The shared blocks are copied while a Wilson build or a fit on another
    // thread may be changing them: the copy reads as every other reader of
    // the shared database does, and brings a stale value up to date only
    // while it holds the database alone.
    WilsonBlocksLock::reading_shared_database([&] {
        types = memory->get_parameter_types();
        database = memory->clone_input_cache_deep();
        for (ParameterType type : types) {
            // A type without a shared instance was never changed after
            // start-up: the input cache already holds its values. Creating
            // the instance here would make this worker write shared blocks.
            const std::shared_ptr<Parameters> shared = ParametersFactory::FindParameters(type);
            if (!shared) {
                continue;
            }
            const std::shared_ptr<BlockAccessor>& blocks = shared->get_accessor();
            for (const BlockName& name : shared->get_blocks_list()) {
                if (shared->is_dependent_block(name) || !blocks->contains(name)) {
                    continue;
                }
                database->emplace(name, blocks->at(name)->deep_clone_plain());
            }
        }
    });
}

ParameterRuntimeContext* ParameterRuntimeContext::current() {
    return dynamic_cast<ParameterRuntimeContext*>(ParameterServices::current_context());
}

std::shared_ptr<Parameters> ParameterRuntimeContext::get_parameters(ParameterType type) {
    if (const auto found = instances.find(type); found != instances.end()) {
        return found->second;
    }
    try {
        return ParametersFactory::CreateUncachedRegistered(
            type, [this, type](const std::shared_ptr<Parameters>& created) { instances[type] = created; });
    } catch (...) {
        instances.erase(type);
        throw;
    }
}

std::unordered_set<BlockName> ParameterRuntimeContext::available_input_blocks() const {
    return database->get_block_names();
}

std::shared_ptr<BlockAccessor> ParameterRuntimeContext::extract_blocks(const std::unordered_set<BlockName>& names) const {
    return (*database)[names];
}
