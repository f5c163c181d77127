#pragma once

#include "Core/domain/APIPath.h"
#include "Core/domain/ExternalFlag.h"
#include "Core/domain/IDataMonitor.h"
#include "Core/domain/IMonitor.h"
#include "Core/domain/IPathProvider.h"

#include <filesystem>

// Read-only port onto the parameter database: the run flags of its
// configuration, the location of every data file and cache, and which blocks
// it holds under which parameter types. Every answer is read from the
// database at the moment of the call, so one object stays valid across init,
// switch_lha and reloads.
class APIAdapter : public IMonitor<ExternalFlag>, public IPathProvider<APIPath>, public IDataMonitor {
public:
    bool check_flag(ExternalFlag flag) override;
    std::filesystem::path get_path(APIPath key) override;
    std::unordered_set<BlockName> get_all_blocks() override;
    std::unordered_set<BlockName> get_blocks_list(ParameterType type) override;
    std::map<LhaID, scalar_t> get_block_infos(const BlockName& block, ParameterType type) override;
    std::vector<ParameterType> get_type_of_block(const BlockName& block) override;
};
