#include "Core/domain/ParameterServices.h"

#include "Common/Logger.h"
#include "Core/domain/DatabaseChanges.h"

#include <stdexcept>

namespace {

// Written on the driving thread before workers start, read afterwards.
std::shared_ptr<IParameterDatabase>& database_slot() {
    static std::shared_ptr<IParameterDatabase> slot;
    return slot;
}

std::shared_ptr<IRunningCouplings>& couplings_slot() {
    static std::shared_ptr<IRunningCouplings> slot;
    return slot;
}

thread_local IParameterRuntimeContext* current = nullptr;

}  // namespace

void ParameterServices::install_database(std::shared_ptr<IParameterDatabase> database) {
    database_slot() = std::move(database);
    DatabaseChanges::note();
}

IParameterDatabase& ParameterServices::database() {
    if (!database_slot()) {
        // The database installs itself when it initialises: none yet is not ready.
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", "Please init the memory manager before using it.");
    }
    return *database_slot();
}

void ParameterServices::install_running_couplings(std::shared_ptr<IRunningCouplings> couplings) {
    couplings_slot() = std::move(couplings);
    DatabaseChanges::note();
}

IRunningCouplings& ParameterServices::running_couplings() {
    if (!couplings_slot()) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "No running couplings are installed.");
    }
    return *couplings_slot();
}

IParameterRuntimeContext* ParameterServices::current_context() { return current; }

void ParameterServices::set_current_context(IParameterRuntimeContext* context) {
    // A context made where another one stood may have its address: whoever
    // kept numbers read through the other must not take them for this one's.
    DatabaseChanges::note();
    current = context;
}
