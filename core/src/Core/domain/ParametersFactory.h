#pragma once

#include "Common/Mapper/ParameterType.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class ModelStrategy;
class Parameters;

// Creates the per-type Parameters instances with the model strategy of their
// type, and caches the process-wide ones, one per type.
//
// No lock: the cache is filled and emptied on the thread that drives the
// library; runtime contexts create uncached instances of their own.
class ParametersFactory {
public:
    using OnCreated = std::function<void(const std::shared_ptr<Parameters>&)>;

    ParametersFactory() = delete;

    // A value outside the enumeration throws std::invalid_argument.
    static std::shared_ptr<ModelStrategy> createStrategy(ParameterType type);
    // Builds an instance, hands it to on_created (which may be empty) and only
    // then runs the strategy's post-initialisation, so that the derived
    // blocks it registers find this instance through GetInstance.
    static std::shared_ptr<Parameters> CreateUncachedRegistered(ParameterType type, const OnCreated& on_created);
    static std::shared_ptr<Parameters> CreateUncached(ParameterType type);
    // The cached instance, created on the first call. A failed creation
    // leaves nothing in the cache.
    static std::shared_ptr<Parameters> GetParameters(ParameterType type);
    // The cached instance, null when none was created; creates nothing.
    static std::shared_ptr<Parameters> FindParameters(ParameterType type);
    // Drops the cached instance; an absent type fails with std::out_of_range.
    static void removeParameters(ParameterType type);
    static void clear();
    // Counts the times cached instances were dropped (switch_lha, a reload,
    // a removal): what was composed into the instances of an earlier
    // generation is gone from the current ones.
    static std::uint64_t generation() { return generation_counter().load(); }

private:
    static std::map<ParameterType, std::shared_ptr<Parameters>>& instances();
    static std::atomic<std::uint64_t>& generation_counter();
};
