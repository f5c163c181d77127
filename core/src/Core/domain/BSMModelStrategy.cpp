/*
 * Loads the BSM input blocks into a Parameters instance, then supplies the squark-mixing blocks a
 * SUSY input left out. The second step looks at the blocks already present, so it has to follow
 * the first.
 */
#include "Core/domain/BSMModelStrategy.h"

#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/ParameterBlockRepartition.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

std::unordered_set<BlockName> BSMModelStrategy::initializeParameters(Parameters& p) {
    return p.init_blocks(ParameterType::BSM);
}

void BSMModelStrategy::postInitialization(Parameters& p) {
    IParameterDatabase& database = ParameterServices::database();
    database.check_if_ready();
    if (database.model() != Model::SUSY) {
        return;
    }
    for (const char* name : {"USQMIX", "DSQMIX"}) {
        // A block that came with the input keeps its values.
        if (ParameterBlockRepartition::holds(p.get_blocks_list(), BlockName(name))) {
            continue;
        }
        // The source list is empty, so the block is computed from nothing: its function stores 36
        // zeros, under (1,1) to (6,6).
        DependentBlockManager::addDependentBlock(
            name, {}, ParameterType::BSM, [](const BlockSrc&, std::shared_ptr<DependentBlock> block) {
                for (int i = 1; i <= 6; ++i) {
                    for (int j = 1; j <= 6; ++j) {
                        const ParamId id(ParameterType::BSM, block->get_name(), LhaID{i, j});
                        block->store_or_assign(LhaID{i, j}, std::make_shared<Parameter>(id, 0.0, 0.0, 0.0));
                    }
                }
            });
    }
}
