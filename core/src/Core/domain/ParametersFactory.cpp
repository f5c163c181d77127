/*
 * Builds a Parameters object around the strategy of its type and keeps the process-wide ones in a
 * map. Creation has a fixed order: the strategy, the constructor that loads the blocks, the
 * callback that publishes the object, then postInitialization. GetParameters uses the callback to
 * fill the cache before that last step. Creating or dropping instances is reported to
 * DatabaseChanges, and dropping them also advances the generation counter.
 */
#include "Core/domain/ParametersFactory.h"

#include "Common/Logger.h"
#include "Core/domain/BSMModelStrategy.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DecayStrategy.h"
#include "Core/domain/FlavorStrategy.h"
#include "Core/domain/ObservableStrategy.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/PassthroughStrategy.h"
#include "Core/domain/SMModelStrategy.h"
#include "Core/domain/WilsonInputStrategy.h"

#include <stdexcept>

std::map<ParameterType, std::shared_ptr<Parameters>>& ParametersFactory::instances() {
    static std::map<ParameterType, std::shared_ptr<Parameters>> cache;
    return cache;
}

std::atomic<std::uint64_t>& ParametersFactory::generation_counter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

std::shared_ptr<ModelStrategy> ParametersFactory::createStrategy(ParameterType type) {
    switch (type) {
        case ParameterType::SM: return std::make_shared<SMModelStrategy>();
        case ParameterType::BSM: return std::make_shared<BSMModelStrategy>();
        case ParameterType::FLAVOR: return std::make_shared<FlavorStrategy>();
        case ParameterType::WILSON: return std::make_shared<WilsonInputStrategy>();
        case ParameterType::DECAY: return std::make_shared<DecayStrategy>();
        case ParameterType::PASSTHROUGH: return std::make_shared<PassthroughStrategy>();
        case ParameterType::OBSERVABLE: return std::make_shared<ObservableStrategy>();
    }
    throw std::invalid_argument("Unknown parameters instance ID");
}

std::shared_ptr<Parameters> ParametersFactory::CreateUncachedRegistered(ParameterType type,
                                                                         const OnCreated& on_created) {
    std::shared_ptr<ModelStrategy> strategy = createStrategy(type);
    auto parameters = std::make_shared<Parameters>(strategy);
    DatabaseChanges::note();
    if (on_created) {
        on_created(parameters);
    }
    // By now the callback has published the object. A lookup of the same type from inside this
    // step finds it; were it not published, GetParameters would start a second creation and
    // recurse.
    strategy->postInitialization(*parameters);
    return parameters;
}

std::shared_ptr<Parameters> ParametersFactory::CreateUncached(ParameterType type) {
    return CreateUncachedRegistered(type, OnCreated());
}

std::shared_ptr<Parameters> ParametersFactory::FindParameters(ParameterType type) {
    const auto& cache = instances();
    const auto found = cache.find(type);
    return found == cache.end() ? nullptr : found->second;
}

std::shared_ptr<Parameters> ParametersFactory::GetParameters(ParameterType type) {
    auto& cache = instances();
    if (const auto found = cache.find(type); found != cache.end()) {
        return found->second;
    }
    try {
        return CreateUncachedRegistered(
            type, [type](const std::shared_ptr<Parameters>& created) { instances()[type] = created; });
    } catch (...) {
        // The entry is already in the cache when postInitialization throws, so the
        // half-initialised instance must be taken out. If the constructor threw, there is no entry
        // and erase does nothing.
        instances().erase(type);
        throw;
    }
}

void ParametersFactory::removeParameters(ParameterType type) {
    auto& cache = instances();
    const auto found = cache.find(type);
    if (found == cache.end()) {
        TOLVARIN_FAIL(std::out_of_range, "OutOfRange", "Cannot remove parameters if it doesn't exist");
    }
    TOLVARIN_LOG(DEBUG, "", "erasing ;", static_cast<int>(type));
    // This reference keeps the instance alive until the cache entry is gone and the counter has
    // moved, so code run by its destruction already sees the new state.
    std::shared_ptr<Parameters> dropped = found->second;
    cache.erase(found);
    ++generation_counter();
    DatabaseChanges::note();
    dropped.reset();
}

void ParametersFactory::clear() {
    instances().clear();
    // Advances by one however many instances were dropped, and also when the cache was empty.
    ++generation_counter();
    DatabaseChanges::note();
}
