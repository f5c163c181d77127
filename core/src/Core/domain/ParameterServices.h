#pragma once

#include "Core/domain/IParameterDatabase.h"
#include "Core/domain/IParameterRuntimeContext.h"
#include "Core/domain/IRunningCouplings.h"

#include <memory>

// Where the per-type parameter instances find the services they sit on: the
// process-wide database, the running couplings, and the calling thread's
// runtime context. The database and the couplings install themselves here
// when they are created.
//
// Concurrency: the database and the couplings are installed on the thread
// that drives the library, before any worker starts; the current runtime
// context is a thread-local pointer, installed and removed by its own thread.
class ParameterServices {
public:
    ParameterServices() = delete;

    static void install_database(std::shared_ptr<IParameterDatabase> database);
    // The installed database; none installed fails as an uninitialised one
    // (std::runtime_error "Please init the memory manager before using it.").
    static IParameterDatabase& database();

    static void install_running_couplings(std::shared_ptr<IRunningCouplings> couplings);
    // The installed couplings; throws std::logic_error when none is installed.
    static IRunningCouplings& running_couplings();

    // The calling thread's runtime context, null when it has none.
    static IParameterRuntimeContext* current_context();
    static void set_current_context(IParameterRuntimeContext* context);
};
