#pragma once

#include "Core/domain/MemoryManager.h"
#include "Core/domain/ParameterBlockRepartition.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/ParametersFactory.h"

// Tests only: forgets the process-wide parameter database so that the next
// GetInstance or Create starts a bare one. Drops the cached Parameters
// instances and the custom BSM blocks that belonged to the old run.
class MemoryManagerTestAccess {
public:
    static void reset() {
        ParametersFactory::clear();
        ParameterBlockRepartition::custom_bsm_blocks().clear();
        ParameterServices::install_database(nullptr);
        ParameterServices::install_running_couplings(nullptr);
        MemoryManager::instance_slot().reset();
    }
};
