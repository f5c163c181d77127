#pragma once

#include "Common/BlockName.h"
#include "Common/Mapper/ParameterType.h"
#include "Core/domain/IParameterRuntimeContext.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class BlockAccessor;
class Parameters;

// A worker thread's private copy of the parameter database: a deep plain
// clone of the input cache with the current plain blocks of the existing
// process-wide instances put over it, and the thread's own Parameters instances, created
// on first use over that copy. Nothing is written back to the shared
// database. Installed on its thread by ScopedParameterRuntimeContext.
//
// A context built on a thread that has one installed copies that one, the
// values its thread set included, and not the shared database: the workers
// of a statistics workflow that runs on its own copy start from the
// workflow's values.
//
// Built on the thread that uses it; construction from the shared database
// holds one process-wide mutex, so contexts built at the same time clone one
// after another. Contexts built from one Snapshot copy it at the same time
// instead. After that a context is owned by its thread and takes no lock. The
// driving thread must not switch, reload or set shared values while contexts
// are being built.
class ParameterRuntimeContext : public IParameterRuntimeContext {
public:
    // The plain database a context built now would hold, taken once for the
    // contexts of several workers. Nothing changes it after it is taken, so
    // that their threads may copy it at once.
    class Snapshot {
    public:
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        friend class ParameterRuntimeContext;
        Snapshot() = default;
        std::vector<ParameterType> types;
        std::shared_ptr<const BlockAccessor> database;
    };

    // Fails with "Please init the memory manager before using it." before
    // the database is ready.
    ParameterRuntimeContext();
    // A context holding its own copy of the snapshot, walked in the order the
    // snapshot walks; takes no lock.
    explicit ParameterRuntimeContext(const Snapshot& snapshot);
    ParameterRuntimeContext(const ParameterRuntimeContext&) = delete;
    ParameterRuntimeContext& operator=(const ParameterRuntimeContext&) = delete;

    // What the constructor without arguments would copy now (the calling
    // thread's context, else the shared database); fails as it does.
    static std::shared_ptr<const Snapshot> take_snapshot();

    // The calling thread's installed context, null when it has none.
    static ParameterRuntimeContext* current();

    std::shared_ptr<Parameters> get_parameters(ParameterType type) override;
    std::unordered_set<BlockName> available_input_blocks() const override;
    const std::vector<ParameterType>& parameter_types() const override { return types; }
    std::shared_ptr<BlockAccessor> extract_blocks(const std::unordered_set<BlockName>& names) const override;

private:
    static std::mutex& clone_mutex();
    // The shared database's plain copy and its types; holds clone_mutex().
    static void clone_shared_database(std::vector<ParameterType>& types, std::shared_ptr<BlockAccessor>& database);
    // The calling thread's context copied when it has one, else the shared database.
    static void clone_current_database(std::vector<ParameterType>& types, std::shared_ptr<BlockAccessor>& database);
    // This context's plain database as its thread sees it now; takes no lock.
    void clone_own_database(std::vector<ParameterType>& types_out, std::shared_ptr<BlockAccessor>& copy) const;

    std::shared_ptr<BlockAccessor> database;
    std::map<ParameterType, std::shared_ptr<Parameters>> instances;
    std::vector<ParameterType> types;
};
