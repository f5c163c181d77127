#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

class Block;
class BlockAccessor;
class ModelStrategy;
class Parameter;

// The parameters of one ParameterType: the input blocks routed to the type,
// shared with the database they come from (a value written here is seen by
// every holder of the block), plus the dependent blocks registered into this
// instance. Every other subsystem reads and writes its parameters through
// GetInstance.
//
// No lock. The process-wide instances are created and used on the thread that
// drives the library; a worker thread with its own runtime context gets that
// context's instances, whose blocks are private copies.
class Parameters {
public:
    // The calling thread's instance of the type: its runtime context's, else
    // the process-wide one. A type the context (or the database) does not
    // serve fails with std::out_of_range, logged under "OutOfRange".
    static std::shared_ptr<Parameters> GetInstance(ParameterType type);
    void CleanupInstance(ParameterType type);

    // Fills the blocks through the strategy's initializeParameters and keeps
    // the names it reports missing in the strategy.
    explicit Parameters(std::shared_ptr<ModelStrategy> strategy);
    ~Parameters();
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;

    // Takes the input blocks the type owns and returns the owned names the
    // input lacks.
    std::unordered_set<BlockName> init_blocks(ParameterType type);
    void claim_parameters(ParameterType type);

    scalar_t operator()(const BlockName& block, LhaID id) const;
    std::shared_ptr<Parameter> get_parameter(const BlockName& block, LhaID id);
    // False for an absent block or entry, without any message.
    bool exist(const BlockName& block, LhaID id);
    // The central value, or none for an absent block or entry: one lookup of
    // the block where exist() and operator() take three.
    std::optional<scalar_t> find_value(const BlockName& block, const LhaID& id) const;
    double get_block_scale(BlockName block) const;
    std::unordered_set<BlockName> get_blocks_list();
    std::map<LhaID, scalar_t> get_block_infos(BlockName block);
    bool is_dependent_block(const BlockName& block) const;
    std::vector<std::string> get_source_blocks(const BlockName& block) const;
    std::vector<std::string> get_dependent_blocks(const BlockName& block) const;
    std::vector<std::string> get_all_source_blocks(const BlockName& block) const;
    std::vector<std::string> get_all_dependent_blocks(const BlockName& block) const;

    void setBlockValue(const BlockName& block, LhaID id, scalar_t value);
    // Moves the central value by delta (the entry's shift is not used).
    void shiftParameter(const ParamId& pid, scalar_t delta);
    // Sets the entry's mode, so that a SHIFTABLE entry can then be shifted.
    void changeParameterMode(const ParamId& pid, ParameterMode mode);

    void freeze_block(const BlockName& block);
    void unfreeze_block(const BlockName& block);
    void freeze_param(const BlockName& block, const LhaID& id);
    void unfreeze_param(const BlockName& block, const LhaID& id);
    void detach_block(const BlockName& block);
    void reattach_block(const BlockName& block);
    void detach_param(const BlockName& block, const LhaID& id);
    void reattach_param(const BlockName& block, const LhaID& id);

    // Writes the block to standard output.
    void print_block(std::string name);

    // The blocks of the instance, dependent blocks included.
    const std::shared_ptr<BlockAccessor>& get_accessor() const { return accessor; }
    const std::shared_ptr<ModelStrategy>& get_strategy() const { return strategy; }
    // Whether the block is one the instance took from the input (shared with
    // the database's stages and snapshots), as opposed to one created here.
    bool is_input_block(const std::shared_ptr<Block>& block) const;

private:
    std::shared_ptr<ModelStrategy> strategy;
    std::shared_ptr<BlockAccessor> accessor;
    // The Block objects taken from the input by the last init_blocks; weak,
    // so a block that was dropped is never mistaken for a new one.
    std::vector<std::weak_ptr<Block>> input_blocks;
};

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<Parameters>& parameters);
