#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Core/adapters/IDataLoader.h"
#include "Core/adapters/ILhaPrototypeRegistry.h"
#include "Core/adapters/LhaPrototypeLayout.h"
#include "Core/domain/BlockAccessor.h"
#include "DataBase/domain/DBNode.h"

class IDBNodeProvider;

// Reads one parameter file (LHA family, JSON or YAML) into blocks of
// parameters, flat (root key = block) or grouped (root key = base block,
// inner key = experiment, block named base_experiment). Also keeps the extra
// LHA prototypes and hands them to the LHA reader on every LHA-family load.
//
// Entry values must be numbers: a value of any other kind fails the load
// naming the file, line, block and entry, so that a typo never reads as 0.
// The one exception is a text central value, which marks an informational
// entry and is skipped. Measurements (the grouped layout) must moreover be
// finite, with errors that are not negative.
class ParamBlockLoader : public IDataLoader<BlockAccessor>, public ILhaPrototypeRegistry {
public:
    ParamBlockLoader() = default;

    void load(std::shared_ptr<BlockAccessor> target, std::filesystem::path file, bool grouped) override;
    ~ParamBlockLoader() override = default;
    void add_lha_prototype(BlockName block_name, std::size_t item_count, std::size_t value_idx, int scale_idx,
                           int rg_idx, int bin_idx, bool global_scale) override;
    void add_lha_prototypes(const std::vector<LhaPrototypeSpec>& layouts) override;

    void apply_lha_prototypes(std::shared_ptr<IDBNodeProvider> provider) const;

    const std::vector<LhaPrototypeSpec>& prototypes() const { return prototypes_; }

    // Where the errors of a parameter entry were last read with a value
    // other than 0 ("my_sm.yaml, line 4, entry 4 of block SMINPUTS"), empty
    // when no parameter file gave it one: a card carries no errors, so the
    // entry keeps those of the last file that gave them. For messages about
    // an uncertainty; any thread may ask.
    static std::string error_origin(const BlockName& block, const LhaID& id);

private:
    using Entries = std::map<BlockName, DBValue>;

    // Owned by the loader; only grows, in registration order, duplicates kept.
    std::vector<LhaPrototypeSpec> prototypes_;
    // How many of them already went to the process-wide registry, which
    // keeps them: a later read (switch_lha) hands over only the new ones, so
    // that a prototype declared once is not reported as declared twice.
    mutable std::size_t applied_prototypes_ = 0;

    // `measurements`: the block holds an experiment's measurements, whose
    // values must be finite and whose errors must not be negative. `source`
    // is the block's node, for the lines of its entries in messages.
    static void read_block(const Entries& entries, const BlockName& reference, const std::shared_ptr<Block>& block,
                           const std::filesystem::path& file, bool measurements, const DBNode* source);
    static void read_entry(const DBNode& node, const BlockName& reference, const BlockName& key,
                           const std::shared_ptr<Block>& block, const std::filesystem::path& file, bool measurements);
};
