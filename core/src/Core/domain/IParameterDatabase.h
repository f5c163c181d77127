#pragma once

#include "Common/BlockName.h"
#include "Common/Mapper/Model.h"
#include "Common/Mapper/ParameterType.h"

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class BlockAccessor;

// The run flags of the database's configuration that the per-type parameter
// instances read.
enum class DatabaseFlag {
    HAS_WILSON_INPUT,
    HAS_TH_OBSERVABLE_INPUT,
};

// What the per-type parameter instances need of the process-wide parameter
// database: whether it is ready, its configuration, the types it serves and
// the input blocks it holds. Used on the thread that drives the library.
class IParameterDatabase {
public:
    virtual ~IParameterDatabase() = default;

    // Returns when the database is initialised; otherwise logs and throws.
    virtual void check_if_ready() const = 0;
    virtual Model model() const = 0;
    // The flag's value; empty when the configuration lacks it.
    virtual std::optional<bool> flag(DatabaseFlag flag) const = 0;
    virtual void set_flag(DatabaseFlag flag, bool value) = 0;
    // The types deduced from the model at initialisation.
    virtual const std::vector<ParameterType>& active_parameter_types() const = 0;
    // Names of the blocks of the merged input.
    virtual std::unordered_set<BlockName> input_block_names() const = 0;
    // A new accessor holding the same Block objects as the merged input for
    // the given names; a name the input lacks fails.
    virtual std::shared_ptr<BlockAccessor> extract_blocks(const std::unordered_set<BlockName>& names) = 0;
};
